/*
 * Checks which intent a RuleImageInterpreter picks for the text, labels and barcode addresses seen
 * in a picture, with or without a caption. The fixture holds one interpreter set to New York and
 * passes a fixed moment with each call, so no result depends on the clock. The intents range from
 * a receipt over a capture, link or note down to nothing, which may still carry a few labels. The
 * static helpers for titles, letters, lines and links are tested on their own, and random text at
 * the end shows that odd bytes also get through.
 */
#include "core/capture/rule_image_interpreter.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/dates.hpp"
#include "support/images.hpp"

namespace pavisk {
namespace {

using testing::kWednesday10;

using testing::kReceiptText;
using testing::newYork;
using testing::nyTime;
using testing::seenImage;
using Lines = std::vector<std::string>;

class RuleImageInterpreterTest : public ::testing::Test {
 protected:
  // Leaving the caption out stands for a picture sent without words.
  ImageIntent interpret(const SeenImage& seen,
                        const std::optional<std::string>& caption = std::nullopt) {
    return rules.interpret(seen, caption, kWednesday10);
  }
  RuleImageInterpreter rules{newYork()};
};

// The caption does not slip into the receipt's note either, which stays empty.
TEST_F(RuleImageInterpreterTest, AReceiptWinsOverTheCaption) {
  const auto intent = interpret(seenImage(kReceiptText), "lunch");
  ASSERT_TRUE(intent.is<Receipt>());
  EXPECT_EQ(intent.as<Receipt>()->merchant, "Corner Cafe");
  EXPECT_EQ(intent.as<Receipt>()->total, "4.50");
  EXPECT_EQ(intent.as<Receipt>()->note, std::nullopt);
}

TEST_F(RuleImageInterpreterTest, TheCaptionIsCapturedWithTheTextAsDetail) {
  // The caption is trimmed at both ends, and an empty text gives no detail at all, not an empty
  // one.
  EXPECT_EQ(interpret(seenImage(""), "  call the plumber \n"),
            ImageIntent::capture({"call the plumber"}, std::nullopt));
  // The detail is trimmed before it is cut to 600: cutting first would spend two places on the
  // leading spaces and leave 598 letters.
  const std::string long_(700, 'x');
  EXPECT_EQ(interpret(seenImage("  " + long_ + "  "), "keep"),
            ImageIntent::capture({"keep"}, std::string(600, 'x')));
  // A caption of only white space counts as none.
  EXPECT_EQ(interpret(seenImage(""), " \t\n"), ImageIntent::nothing());
}

TEST_F(RuleImageInterpreterTest, ALinkWithLittleElseIsSaved) {
  EXPECT_EQ(interpret(seenImage("", {}, {"https://qr.example.com/a"})),
            ImageIntent::link(*Url::parse("https://qr.example.com/a")));
  // An address that starts with www and has no scheme is read as http.
  EXPECT_EQ(interpret(seenImage("Scan me: www.example.com/menu")),
            ImageIntent::link(*Url::parse("http://www.example.com/menu")));
  // The barcode's address comes first.
  EXPECT_EQ(interpret(seenImage("See https://text.example.org", {}, {"https://qr.example.com/"})),
            ImageIntent::link(*Url::parse("https://qr.example.com/")));
  // Only web links.
  EXPECT_EQ(interpret(seenImage("ann@ex.io")), ImageIntent::nothing());
}

TEST_F(RuleImageInterpreterTest, ALinkInALongTextIsSetAside) {
  // 59 letters besides the address: still a link; 60: the text counts.
  const std::string words59 = std::string(59, 'a');
  const std::string words60 = std::string(60, 'a');
  EXPECT_TRUE(interpret(seenImage(words59 + " https://example.com/x")).is<ImageIntent::Link>());
  const auto intent = interpret(seenImage(words60 + " https://example.com/x"));
  ASSERT_TRUE(intent.is<ImageIntent::Note>());
  EXPECT_EQ(intent.as<ImageIntent::Note>()->text, words60 + " https://example.com/x");
}

TEST_F(RuleImageInterpreterTest, APictureWithoutTextSaysWhatItShows) {
  // Of the four labels the first three are named, in their given order.
  EXPECT_EQ(interpret(seenImage("", {"dog", "animal", "pet", "mammal"})),
            ImageIntent::nothing("dog, animal, pet"));
  EXPECT_EQ(interpret(seenImage("")), ImageIntent::nothing());
  // Four letters, a number and an arrow are too little for a note, so the label answers.
  EXPECT_EQ(interpret(seenImage("EXIT 12 \u2192", {"sign"})), ImageIntent::nothing("sign"));
}

TEST_F(RuleImageInterpreterTest, AShortTextWithADateIsCapturedAsOneLine) {
  EXPECT_EQ(interpret(seenImage("Dentist\nTuesday 3pm")),
            ImageIntent::capture({"Dentist Tuesday 3pm"}));
  // The closing line alone would read as a date, but at the end of five lines it no longer makes a
  // capture.
  const auto note = interpret(seenImage("Dentist\nDr Brellik\nRoom 4\nBring card\nTuesday 3pm"));
  ASSERT_TRUE(note.is<ImageIntent::Note>());
  EXPECT_EQ(note.as<ImageIntent::Note>()->title, "Dentist");
}

TEST_F(RuleImageInterpreterTest, OtherTextBecomesANote) {
  // The title passes over "12" and "A", while the note's text keeps both lines.
  EXPECT_EQ(interpret(seenImage("12\nA\nWi-Fi password\nhunter22 guest")),
            ImageIntent::note("Wi-Fi password", "12\nA\nWi-Fi password\nhunter22 guest"));
}

TEST(RuleImageInterpreterTitle, FirstWordyLineCutTo58Characters) {
  EXPECT_EQ(RuleImageInterpreter::title({"12", "A", "Wi-Fi password"}), "Wi-Fi password");
  // With no wordy line at all, the first line serves.
  EXPECT_EQ(RuleImageInterpreter::title({"12", "34"}), "12");
  EXPECT_EQ(RuleImageInterpreter::title({}), "Image text");
  const std::string sixty(60, 'b');
  EXPECT_EQ(RuleImageInterpreter::title({sixty}), sixty);
  // 60 characters pass whole; 61 are cut to 57 and the ellipsis, 58 in all.
  EXPECT_EQ(RuleImageInterpreter::title({std::string(61, 'c')}), std::string(57, 'c') + "…");
  // Characters, not bytes.
  const std::string accented = [] {
    std::string s;
    for (int i = 0; i < 61; ++i)
      s += "e\u0301";
    return s;
  }();
  // Each accented letter is one character in three bytes, so the 57 kept ones end at byte 171,
  // never between a letter and its accent.
  const std::string cut = RuleImageInterpreter::title({accented});
  EXPECT_EQ(cut, accented.substr(0, 57 * 3) + "…");
}

TEST(RuleImageInterpreterHelpers, LettersAndLinks) {
  // Counted are a, b, the c with cedilla, both accented e's and the two Japanese characters.
  // Digits of either script do not count, nor does the combining accent on its own.
  EXPECT_EQ(RuleImageInterpreter::letters("ab1 ç\u00E9e\u0301 日本 ۳"), 7u);
  EXPECT_EQ(RuleImageInterpreter::firstLink("go to https://a.example/x now"),
            Url::parse("https://a.example/x"));
  EXPECT_EQ(RuleImageInterpreter::firstLink("ftp://files.example.com/a"), std::nullopt);
  EXPECT_EQ(RuleImageInterpreter::firstLink("no link"), std::nullopt);
  // Empty lines are dropped, but a line of spaces stays as it is: lines does not trim.
  EXPECT_EQ(RuleImageInterpreter::lines("a\n\nb\n  \n"), (Lines{"a", "b", "  "}));
}

TEST_F(RuleImageInterpreterTest, AnyTextGetsAnAnswer) {
  // A fixed seed repeats the same texts from run to run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 random(5);
  const std::vector<std::string> pieces = {"Total",        " ",        "\n",  "4.50", "www.",
                                           "https://x.y/", "tomorrow", "3pm", "é",    "\xFF",
                                           "\u200B",       "Rs."};
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int i = 0; i < 200; ++i) {
    std::string text;
    for (int n = 0; n < 30; ++n)
      text += pieces[pick(random)];
    // The answer is not looked at; the call only has to return. Every second round passes the text
    // as the caption too.
    interpret(seenImage(text), i % 2 ? std::optional<std::string>(text) : std::nullopt);
  }
}

}  // namespace
}  // namespace pavisk
