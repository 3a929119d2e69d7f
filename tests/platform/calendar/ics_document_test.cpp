#include "platform/calendar/ics_document.hpp"

#include <gtest/gtest.h>

namespace pavisk::ics {
namespace {

TEST(IcsDocument, KeepsUnknownComponentsPropertiesAndParameters) {
  const std::string text =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nX-WR-CALNAME:Home\r\n"
      "BEGIN:VTODO\r\nUID:1\r\nSUMMARY;LANGUAGE=en:Buy milk\\, bread\r\n"
      "X-OTHER-APP;X-PARAM=\"a:b;c\":value\r\n"
      "BEGIN:VLOCATION\r\nNAME:Shop\r\nEND:VLOCATION\r\nEND:VTODO\r\n"
      "BEGIN:X-PRIVATE\r\nZ:1\r\nEND:X-PRIVATE\r\nEND:VCALENDAR\r\n";
  std::optional<Component> doc = parse(text);
  ASSERT_TRUE(doc);
  EXPECT_EQ(serialize(*doc), text);
  const Component& todo = doc->children.at(0);
  EXPECT_EQ(unescapeText(todo.find("SUMMARY")->value), "Buy milk, bread");
  EXPECT_EQ(todo.find("X-OTHER-APP")->parameter("X-PARAM"), "a:b;c");
}

TEST(IcsDocument, UnfoldsAndFoldsLongLinesOnCharacterBoundaries) {
  std::string title;
  for (int i = 0; i < 40; ++i) {
    title += "é";  // two octets each
  }
  Component cal{"VCALENDAR", {}, {}};
  cal.add("SUMMARY", title);
  std::string out = serialize(cal);
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find("\r\n", start);
    EXPECT_LE(end - start, 75u);
    start = end + 2;
  }
  std::optional<Component> back = parse(out);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->find("SUMMARY")->value, title);
}

TEST(IcsDocument, RejectsMalformedFiles) {
  const char* cases[] = {
      "",
      "not a calendar",
      "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nEND:VCALENDAR\r\n",
      "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:x\r\nEND:VTODO\r\n",
      "BEGIN:VTODO\r\nEND:VTODO\r\n",
      "BEGIN:VCALENDAR\r\nno colon here\r\nEND:VCALENDAR\r\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(parse(text, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(IcsDocument, ComponentsNestUpToTheLimitAndNoDeeper) {
  auto nested = [](size_t levels) {
    std::string text = "BEGIN:VCALENDAR\r\n";
    for (size_t i = 1; i < levels; ++i) {
      text += "BEGIN:X-LEVEL\r\nN:" + std::to_string(i) + "\r\n";
    }
    for (size_t i = 1; i < levels; ++i) {
      text += "END:X-LEVEL\r\n";
    }
    return text + "END:VCALENDAR\r\n";
  };
  std::optional<Component> deepest = parse(nested(kMaxNesting));
  ASSERT_TRUE(deepest);
  EXPECT_EQ(serialize(*deepest), nested(kMaxNesting));
  std::string error;
  EXPECT_FALSE(parse(nested(kMaxNesting + 1), &error));
  EXPECT_EQ(error, "components nested more than 8 levels deep");
}

TEST(IcsDocument, EscapesText) {
  EXPECT_EQ(escapeText("a,b;c\\d\ne"), "a\\,b\\;c\\\\d\\ne");
  EXPECT_EQ(unescapeText("a\\,b\\;c\\\\d\\ne\\Nf"), "a,b;c\\d\ne\nf");
}

TEST(IcsDocument, ControlCharactersOtherThanTabAndLineBreaksAreDropped) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      {"buy\0milk"s, "buymilk"},
      {"\x01\x02\x07\x08" "bell\x0b\x0c\x1b[31mred\x1f\x7f"s, "bell[31mred"},
      {"tab\tstays"s, "tab\tstays"},
      {"lf\ncr\rcrlf\r\nend"s, "lf\\ncr\\ncrlf\\nend"},
      // Not controls: C1 code points and other line separators are text.
      {"c1\u0085 ls\u2028 é"s, "c1\u0085 ls\u2028 é"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(escapeText(c.text), c.escaped);
  }

  // Whatever holds them (a raw value, a parameter), they never reach the file.
  Component calendar;
  calendar.name = "VCALENDAR";
  Property& summary = calendar.add("X-NOTE", "raw\0value\x01\twith tab"s);
  summary.setParameter("X-PARAM", "p\x1bq"s);
  EXPECT_EQ(serialize(calendar),
            "BEGIN:VCALENDAR\r\nX-NOTE;X-PARAM=pq:rawvalue\twith tab\r\nEND:VCALENDAR\r\n");
}

// What other programs write wrongly: each file is read as far as it can be,
// and the repairs are counted. `items` lists the SUMMARY of every component
// under the VCALENDAR, in order.
TEST(IcsDocument, ReadsWhatCanBeReadOfDamagedFiles) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> items;
    size_t skipped;
  };
  const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  const std::string a = "BEGIN:VTODO\r\nSUMMARY:A\r\nEND:VTODO\r\n";
  const std::string b = "BEGIN:VEVENT\r\nSUMMARY:B\r\nEND:VEVENT\r\n";
  const std::string tail = "END:VCALENDAR\r\n";
  const Case cases[] = {
      {"clean", head + a + b + tail, {"A", "B"}, 0},
      {"malformed line",
       head + "BEGIN:VTODO\r\nSUMMARY:A\r\nno colon\r\nEND:VTODO\r\n" + b + tail,
       {"A", "B"},
       1},
      {"broken fold",
       head + "BEGIN:VTODO\r\nSUMMARY:A\r\nX-APPLE-RADIUS=49.9\r\nEND:VTODO\r\n" + b + tail,
       {"A", "B"},
       1},
      {"misspelt END of an item",
       head + "BEGIN:VTODO\r\nSUMMARY:A\r\nEND:VTOOD\r\n" + b + tail,
       {"A", "B"},
       1},
      {"misspelt END of the calendar", head + a + b + "END:VCALENDARD\r\n", {"A", "B"}, 1},
      {"END closing an outer component",
       head +
           "BEGIN:VTODO\r\nSUMMARY:A\r\nBEGIN:VALARM\r\n"
           "END:VTODO\r\n" +
           b + tail,
       {"A", "B"},
       1},
      {"unclosed at the end", head + a + "BEGIN:VEVENT\r\nSUMMARY:B", {"A", "B"}, 1},
      {"continuation first", " stray\r\n" + head + a + tail, {"A"}, 1},
      {"no VCALENDAR lines", a + b, {"A", "B"}, 2},
      {"wrapped in a component of another name",
       "BEGIN:X-WRAP\r\nDTSTAMP:20150121T080000\r\n" + b + "END:X-WRAP\r\n",
       {"B"},
       1},
      {"two VCALENDARs", head + a + tail + head + b + tail, {"A", "B"}, 1},
      {"malformed component name",
       head + "BEGIN:V EVENT\r\nSUMMARY:X\r\nEND:V EVENT\r\n" + a + tail,
       {"A"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TolerantParse read = parseTolerant(c.text);
    ASSERT_TRUE(read.calendar);
    std::vector<std::string> items;
    for (const Component& child : read.calendar->children) {
      const Property* summary = child.find("SUMMARY");
      items.push_back(summary != nullptr ? summary->value : "?");
    }
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(read.skipped, c.skipped);
    EXPECT_EQ(read.firstProblem.empty(), c.skipped == 0);
    // The strict reader, which guards every write, refuses all but the clean file.
    EXPECT_EQ(parse(c.text).has_value(), c.skipped == 0);
  }
  for (const char* nothing : {"", "not a calendar", "END:VCALENDAR\r\n"}) {
    SCOPED_TRACE(nothing);
    TolerantParse read = parseTolerant(nothing);
    EXPECT_FALSE(read.calendar);
    EXPECT_FALSE(read.firstProblem.empty());
  }
}

TEST(IcsDocument, PassesOverTheDefinitionsOfZonesTheReaderKnows) {
  auto zone = [](const std::string& id) {
    return "BEGIN:VTIMEZONE\r\nTZID:" + id +
           "\r\nBEGIN:STANDARD\r\nDTSTART:19701101T020000\r\nTZOFFSETFROM:-0400\r\n"
           "TZOFFSETTO:-0500\r\nBEGIN:X-NESTED\r\nEND:X-NESTED\r\nEND:STANDARD\r\n"
           "BEGIN:DAYLIGHT\r\nDTSTART:19700308T020000\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
  };
  const std::string text = "BEGIN:VCALENDAR\r\n" + zone("America/New_York") + zone("Custom") +
                           "BEGIN:VEVENT\r\nSUMMARY:A\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  TolerantParse read =
      parseTolerant(text, [](std::string_view id) { return id == "America/New_York"; });
  ASSERT_TRUE(read.calendar);
  EXPECT_EQ(read.skipped, 0u);
  const std::vector<Component>& children = read.calendar->children;
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0].find("TZID")->value, "America/New_York");
  EXPECT_TRUE(children[0].children.empty());
  EXPECT_EQ(children[1].children.size(), 2u);  // an unknown zone is read whole
  EXPECT_EQ(children[2].find("SUMMARY")->value, "A");
  EXPECT_EQ(parseTolerant(text).calendar, parse(text));
}

}  // namespace
}  // namespace pavisk::ics
