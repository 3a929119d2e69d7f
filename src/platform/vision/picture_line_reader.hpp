#pragma once

// Reading the lines of one picture (a part of a photo, or a picture read
// whole): each line of the first model's page reading read again where it
// is not read plainly, by the models it may be in, and made of their
// readings (line_readings.hpp). The reading of a line is in
// picture_line_reader.cpp; what is decided for the picture as a whole (the
// script of its lines, its Han model, the lines the layout missed, lines of
// other scripts read again) in picture_scripts.cpp. The engines are
// text_engines.hpp's, the page's lines page_lines.hpp's.

#include <tesseract/baseapi.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/vision/latin_words.hpp"
#include "platform/vision/line_readings.hpp"
#include "platform/vision/model_word_list.hpp"
#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/picture_turning.hpp"
#include "platform/vision/text_engines.hpp"
#include "platform/vision/vision_image_reader.hpp"

namespace pavisk {

// Reading the lines of one picture. The first model's reading of the page
// gives the lines; a line it reads plainly stands. Another line is read
// again, with the models of the picture's other lines first; unless one of
// them reads it with confidence, its words the first model's list does not
// know (else the word it is least sure of) are shown to the models of the
// Latin look-alike scripts, and those that read such a word as a word of
// their own list (the least sure one with confidence, in their own script
// and surer than the first model) read the line. A line that the first
// model can hardly read (or reads poorly, outside pictures mostly of plain
// Latin lines) and that none of these read either, or that stands as such
// a model's look-alikes of another script's strokes (no more than half its
// letters in words read surely or known to its list), is read with the
// other models in turn, until one reads it with confidence, and then with the other Han models when
// that one is a Han model. The line is made of the readings (chosenLine).
//
// In a picture with lines of other scripts, the lines the first model's
// reading stands for are also read with the models of those lines that
// have not read them whole (a line of Hebrew can look like "N20 NX N7" to
// the Latin model, with confidence; a line read before the others had no
// other model to turn to), the lines the page layout missed are looked
// for, and the Han lines are read with the one Han model that reads them
// best together.
class PictureLineReader {
 public:
  // What the reader needs of the recognizer's engines: an engine of a model
  // (none when it cannot be loaded), whether a model is installed, and a
  // model's word list.
  struct EngineAccess {
    std::function<tesseract::TessBaseAPI*(const std::string&)> engineFor;
    std::function<bool(const std::string&)> installed;
    std::function<const ModelWordList*(const std::string&)> wordList;
  };

  // `windows`: the parts of the picture that hold its text; `marks`: the
  // marks of ink of its text, where they are known (none: not known).
  PictureLineReader(const Picture& picture, std::vector<PictureWindow> windows,
                    std::vector<PictureWindow> marks, std::string firstModel, EngineAccess engines);

  // The pieces of text of the lines (those of the first model's page
  // reading).
  std::vector<VisionImageReader::TextPiece> pieces(const std::vector<LineReading>& pageLines);

 private:
  struct LineText {
    std::string text;
    std::string model;                   // of the reading chosen
    double score = 0;                    // how well that reading reads the line (readingScore)
    std::vector<ModelReading> readings;  // those of the whole line first
    std::vector<std::string> models;     // whose words stand in the line (ChosenLine)
  };
  struct ReadLine {
    LineReading line;
    LineText chosen;
  };

  // A monospaced receipt's amount stands with wide gaps between its digits
  // and its decimal point, which the models read as letters or lose ("2.25"
  // as "2295", "3.15" as "SLS"): a word of the first model's page reading
  // that is mostly digits, read without certainty (kSureAmount), or hardly
  // read at all (kUnreadWord), is read again on its own with the gaps
  // between its marks closed, to a few widths in turn (kAmountGaps), each
  // as it is and at half its size, and the amount read most often stands,
  // when it is read twice or more and no other as often ("$12.50",
  // "1,249.00": digits, a point or a comma before the last two, a currency
  // sign before them; a point read as a colon is a point, unless the word
  // was read with one). The readings stop once that amount is settled, and
  // after the narrowest closing when neither of its readings holds the
  // three digits of an amount: a word of letters read hardly at all is
  // read twice, not seven or eight times.
  void readAmountsWhole(std::vector<LineReading>& lines);
  // A receipt's amount cut in two by a gap ("3G T5" for "3.15", "$ T2: 50"
  // for "$12.50"), or its point read as another sign or lost ("2:29",
  // "229" for "2.25"), is told by its ink, where a point is a small mark on
  // the digits' foot and a space holds none: the line's last words (the
  // last two when the gap between them is narrower than the line is high,
  // and the point lies before the last or ink between them), not read with
  // certainty as an amount and holding digits, whose ink holds a decimal
  // point (decimalPointOf) are read again as digits on either side of it,
  // and stand as one amount when they make one, its cents two digits.
  void readAmountAtItsPoint(LineReading& line);

  LineText asRead(const LineReading& line) const;

  // Notes the models whose words stand in the line (a name in an English
  // line is another script's word), that of the reading chosen first.
  void noteReader(const LineText& chosen);

  bool installed(const std::string& model) const;

  // The script of most of the picture's lines read so far; where two
  // scripts have as many, the one of more lines with a word its list knows
  // (a Russian receipt's "Яблоки" and "Чай" against the Latin model's
  // "MATHNT" and "KAPTA" for "МАГНИТ" and "КАРТА"); none before the first
  // line, or when they still have as many.
  WritingScript pictureScript() const;

  // The area as one model reads it as a line, its words' look-alike letters
  // in their own scripts. Within a line, tesseract takes some large Han
  // characters for pictures and reads the rest of the line without them
  // (帮爸爸买药 as 帮管和爸买药, 買藥 as 買菊): a line a Han model does not
  // read with confidence, or with a character it hardly reads, is read
  // again by it as the one line it is, without looking for the line in the
  // area, and the better reading stands, unless it reads more characters:
  // read so, the model may see a character where there is none (the 和 of
  // 和牛 before 牛乳). A line the Arabic model reads with doubt, or only in
  // part (a word touching a ruled line left out), but for a word it is sure
  // of is read again by it in other ways in turn (kArabicLineReadings: at
  // half its size, where it reads the short letters under the tall stems of
  // some fonts, Scheherazade, better; as a block of text; as one raw line;
  // at a third of its size) until one reads the whole line without doubt:
  // a reading that covers the line stands over one that does not, else the
  // better reading.
  std::optional<ModelReading> readWith(const std::string& model, const PictureWindow& area);
  // A model reads an area of the picture in a mode once: a line read again
  // with the models of lines found after it (readOtherScriptsPicture) takes
  // the readings it has.
  // `step`: shown `step` times smaller (reducedPicture).
  std::optional<ModelReading> readWith(const std::string& model, const PictureWindow& area,
                                       tesseract::PageSegMode mode, int step = 1);
  std::optional<ModelReading> readUncached(const std::string& model, const PictureWindow& area,
                                           tesseract::PageSegMode mode, int step);

  // The models, each Han model followed by the other Han models.
  std::vector<std::string> withHanFamilies(const std::vector<std::string>& models) const;

  // The line read with the models in turn (those that have not read it)
  // until one reads it with confidence, and then with the other Han models
  // only when that one is a Han model. A search counts its readings by
  // models that have not read a line of the picture.
  void readWithEach(const LineReading& line, const std::vector<std::string>& models, bool search,
                    std::vector<ModelReading>& readings);

  // The words of the line to show the models of the Latin look-alike
  // scripts: the words that may be another script's (foreignLookingWord),
  // the least sure first (kMostProbedWords); else the word the first model
  // is least sure of (of two letters or more, if it has such words).
  std::vector<const WordReading*> wordsToProbe(const LineReading& line) const;

  // The models of the Latin look-alike scripts that read a word of the line
  // (wordsToProbe): a word that may be another script's, as a word
  // their own script's list knows (all its letters but one in their script:
  // the model reads the "'s" after a name as it can); the word the first
  // model is least sure of, in letters of their own script, with confidence
  // and surer than the first model. Their readings of the words are added
  // to `probes`: a model may read a word on its own better than in its line.
  std::vector<std::string> lookAlikeModelsReading(const LineReading& line,
                                                  std::vector<ModelReading>& probes);

  // Whether one of the words shows signs of another script's letters read
  // as Latin look-alikes (hasLookAlikeSigns) and is no word the first
  // model's list knows.
  bool showsLookAlikeSigns(const std::vector<WordReading>& words) const;

  // The line read again (see the class); with `only` given, with those
  // models (and their Han families) alone.
  LineText readAgain(const LineReading& line, const std::vector<std::string>& only);

  // The rest of the reading of a picture with lines of other scripts (see
  // the class).
  void readOtherScriptsPicture(std::vector<ReadLine>& read);

  // Whether marks of ink of a photo's text (kLeastMissedLineMarks of them)
  // lie outside every line read: the page layout left out a part of the
  // text (a receipt's column of amounts, set apart from its labels).
  bool marksLeftOut(const std::vector<ReadLine>& read) const;

  // The lines the page layout missed (missedLines), read and added, each
  // that is read well enough.
  void readMissedLines(std::vector<ReadLine>& read);

  // A line's words are in one script, and a picture's lines in its script:
  // in a picture of Cyrillic or Greek lines (pictureScript), a line the
  // first model read plainly in Latin letters whose every word of letters
  // is the twin of a word of the picture's script (areTwins), or, being no
  // word of the Latin list or showing look-alike signs, was read in its
  // place by a model of that script as a word of that script's list, one
  // at least known to that script's list, is written in that script (a
  // Russian receipt's "КАРТА", which the Latin model reads "KAPTA", and the
  // Latin list knows as a word of another language; its "ИТОГО", which the
  // Latin model reads "nTOro" and the Cyrillic model "итого").
  void writeLatinLinesInPictureScript(std::vector<ReadLine>& read);

  // The Han lines of the picture read with one Han model (see the class).
  void chooseHanModel(std::vector<ReadLine>& read);

  const Picture& picture_;
  std::vector<PictureWindow> windows_;
  std::vector<PictureWindow> marks_;
  std::string firstModel_;
  EngineAccess engines_;
  LatinWordLists latinLists_;
  WordListLookup wordLists_;
  std::function<bool(std::string_view)> unfamiliarNames_;
  bool latinPicture_ = true;
  // The models that have read lines of the picture, the latest first.
  std::vector<std::string> readers_;
  // How many of the picture's lines are in each script, and how many of
  // those hold a word of letters in it that the script's list knows (all
  // of them for a script without a list) (noteReader).
  struct ScriptLines {
    int lines = 0;
    int known = 0;
  };
  std::map<WritingScript, ScriptLines> lineScripts_;
  int searchReadings_ = 0;
  // What each model read of each area it was shown, in each mode.
  using ReadingKey = std::tuple<std::string, int, int, int, int, tesseract::PageSegMode, int>;
  std::map<ReadingKey, std::optional<ModelReading>> readings_;
};

}  // namespace pavisk
