#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/vision/look_alike_letters.hpp"
#include "platform/vision/page_lines.hpp"
#include "platform/vision/picture_line_reader.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// A line that the page layout missed (missedLines) is kept when it is read
// at least this well (readingScore): what is left of the found lines is
// read far worse.
constexpr double kLeastMissedLineScore = 60;
// How much better (readingScore, per line) the traditional Chinese model
// must read a picture's Han lines than the simplified one to read them.
constexpr double kTraditionalLead = 5;

}  // namespace

void PictureLineReader::noteReader(const LineText& chosen) {
  const WritingScript script = mainScriptOf(chosen.text);
  if (script != WritingScript::none) {
    ScriptLines& lines = lineScripts_[script];
    ++lines.lines;
    const std::vector<std::string> words = text::splitOnWhitespace(chosen.text);
    const bool known = std::ranges::any_of(words, [&](const std::string& word) {
      return mainScriptOf(word) == script && isWordOfLetters(word) &&
             wordLists_(script, word).value_or(true);
    });
    lines.known += known ? 1 : 0;
  }
  for (auto model = chosen.models.rbegin(); model != chosen.models.rend(); ++model) {
    if (*model == firstModel_)
      continue;
    std::erase(readers_, *model);
    readers_.insert(readers_.begin(), *model);
  }
}

WritingScript PictureLineReader::pictureScript() const {
  const auto more = [](const ScriptLines& one, const ScriptLines& other) {
    return std::pair(one.lines, one.known) > std::pair(other.lines, other.known);
  };
  ScriptLines most;
  for (const auto& [script, lines] : lineScripts_)
    most = more(lines, most) ? lines : most;
  WritingScript found = WritingScript::none;
  int scripts = 0;
  for (const auto& [script, lines] : lineScripts_) {
    if (!more(most, lines)) {
      found = script;
      ++scripts;
    }
  }
  return scripts == 1 ? found : WritingScript::none;
}

void PictureLineReader::writeLatinLinesInPictureScript(std::vector<ReadLine>& read) {
  const WritingScript script = pictureScript();
  if (script != WritingScript::cyrillic && script != WritingScript::greek)
    return;
  for (ReadLine& entry : read) {
    LineText& chosen = entry.chosen;
    if (chosen.model != firstModel_ || mainScriptOf(chosen.text) != WritingScript::latin)
      continue;
    std::vector<std::string> words;
    for (std::size_t from = 0; from <= chosen.text.size();) {
      std::size_t to = chosen.text.find(' ', from);
      if (to == std::string::npos)
        to = chosen.text.size();
      words.push_back(chosen.text.substr(from, to - from));
      from = to + 1;
    }
    // The word a model of another script read in the word's place, in the
    // picture's script and known to its list, where the line was read as
    // many words.
    const auto knownInScript = [&](std::size_t at) -> std::optional<std::string> {
      for (const ModelReading& reading : chosen.readings) {
        if (reading.model == firstModel_ || reading.words.size() != words.size())
          continue;
        const std::string& word = reading.words[at].text;
        if (mainScriptOf(word) == script && isWordOfLetters(word) &&
            wordLists_(script, word).value_or(false))
          return word;
      }
      return std::nullopt;
    };
    std::string written;
    bool inPictureScript = true;
    bool known = false;
    for (std::size_t at = 0; inPictureScript && at < words.size(); ++at) {
      const std::string& word = words[at];
      std::string inScript = word;
      if (mainScriptOf(word) == WritingScript::latin) {
        const std::optional<std::string> twin = twinIn(word, script);
        const bool twins = twin && isWordOfLetters(word) && areTwins(word, *twin);
        if (twins) {
          inScript = *twin;
          known = known || wordLists_(script, *twin).value_or(false);
        } else {
          // A word the Latin list does not know, or with look-alike signs,
          // may be a word of the picture's script the Latin model misread.
          const bool plainLatin =
              wordLists_(WritingScript::latin, word).value_or(false) && !hasLookAlikeSigns(word);
          const std::optional<std::string> other = plainLatin ? std::nullopt : knownInScript(at);
          if (other) {
            inScript = *other;
            known = true;
          } else {
            inPictureScript = false;
          }
        }
      }
      written += (at > 0 ? " " : "") + inScript;
    }
    if (inPictureScript && known) {
      chosen.text = written;
      noteReader(chosen);
    }
  }
}

void PictureLineReader::readOtherScriptsPicture(std::vector<ReadLine>& read) {
  // The lines the first model's reading stands for are read (again) with
  // the models of the other lines that have read neither them nor a word
  // of them: a line read before them did not have them to turn to. (A
  // model that has read the line's doubtful word on its own and not as a
  // word of its own has had its say.)
  for (ReadLine& entry : read) {
    if (entry.chosen.model != firstModel_)
      continue;
    const bool unread = std::any_of(readers_.begin(), readers_.end(), [&](const auto& model) {
      return std::none_of(entry.chosen.readings.begin(), entry.chosen.readings.end(),
                          [&](const ModelReading& reading) { return reading.model == model; });
    });
    if (unread)
      entry.chosen = readAgain(entry.line, readers_);
  }
}

bool PictureLineReader::marksLeftOut(const std::vector<ReadLine>& read) const {
  std::vector<LineReading> found;
  for (const ReadLine& entry : read)
    found.push_back(entry.line);
  const LineReading everything{{}, true, 0, 0, picture_.width, picture_.height, {}};
  return uncoveredMarks(everything, found, marks_) >= kLeastMissedLineMarks;
}

void PictureLineReader::readMissedLines(std::vector<ReadLine>& read) {
  std::vector<LineReading> found;
  for (const ReadLine& entry : read)
    found.push_back(entry.line);
  tesseract::TessBaseAPI* layout =
      engines_.engineFor(readers_.empty() ? firstModel_ : readers_.front());
  const std::vector<LineReading> missed =
      layout != nullptr ? missedLines(*layout, picture_, found, windows_, marks_)
                        : std::vector<LineReading>{};
  for (LineReading line : missed) {
    const PictureWindow area = areaAround(line, picture_.width, picture_.height);
    if (std::optional<ModelReading> first = readWith(firstModel_, area))
      line.words = std::move(first->words);
    if (line.words.empty())
      continue;
    for (const WordReading& word : line.words)
      line.text += (line.text.empty() ? "" : " ") + word.text;
    LineText chosen =
        readsAsPlainLatin(line.words, latinLists_) ? asRead(line) : readAgain(line, {});
    if (chosen.score >= kLeastMissedLineScore) {
      noteReader(chosen);
      read.push_back({line, std::move(chosen)});
    }
  }
}

void PictureLineReader::chooseHanModel(std::vector<ReadLine>& read) {
  // The Han lines of a picture are read with one Han model: a picture holds
  // simplified or traditional characters, and Japanese or Chinese. The
  // traditional model reads simplified characters nearly as surely as the
  // simplified one does (it reads 点 as 點), while the simplified model
  // reads traditional text poorly: the traditional model reads a picture
  // when it reads its Han lines clearly better.
  std::map<std::string, double> hanScores;
  std::size_t hanLines = 0;
  for (const ReadLine& entry : read) {
    if (!isHanFamilyModel(entry.chosen.model))
      continue;
    ++hanLines;
    for (const ModelReading& reading : entry.chosen.readings) {
      if (isHanFamilyModel(reading.model))
        hanScores[reading.model] += readingScore(reading, entry.line.left, entry.line.right);
    }
  }
  const auto best =
      std::max_element(hanScores.begin(), hanScores.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  if (best == hanScores.end())
    return;
  std::string hanModel = best->first;
  if (hanModel == "HanT" && hanScores.contains("HanS") &&
      hanScores["HanT"] - hanScores["HanS"] < kTraditionalLead * static_cast<double>(hanLines))
    hanModel = "HanS";
  for (ReadLine& entry : read) {
    if (!isHanFamilyModel(entry.chosen.model))
      continue;
    const ChosenLine made = chosenLine(entry.chosen.readings, entry.line.left, entry.line.right,
                                       hanModel, wordLists_, unfamiliarNames_);
    entry.chosen.text = made.text;
    entry.chosen.model = made.model;
    entry.chosen.models = made.models;
  }
}

}  // namespace pavisk
