#include "support/record_schema.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pavisk {
namespace {

RecordSchema sample() {
  return RecordSchema{
      "Sample",
      std::nullopt,
      {
          SchemaProperty::enumeration("kind", "Which kind.", {"todo", "note"}),
          SchemaProperty::text("title", "The title."),
          SchemaProperty::listOf("tags", "Some tags.", SchemaProperty::text("", std::nullopt), 3),
          SchemaProperty::listOf("items", std::nullopt, SchemaProperty::integer("", std::nullopt)),
          SchemaProperty::boolean("unclear", std::nullopt),
      }};
}

TEST(RecordSchemaTest, JsonSchemaKeepsDeclarationOrderGuidesChoicesAndBounds) {
  const Json expected = parseJson(R"({
    "title": "Sample",
    "type": "object",
    "properties": {
      "kind": {"description": "Which kind.", "type": "string", "enum": ["todo", "note"]},
      "title": {"description": "The title.", "type": "string"},
      "tags": {"description": "Some tags.", "type": "array", "items": {"type": "string"},
               "maxItems": 3},
      "items": {"type": "array", "items": {"type": "integer"}},
      "unclear": {"type": "boolean"}
    },
    "required": ["kind", "title", "tags", "items", "unclear"],
    "additionalProperties": false
  })");
  EXPECT_EQ(sample().toJson(), expected);
  EXPECT_EQ(sample().toJson().dump(), expected.dump());  // key order too
}

TEST(RecordSchemaTest, ConformingReplyComesBackWithOnlyTheSchemasPropertiesInOrder) {
  const Json checked = checkedRecord(
      std::string_view(
          R"({"extra": 1, "unclear": false, "items": [1, 2.0], "tags": ["a", "b", "c"],
              "title": "", "kind": "note"})"),
      sample());
  EXPECT_EQ(checked.dump(),
            R"({"kind":"note","title":"","tags":["a","b","c"],"items":[1,2],"unclear":false})");
}

TEST(RecordSchemaTest, NonConformingRepliesAreRefused) {
  const std::string good =
      R"("kind": "todo", "title": "x", "tags": [], "items": [], "unclear": true)";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not an object", R"(["todo"])"},
      {"malformed JSON", R"({"kind": "todo", )"},
      {"empty text", ""},
      {"invalid UTF-8",
       "{\"kind\": \"todo\", \"title\": \"\xff\", \"tags\": [], \"items\": [], "
       "\"unclear\": true}"},
      {"value outside the choices", R"({"kind": "Todo", "title": "x", "tags": [], "items": [],
                                        "unclear": true})"},
      {"missing field", R"({"kind": "todo", "tags": [], "items": [], "unclear": true})"},
      {"null field", R"({"kind": "todo", "title": null, "tags": [], "items": [],
                        "unclear": true})"},
      {"number for text", R"({"kind": "todo", "title": 5, "tags": [], "items": [],
                             "unclear": true})"},
      {"text for list", R"({"kind": "todo", "title": "x", "tags": "a", "items": [],
                           "unclear": true})"},
      {"list element of the wrong type", R"({"kind": "todo", "title": "x", "tags": [1],
                                            "items": [], "unclear": true})"},
      {"list over its maximum count", R"({"kind": "todo", "title": "x",
                                         "tags": ["a", "b", "c", "d"], "items": [],
                                         "unclear": true})"},
      {"fraction for integer", R"({"kind": "todo", "title": "x", "tags": [], "items": [1.5],
                                  "unclear": true})"},
      {"huge float for integer", R"({"kind": "todo", "title": "x", "tags": [], "items": [1e300],
                                    "unclear": true})"},
      {"text for boolean", R"({"kind": "todo", "title": "x", "tags": [], "items": [],
                              "unclear": "true"})"},
  };
  ASSERT_NO_THROW(checkedRecord(std::string_view("{" + good + "}"), sample()));
  for (const auto& [name, reply] : cases)
    EXPECT_THROW(checkedRecord(std::string_view(reply), sample()), SchemaMismatch) << name;
}

TEST(RecordSchemaTest, MismatchNamesThePropertyAndQuotesTheValue) {
  try {
    checkedRecord(parseJson(R"({"kind": "meeting\n"})"), sample());
    FAIL();
  } catch (const SchemaMismatch& e) {
    EXPECT_EQ(std::string(e.what()), R"(kind: "meeting\n" is not one of the choices)");
  }
}

}  // namespace
}  // namespace pavisk
