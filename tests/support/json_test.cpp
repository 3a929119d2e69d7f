/*
 * Checks JSON writing and reading against fixed texts and against nlohmann's own output. Three
 * routes to text have to agree: jsonText for a whole value, appendJsonString for a single string,
 * and JsonWriter for a value written piece by piece. On the reading side, parseJson turns text
 * into a value and the json:: accessors take typed members from it, with JsonDecodeError as the
 * failure for both. The tests share no state, so their order does not matter.
 */
#include "support/json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/json_writer.hpp"

namespace pavisk {
namespace {

TEST(JsonTest, CompactTextWithEscapedSlashesAndWholeDoubles) {
  Json j;
  j["url"] = "https://example.com/a";
  j["when"] = 700000000.0;
  j["half"] = 0.5;
  j["n"] = 3;
  j["list"] = Json::array({1.0, "x/y", nullptr, true});
  // By default a double with no fraction loses its ".0", inside arrays too: 700000000.0 becomes
  // 700000000 and 1.0 becomes 1, while 0.5 stays.
  EXPECT_EQ(
      jsonText(j),
      R"({"url":"https:\/\/example.com\/a","when":700000000,"half":0.5,"n":3,"list":[1,"x\/y",null,true]})");
  EXPECT_EQ(
      jsonText(j, {.escapeSlashes = false, .integralDoublesAsIntegers = false}),
      R"({"url":"https://example.com/a","when":700000000.0,"half":0.5,"n":3,"list":[1.0,"x/y",null,true]})");
}

TEST(JsonTest, StringsAreEscapedAndInvalidUtf8Replaced) {
  Json j = std::string("a\"b\\c\n\x01\xff");
  EXPECT_EQ(jsonText(j), "\"a\\\"b\\\\c\\n\\u0001\uFFFD\"");
  EXPECT_EQ(jsonText(Json("h\u00E9 \U0001F44D")), "\"h\u00E9 \U0001F44D\"");
}

// What nlohmann writes for the text (invalid UTF-8 replaced), with "/"
// escaped after it when asked: the escaping every answer has always had.
std::string nlohmannQuoted(const std::string& text, bool escapeSlashes) {
  // The arguments ask for compact output (-1) with non-ASCII characters left alone (false).
  // Without the replace handler, dump throws on invalid UTF-8 and the broken samples would have no
  // expected text.
  const std::string quoted = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  for (const char c : quoted) {
    // nlohmann leaves "/" bare, so each one here is text and not part of an escape: a/b//c becomes
    // a\/b\/\/c.
    if (c == '/' && escapeSlashes)
      out += '\\';
    out += c;
  }
  return out;
}

TEST(JsonTest, StringsAreEscapedExactlyAsNlohmannWritesThem) {
  std::vector<std::string> texts = {
      "",
      "plain words",
      "a/b//c",
      "quote \" and backslash \\",
      "caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x98\x80",  // two, three and four bytes
      "\xEF\xBF\xBF and \xF4\x8F\xBF\xBF",          // the last of a plane, the last of all
      "\x7F delete stays",
      // Not UTF-8: a stray byte, a lone continuation, an overlong form, a
      // surrogate, beyond U+10FFFF, cut short at the end and in the middle.
      "\xFF",
      "a\x80z",
      "\xC0\x80",
      "\xE0\x80\xAF",
      "\xED\xA0\x80",
      "\xF4\x90\x80\x80",
      "\xF0\x8F\xBF\xBF",
      "end \xE2\x82",
      "\xC3( mid",
      "mixed \xC3\xA9 \xFF/ \x01",
  };
  // Every control character, NUL included, sits between two visible ones, so a lost or misplaced
  // escape shows.
  for (int c = 0; c < 0x20; ++c)
    texts.push_back(std::string("<") + static_cast<char>(c) + ">");
  // The last text, for 0x1F, also ends in a NUL, which code that stops at a terminator would drop.
  texts.back().push_back('\0');
  for (const std::string& text : texts) {
    for (const bool slashes : {true, false}) {
      // The text already there must survive, since appendJsonString adds to the end of its target.
      std::string out = "prefix";
      appendJsonString(out, text, {.escapeSlashes = slashes});
      EXPECT_EQ(out, "prefix" + nlohmannQuoted(text, slashes))
          << ::testing::PrintToString(text) << " slashes " << slashes;
    }
  }
}

TEST(JsonTest, TheWriterWritesWhatJsonTextWritesForTheSameValue) {
  const Json value = Json::parse(R"({"a":[],"b":{},"c":[1,[2,{}],{"d":[true,false]}],"e":"x/y",)"
                                 R"("f":{"g":{"h":[[],[]]}},"i":-9223372036854775808,"j":0.975,)"
                                 R"("k":700000000.0,"l":1e300})");
  std::string out;
  JsonWriter writer(out);
  // The same value, written member by member.
  writer.beginObject();
  writer.key("a");
  writer.beginArray();
  writer.endArray();
  writer.key("b");
  writer.beginObject();
  writer.endObject();
  writer.key("c");
  writer.beginArray();
  // The caller passes no commas. The writer has to place them itself, also after a nested
  // container closes, as between [2,{}] and the object that follows.
  writer.integer(1);
  writer.beginArray();
  writer.integer(2);
  writer.beginObject();
  writer.endObject();
  writer.endArray();
  writer.beginObject();
  writer.key("d");
  writer.beginArray();
  writer.boolean(true);
  writer.boolean(false);
  writer.endArray();
  writer.endObject();
  writer.endArray();
  writer.key("e");
  writer.string("x/y");
  writer.key("f");
  writer.beginObject();
  writer.key("g");
  writer.beginObject();
  writer.key("h");
  writer.beginArray();
  writer.beginArray();
  writer.endArray();
  writer.beginArray();
  writer.endArray();
  writer.endArray();
  writer.endObject();
  writer.endObject();
  writer.key("i");
  // The smallest int64_t has no positive counterpart in its type, so writing it as a minus sign
  // and a negated value would overflow.
  writer.integer(std::numeric_limits<std::int64_t>::min());
  writer.key("j");
  writer.number(0.975);
  writer.key("k");
  writer.number(700000000.0);
  writer.key("l");
  // A whole double far beyond int64_t, so it cannot take the integer form that 700000000.0 gets.
  writer.number(1e300);
  writer.endObject();
  EXPECT_EQ(out, jsonText(value));
}

TEST(JsonTest, KeysKeepInsertionOrder) {
  Json j;
  j["todoList"] = "Todos";
  j["taskList"] = "Tasks";
  // Sorted keys would put taskList first, so this order shows that insertion decides.
  EXPECT_EQ(jsonText(j), R"({"todoList":"Todos","taskList":"Tasks"})");
}

TEST(JsonTest, OptionalsAreOmittedWhenAbsentAndReadAbsentWhenMissingOrNull) {
  Json j = Json::object();
  json::putOptional(j, "a", std::optional<std::string>{});
  json::putOptional(j, "b", std::optional<std::string>{"x"});
  json::putOptionalDate(j, "c", Date::fromSecondsSinceReference(12.5));
  EXPECT_EQ(jsonText(j), R"({"b":"x","c":12.5})");

  const Json read = parseJson(R"({"b":"x","c":12.5,"n":null,"unknown":[1,2]})");
  EXPECT_EQ(json::optionalString(read, "a"), std::nullopt);
  EXPECT_EQ(json::optionalString(read, "n"), std::nullopt);
  EXPECT_EQ(json::optionalString(read, "b"), "x");
  EXPECT_EQ(json::optionalDate(read, "c"), Date::fromSecondsSinceReference(12.5));
  // A member that is present with the wrong type is an error, even for an optional accessor;
  // absence covers missing and null.
  EXPECT_THROW(json::optionalBool(read, "b"), JsonDecodeError);
  EXPECT_THROW(json::requiredString(read, "n"), JsonDecodeError);
  EXPECT_THROW(json::requiredString(read, "missing"), JsonDecodeError);
  // A number written with a fraction part still counts as an integer when that part is zero: 5.0
  // reads as 5, 5.5 is refused.
  EXPECT_EQ(json::requiredInt(parseJson(R"({"p":5.0})"), "p"), 5);
  EXPECT_THROW(json::requiredInt(parseJson(R"({"p":5.5})"), "p"), JsonDecodeError);
  // Integers beyond int64_t are an error, not a wrapped value.
  EXPECT_EQ(json::requiredInt(parseJson(R"({"p":9223372036854775807})"), "p"),
            std::numeric_limits<int64_t>::max());
  EXPECT_EQ(json::requiredInt(parseJson(R"({"p":-9223372036854775808})"), "p"),
            std::numeric_limits<int64_t>::min());
  // This is 2^64 - 1, which a plain cast to int64_t would turn into -1. The next value is just one
  // above the maximum, and the optional accessor must throw there too instead of answering with
  // nothing.
  EXPECT_THROW(json::requiredInt(parseJson(R"({"p":18446744073709551615})"), "p"), JsonDecodeError);
  EXPECT_THROW(json::optionalInt(parseJson(R"({"p":9223372036854775808})"), "p"), JsonDecodeError);
}

TEST(JsonTest, MalformedTextIsADecodeError) {
  // Text cut short, empty text and a byte that is not UTF-8 all have to surface as the same error
  // type, so callers need to catch one.
  EXPECT_THROW(parseJson("{\"a\":"), JsonDecodeError);
  EXPECT_THROW(parseJson(""), JsonDecodeError);
  EXPECT_THROW(parseJson("\xff"), JsonDecodeError);
}

}  // namespace
}  // namespace pavisk
