/*
 * Pins down the exact JSON text the writer produces and how strictly the readers take values back.
 * Optional readers treat a missing key and a null alike, while required readers reject both, and
 * failures arrive as JsonDecodeError.
 */
#include "core/support/json.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace pavisk {
namespace {

TEST(JsonTest, CompactTextWithEscapedSlashesAndWholeDoubles) {
  Json j;
  j["url"] = "https://example.com/a";
  j["when"] = 700000000.0;
  j["half"] = 0.5;
  j["n"] = 3;
  j["list"] = Json::array({1.0, "x/y", nullptr, true});
  // By default slashes are escaped and whole doubles lose their fraction, also inside arrays: 1.0
  // becomes 1 while 0.5 stays.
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

TEST(JsonTest, KeysKeepInsertionOrder) {
  // Inserted against alphabetical order, so an object that sorted its keys would put "taskList"
  // first and fail.
  Json j;
  j["todoList"] = "Todos";
  j["taskList"] = "Tasks";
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
  // A present value of the wrong type is an error even for an optional reader.
  EXPECT_THROW(json::optionalBool(read, "b"), JsonDecodeError);
  EXPECT_THROW(json::requiredString(read, "n"), JsonDecodeError);
  EXPECT_THROW(json::requiredString(read, "missing"), JsonDecodeError);
  // A double is accepted as an integer when it is whole, so 5.0 reads as 5 while 5.5 is refused.
  EXPECT_EQ(json::requiredInt(parseJson(R"({"p":5.0})"), "p"), 5);
  EXPECT_THROW(json::requiredInt(parseJson(R"({"p":5.5})"), "p"), JsonDecodeError);
  // Integers beyond int64_t are an error, not a wrapped value.
  EXPECT_EQ(json::requiredInt(parseJson(R"({"p":9223372036854775807})"), "p"),
            std::numeric_limits<int64_t>::max());
  EXPECT_EQ(json::requiredInt(parseJson(R"({"p":-9223372036854775808})"), "p"),
            std::numeric_limits<int64_t>::min());
  // This is 2^64 - 1, which would wrap to -1 in a signed 64-bit integer. The next value, 2^63, is
  // just one above the maximum.
  EXPECT_THROW(json::requiredInt(parseJson(R"({"p":18446744073709551615})"), "p"), JsonDecodeError);
  EXPECT_THROW(json::optionalInt(parseJson(R"({"p":9223372036854775808})"), "p"), JsonDecodeError);
}

TEST(JsonTest, MalformedTextIsADecodeError) {
  // Cut-off text, empty text and an invalid byte all end in the same error type, so callers need
  // to catch only one.
  EXPECT_THROW(parseJson("{\"a\":"), JsonDecodeError);
  EXPECT_THROW(parseJson(""), JsonDecodeError);
  EXPECT_THROW(parseJson("\xff"), JsonDecodeError);
}

}  // namespace
}  // namespace pavisk
