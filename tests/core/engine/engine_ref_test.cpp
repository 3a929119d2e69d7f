/*
 * Moves EngineRef values between their three forms: the value itself, a short text and a keyed
 * JSON object. The text side turns no text here down: one that is not exactly a lower-case prefix
 * and a signed 64-bit number becomes an item reference. The JSON side is strict and throws
 * JsonDecodeError unless exactly one known key holds a value of the right type. The last test
 * checks that TargetError hands back its message unaltered.
 */
#include "core/engine/engine_ref.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine/target_error.hpp"

namespace pavisk {
namespace {

TEST(EngineRefText, DecodesGoodAndBadTexts) {
  struct Case {
    std::string text;
    EngineRef ref;
  };
  // 99999999999999999999 has one digit more than INT64_MAX (9223372036854775807), so reading it as
  // a row number would overflow. The text then stays whole as an item.
  const std::string twentyNines(20, '9');
  const std::vector<Case> cases = {
      {"bookmark:42", EngineRef::bookmark(42)},
      {"bookmark:+42", EngineRef::bookmark(42)},
      {"note:-3", EngineRef::note(-3)},
      {"note:0042", EngineRef::note(42)},
      {"bookmark:9223372036854775807", EngineRef::bookmark(INT64_MAX)},
      {"note:-9223372036854775808", EngineRef::note(INT64_MIN)},
      {"ABC-1", EngineRef::item("ABC-1")},
      {"", EngineRef::item("")},
      // Anything else is an item reference holding the whole text.
      {"bookmark: 42", EngineRef::item("bookmark: 42")},
      {"bookmark:42x", EngineRef::item("bookmark:42x")},
      {"bookmark:42 ", EngineRef::item("bookmark:42 ")},
      {"Bookmark:42", EngineRef::item("Bookmark:42")},
      {"bookmark:", EngineRef::item("bookmark:")},
      {"bookmark:-", EngineRef::item("bookmark:-")},
      {"bookmark:+-1", EngineRef::item("bookmark:+-1")},
      {"bookmark:abc", EngineRef::item("bookmark:abc")},
      {"note:", EngineRef::item("note:")},
      {"note:" + twentyNines, EngineRef::item("note:" + twentyNines)},
      {"bookmark:9223372036854775808", EngineRef::item("bookmark:9223372036854775808")},
      {"note:\u0663", EngineRef::item("note:\u0663")},  // ARABIC-INDIC DIGIT THREE
      {"note:1.5", EngineRef::item("note:1.5")},
      {"bookmarknote:1", EngineRef::item("bookmarknote:1")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EngineRef::decode(c.text), c.ref) << c.text;
}

TEST(EngineRefText, EncodesEachCase) {
  EXPECT_EQ(EngineRef::bookmark(7).encode(), "bookmark:7");
  EXPECT_EQ(EngineRef::item("ABC-1").encode(), "ABC-1");
  EXPECT_EQ(EngineRef::note(-3).encode(), "note:-3");
  // The magnitude of INT64_MIN is one more than INT64_MAX, so an encoder that negated the number
  // before printing its digits would overflow here.
  EXPECT_EQ(EngineRef::note(INT64_MIN).encode(), "note:-9223372036854775808");
  // An item identifier is never rewritten, whatever it looks like.
  EXPECT_EQ(EngineRef::item("bookmark:1").encode(), "bookmark:1");

  // The item in this round trip has no bookmark or note prefix on purpose: item("bookmark:1")
  // encodes to a text that decodes as bookmark(1), so it would not come back equal.
  for (const EngineRef& ref : {EngineRef::bookmark(0), EngineRef::note(INT64_MAX),
                               EngineRef::item("4F2C-9A/x@cal"), EngineRef::note(-1)}) {
    EXPECT_EQ(EngineRef::decode(ref.encode()), ref) << ref.encode();
  }
}

TEST(EngineRefText, EqualityIsCaseAndIdentifier) {
  EXPECT_EQ(EngineRef::bookmark(3), EngineRef::bookmark(3));
  EXPECT_NE(EngineRef::bookmark(3), EngineRef::note(3));
  EXPECT_NE(EngineRef::item("a"), EngineRef::item("A"));
}

TEST(EngineRefJson, WritesTheKeyedForm) {
  EXPECT_EQ(jsonText(Json(EngineRef::item("item-1"))), R"({"item":{"_0":"item-1"}})");
  EXPECT_EQ(jsonText(Json(EngineRef::bookmark(12))), R"({"bookmark":{"_0":12}})");
  EXPECT_EQ(jsonText(Json(EngineRef::note(-3))), R"({"note":{"_0":-3}})");
  // The raw string keeps its backslash, so the expected output holds the two characters \/ for the
  // slash.
  EXPECT_EQ(jsonText(Json(EngineRef::item("a/b"))), R"({"item":{"_0":"a\/b"}})");
}

TEST(EngineRefJson, ReadsOneCaseKeyIgnoringOthers) {
  EXPECT_EQ(parseJson(R"({"bookmark":{"_0":12}})").get<EngineRef>(), EngineRef::bookmark(12));
  EXPECT_EQ(parseJson(R"({"item":{"_0":"A","x":1}})").get<EngineRef>(), EngineRef::item("A"));
  // Keys are matched by exact case: "Item" is ignored, which leaves "note" as the one key that
  // counts.
  EXPECT_EQ(parseJson(R"({"Item":{"_0":"A"},"note":{"_0":3}})").get<EngineRef>(),
            EngineRef::note(3));
}

TEST(EngineRefJson, RefusesOtherShapes) {
  const std::string keys = "Invalid number of keys found, expected one.";
  struct Case {
    const char* json;
    std::string message;  // exact what(), or empty when only the failure counts
  };
  // 18446744073709551615 fits an unsigned 64-bit integer but not the signed row number; a plain
  // conversion would wrap it to -1 instead of failing.
  const std::vector<Case> cases = {
      {"{}", keys},
      {R"({"item":{"_0":"A"},"note":{"_0":3}})", keys},
      {R"({"Item":{"_0":"A"}})", keys},
      {R"({"item":{}})", ""},
      {R"({"item":{"_0":null}})", ""},
      {R"({"item":{"_0":5}})", ""},
      {R"({"bookmark":{"_0":"12"}})", ""},
      {R"({"bookmark":{"_0":1.5}})", ""},
      {R"({"bookmark":{"_0":18446744073709551615}})", ""},
      {R"({"note":7})", ""},
      {"[]", ""},
      {R"("item-1")", ""},
  };
  for (const auto& c : cases) {
    try {
      (void)parseJson(c.json).get<EngineRef>();
      // Reached only when the decode returned a value. An exception of another type is not caught
      // below and fails the test as well.
      ADD_FAILURE() << c.json << " was read";
    } catch (const JsonDecodeError& e) {
      if (!c.message.empty()) {
        EXPECT_EQ(std::string(e.what()), c.message) << c.json;
      }
    }
  }
}

TEST(TargetErrorTest, DescribesItselfInTheUsersWords) {
  const TargetError error("Which one? Send today, then e.g. done 2.");
  // what() returns a C string, so it is compared by content with EXPECT_STREQ; EXPECT_EQ would
  // compare pointers.
  EXPECT_STREQ(error.what(), "Which one? Send today, then e.g. done 2.");
  EXPECT_EQ(error.description(), "Which one? Send today, then e.g. done 2.");
}

}  // namespace
}  // namespace pavisk
