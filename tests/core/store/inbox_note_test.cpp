/*
 * Checks how an InboxNote turns its Markdown text into plain text, picks its preview and converts
 * to and from JSON. The preview uses the plain text only while no summary is set, so the stripping
 * rules decide what such a note shows.
 */
#include "core/store/inbox_note.hpp"

#include <gtest/gtest.h>

#include "support/json_checks.hpp"

namespace pavisk {
namespace {

TEST(InboxNotePlainText, StripsMarkdown) {
  struct Case {
    const char* name;
    const char* text;
    const char* plain;
  };
  // Marks are removed only where they act as Markdown. "__init__" loses its paired underscores,
  // while "snake_case_name" and "2*3*4" stay whole because their marks sit inside a word. A fence
  // line goes together with its language word, and runs of blank lines shrink to one line break.
  const Case cases[] = {
      {"groceries list",
       "# Groceries\n\n- [ ] milk\n- [x] **eggs**\n\n> see [the list](x)\n\n---\n*soon*",
       "Groceries\nmilk\neggs\nsee the list\nsoon"},
      {"numbers, blank runs, inline code and strike-through",
       "1. first\n2) second\n\n\n\nthird `code` ~~gone~~", "first\nsecond\nthird code gone"},
      {"fenced block keeps its code", "```python\nlet x = 1\n```", "let x = 1"},
      {"tilde fence with surrounding text", "before\n~~~\ncode\n~~~\nafter", "before\ncode\nafter"},
      {"lone asterisks between blanks", "a * b * c", "a * b * c"},
      {"double underscores", "__init__", "init"},
      {"single underscores", "snake_case_name", "snake_case_name"},
      {"emphasis inside a word is kept", "2*3*4", "2*3*4"},
      {"marks pair within one line only", "**open\nclose**", "**open\nclose**"},
      {"deep heading and indented quote", "###### Deep\n   > quoted", "Deep\nquoted"},
      {"seven hashes are no heading", "####### x", "####### x"},
      {"star rule and underscore rule", "a\n***\nb\n___\nc", "a\nb\nc"},
      {"surrounding blanks trimmed", "  \n\n hello \n\n", "hello"},
      {"empty text", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InboxNote::plainText(c.text), c.plain);
  }
}

TEST(InboxNote, PreviewPrefersSummaryEvenWhenEmpty) {
  InboxNote note;
  note.text = "**bold** text";
  EXPECT_EQ(note.preview(), "bold text");
  // A summary that is set but empty hides the text; only an absent one falls back to it.
  note.summary = "";
  EXPECT_EQ(note.preview(), "");
}

TEST(InboxNote, JsonRoundTripAndRequiredKeys) {
  InboxNote note{.id = 7,
                 .text = "t",
                 .createdAt = Date::fromSecondsSinceReference(12.5),
                 .title = "T",
                 .summary = std::nullopt};
  Json j = note.toJson();
  // The absent summary gets no key at all rather than a null, and the date is written as seconds
  // since the reference date.
  EXPECT_EQ(jsonText(j), R"({"id":7,"text":"t","createdAt":12.5,"title":"T"})");
  EXPECT_EQ(InboxNote::fromJson(j), note);
  testing::expectEachKeyRequired(j, {"id", "text", "createdAt"},
                                 [](const Json& missing) { InboxNote::fromJson(missing); });
}

}  // namespace
}  // namespace pavisk
