// Question memory and the small text rules of answers: what an answered
// question leaves for follow-ups, the done verdict, tidying model replies,
// search words, summary questions and their headline.

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/engine.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

constexpr std::size_t kKeptTurns = 6;
constexpr std::size_t kQuestionLength = 200;
constexpr std::size_t kAnswerLength = 400;
constexpr std::size_t kListedTitles = 8;

// The closing phrases of a sign-off, lower-cased; "that'?s" is written out.
constexpr std::array<std::u16string_view, 10> kSignOffPhrases = {
    u"that's it",       u"thats it",        u"that's all",
    u"thats all",       u"let me know",     u"feel free",
    u"hope this helps", u"hope that helps", u"is there anything else",
    u"if you need",
};

// "\s" of the pattern language.
bool isPatternSpace(UChar c) {
  return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// Whether `phrase` stands at `at`, letters compared case-insensitively.
bool phraseAt(const icu::UnicodeString& text, int32_t at, std::u16string_view phrase) {
  if (at + static_cast<int32_t>(phrase.size()) > text.length())
    return false;
  for (std::size_t i = 0; i < phrase.size(); ++i) {
    const UChar c = text.charAt(at + static_cast<int32_t>(i));
    if (c != phrase[i] && u_foldCase(c, U_FOLD_CASE_DEFAULT) != phrase[i])
      return false;
  }
  return true;
}

}  // namespace

std::string Engine::removingSignOff(std::string_view text) {
  // Finds the earliest position from which the rest of the text is a chain
  // of sign-off units ("\s*", a phrase, anything but a line break or
  // sentence end, then sentence ends) followed by white space only, working
  // from the end so that every position is looked at once; the pattern
  // itself backtracks exponentially on a text that repeats a phrase.
  const icu::UnicodeString u = text::toUnicode(text);
  const int32_t n = u.length();
  auto size = static_cast<std::size_t>(n) + 1;
  std::vector<int32_t> spaceEnd(size, n);          // end of the white-space run from i
  std::vector<int32_t> bodyEnd(size, n);           // end of the run of [^\n.!?] from i
  std::vector<int32_t> stopEnd(size, n);           // end of the run of [.!?] from i
  std::vector<int32_t> nextGood(size + 1, n + 1);  // first j >= i a unit may end at
  for (int32_t i = n - 1; i >= 0; --i) {
    const UChar c = u.charAt(i);
    spaceEnd[i] = isPatternSpace(c) ? spaceEnd[i + 1] : i;
    const bool stop = c == u'.' || c == u'!' || c == u'?';
    bodyEnd[i] = (c == u'\n' || stop) ? i : bodyEnd[i + 1];
    stopEnd[i] = stop ? stopEnd[i + 1] : i;
  }
  // A unit may end where only white space follows (the pattern's "\s*$").
  nextGood[n] = n;
  int32_t first = -1;
  for (int32_t i = n - 1; i >= 0; --i) {
    bool good = spaceEnd[i] == n;
    if (!good) {
      const int32_t start = spaceEnd[i];
      for (std::u16string_view phrase : kSignOffPhrases) {
        if (!phraseAt(u, start, phrase))
          continue;
        const int32_t after = start + static_cast<int32_t>(phrase.size());
        const int32_t last = stopEnd[bodyEnd[after]];
        if (nextGood[after] <= last) {
          good = true;
          break;
        }
      }
      if (good && spaceEnd[i] != n)
        first = i;
    }
    nextGood[i] = good ? i : nextGood[i + 1];
  }
  if (first < 0)
    return std::string(text);
  return text::toUtf8(u, 0, first);
}

std::string Engine::cleanAnswer(std::string_view text) {
  static const Regex bold(R"(\*\*(.+?)\*\*)");
  static const Regex heading(R"((?m)^#{1,6}\s+)");
  static const Regex listMark(R"((?m)^\s*[-*]\s+)");
  static const Regex citation(R"(\s*\[[\d,\s]+\])");
  static const Regex emptyLines(R"(\n{3,})");
  std::string s = bold.replaceAll(text, "$1");
  s = heading.replaceAll(s, "");
  s = listMark.replaceAll(s, "• ");
  s = citation.replaceAll(s, "");
  s = emptyLines.replaceAll(s, "\n\n");
  s = removingSignOff(s);
  return text::trimWhitespaceAndNewlines(s);
}

std::string Engine::plainText(std::string_view text) {
  static const Regex fence(R"((?m)^\s*```[\w+-]*\s*$\n?)");
  static const Regex bold(R"(\*\*(.+?)\*\*|__(.+?)__)");
  static const Regex emphasis(R"((?<![\w*])\*(?![\s*])([^*\n]+?)(?<!\s)\*(?![\w*]))");
  static const Regex code(R"(`([^`\n]+)`)");
  static const Regex link(R"(\[([^\]\n]+)\]\((https?://[^)\s]+)\))");
  static const Regex heading(R"((?m)^#{1,6}\s+)");
  static const Regex rule(R"((?m)^\s*\|?\s*:?-{3,}.*$\n?)");
  static const Regex listMark(R"((?m)^(\s*)[-*+]\s+)");
  static const Regex emptyLines(R"(\n{3,})");
  std::string s = fence.replaceAll(text, "");
  s = bold.replaceAll(s, "$1$2");
  s = emphasis.replaceAll(s, "$1");
  s = code.replaceAll(s, "$1");
  s = link.replaceAll(s, "$1 ($2)");
  s = heading.replaceAll(s, "");
  s = rule.replaceAll(s, "");
  s = listMark.replaceAll(s, "$1• ");
  s = emptyLines.replaceAll(s, "\n\n");
  return text::trimWhitespaceAndNewlines(s);
}

std::vector<std::string> Engine::keywords(std::string_view text) {
  static const std::array<std::string_view, 18> stopWords = {
      "the", "a",  "an", "my",    "to",   "for",      "and",   "with", "of",
      "on",  "at", "in", "about", "item", "reminder", "event", "todo", "task"};
  std::vector<std::string> words;
  for (std::string& piece : text::runs(text::lowercased(text), [](UChar32 c) {
         return text::isLetter(c) || text::isNumber(c);
       })) {
    if (text::graphemeCount(piece) < 2 ||
        std::find(stopWords.begin(), stopWords.end(), piece) != stopWords.end())
      continue;
    words.push_back(std::move(piece));
  }
  return words;
}

bool Engine::isSummary(std::string_view question) {
  static const Regex summary(
      R"(\b(summar|recap|rundown|overview of|agenda|what'?s on|what is on|my (day|week|weekend|schedule)|plan for|plans for))");
  return summary.search(text::lowercased(question));
}

std::string Engine::summaryHeadline(const std::vector<Found>& entries, std::string_view range) {
  int events = 0, due = 0, overdue = 0, done = 0;
  for (const Found& entry : entries) {
    if (entry.kind == Found::Kind::event)
      ++events;
    if (!entry.status)
      continue;
    switch (*entry.status) {
      case Found::Status::open:
        ++due;
        break;
      case Found::Status::overdue:
        ++overdue;
        break;
      case Found::Status::done:
        ++done;
        break;
    }
  }
  std::vector<std::string> parts;
  if (events > 0)
    parts.push_back(std::to_string(events) + (events == 1 ? " event" : " events"));
  if (due > 0)
    parts.push_back(std::to_string(due) + (due == 1 ? " thing due" : " things due"));
  if (overdue > 0)
    parts.push_back(std::to_string(overdue) + " overdue");
  if (done > 0)
    parts.push_back(std::to_string(done) + " done");
  std::string head;
  if (range == "today")
    head = "Today";
  else if (range == "week")
    head = "This week";
  else if (range == "weekend")
    head = "This weekend";
  else if (range == "month")
    head = "This month";
  else
    head = text::uppercasingFirst(range);
  if (parts.empty())
    return head + ": nothing on.";
  return head + ": " + text::joined(parts, ", ") + ".";
}

void Engine::remember(const std::string& question, const AskAnswer& answer, Date at) {
  std::string text = cleanAnswer(answer.reply);
  std::vector<std::string> listed;
  for (int n : answer.items) {
    if (listed.size() == kListedTitles)
      break;
    if (n >= 1 && static_cast<std::size_t>(n) <= askFound().size())
      listed.push_back(std::to_string(listed.size() + 1) + ". " +
                       askFound()[static_cast<std::size_t>(n) - 1].title);
  }
  if (!listed.empty())
    text += " [listed: " + text::joined(listed, "; ") + "]";
  askHistory_.push_back(TimedTurn{AskTurn{text::graphemePrefix(question, kQuestionLength),
                                          text::graphemePrefix(text, kAnswerLength)},
                                  at});
  if (askHistory_.size() > kKeptTurns)
    askHistory_.erase(
        askHistory_.begin(),
        askHistory_.begin() + static_cast<std::ptrdiff_t>(askHistory_.size() - kKeptTurns));
}

std::vector<AskTurn> Engine::askTurns() const {
  std::vector<AskTurn> turns;
  for (const TimedTurn& timed : askHistory_)
    turns.push_back(timed.turn);
  return turns;
}

std::optional<AskAnswer> Engine::doneVerdict(const std::string& question) const {
  static const Regex opener(R"(^(is|are|was|were|did|have|has)\b)");
  static const Regex doneWord(R"(\b(done|completed?|finished|paid|ticked|checked)\b)");
  const std::string l = text::lowercased(question);
  if (!opener.search(l))
    return std::nullopt;
  if (!doneWord.search(l) && !l.starts_with("did i ") && !l.starts_with("have i "))
    return std::nullopt;
  for (std::size_t i = 0; i < askFound().size(); ++i) {
    const std::optional<Found::Status>& status = askFound()[i].status;
    if (!status)
      continue;
    std::string reply;
    switch (*status) {
      case Found::Status::open:
        reply = "Not yet.";
        break;
      case Found::Status::overdue:
        reply = "Not yet, and it's overdue.";
        break;
      case Found::Status::done:
        reply = "Yes, it's done.";
        break;
    }
    return AskAnswer{reply, {static_cast<int>(i) + 1}, false};
  }
  return std::nullopt;
}

}  // namespace pavisk
