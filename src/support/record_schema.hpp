#pragma once

// The description of a record the language model is asked to fill, and the
// one check of a reply against it.
//
// A record is an object with named properties in declaration order. Each
// property has a guide text (what the model reads about it), a type (text,
// integer or boolean, or a list of one of them), and optional guides: a text
// enumeration allows only its listed raw values; `maximumCount` bounds a list.
// The model implementation sends the schema with every request (`toJson` is
// the JSON Schema form); the reply is accepted only when it conforms.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace pavisk {

enum class SchemaValueType { text, integer, boolean };

struct SchemaProperty {
  std::string name;
  std::optional<std::string> guide;
  SchemaValueType type = SchemaValueType::text;
  bool list = false;
  // For a text (or list of texts): the only values allowed, when not empty.
  std::vector<std::string> choices;
  // For a list: the most elements allowed.
  std::optional<int> maximumCount;

  static SchemaProperty text(std::string name, std::optional<std::string> guide);
  static SchemaProperty enumeration(std::string name, std::optional<std::string> guide,
                                    std::vector<std::string> choices);
  static SchemaProperty integer(std::string name, std::optional<std::string> guide);
  static SchemaProperty boolean(std::string name, std::optional<std::string> guide);
  // A list of `element`'s type and choices; the element's name and guide are
  // not used.
  static SchemaProperty listOf(std::string name, std::optional<std::string> guide,
                               SchemaProperty element,
                               std::optional<int> maximumCount = std::nullopt);

  bool operator==(const SchemaProperty&) const = default;
};

struct RecordSchema {
  std::string name;  // the record's type name, e.g. "ModelKind"
  std::optional<std::string> description;
  std::vector<SchemaProperty> properties;  // declaration order

  // JSON Schema of an object: "title", "description" when present, "type",
  // "properties" in declaration order, "required" (every property) and
  // "additionalProperties": false.
  Json toJson() const;

  bool operator==(const RecordSchema&) const = default;
};

// A reply that does not conform to its schema. what() names the property
// and the fault ("kind: \"meeting\" is not one of the choices").
class SchemaMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Checks a reply against the schema: it must be an object holding every
// property, each of its declared type (an integer is a whole number; a list
// an array of that type), every text of an enumeration among its choices,
// and no list longer than its maximumCount. Keys the schema does not name are
// ignored. Returns the record with exactly the schema's properties in
// declaration order; throws SchemaMismatch otherwise.
Json checkedRecord(const Json& reply, const RecordSchema& schema);
// The same for a JSON text; text that is not JSON throws SchemaMismatch too.
Json checkedRecord(std::string_view replyText, const RecordSchema& schema);

}  // namespace pavisk
