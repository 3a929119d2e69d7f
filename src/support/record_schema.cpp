/*
 * Describes flat records, turns the description into JSON Schema and holds replies to it. The
 * SchemaProperty factories fill the same struct: a value type, a list flag, choices and a length
 * limit. RecordSchema::toJson and checkedRecord both read these fields, one to state the rules and
 * the other to enforce them, so a new rule belongs on both sides. A fault in a reply leaves
 * through mismatch() as a SchemaMismatch, so a caller gets either a whole checked record or an
 * exception.
 */
#include "support/record_schema.hpp"

#include <algorithm>
#include <cmath>

#include "support/name_table.hpp"

namespace pavisk {

SchemaProperty SchemaProperty::text(std::string name, std::optional<std::string> guide) {
  return SchemaProperty{std::move(name), std::move(guide), SchemaValueType::text, false, {}, {}};
}

SchemaProperty SchemaProperty::enumeration(std::string name, std::optional<std::string> guide,
                                           std::vector<std::string> choices) {
  return SchemaProperty{std::move(name), std::move(guide),   SchemaValueType::text,
                        false,           std::move(choices), {}};
}

SchemaProperty SchemaProperty::integer(std::string name, std::optional<std::string> guide) {
  return SchemaProperty{std::move(name), std::move(guide), SchemaValueType::integer, false, {}, {}};
}

SchemaProperty SchemaProperty::boolean(std::string name, std::optional<std::string> guide) {
  return SchemaProperty{std::move(name), std::move(guide), SchemaValueType::boolean, false, {}, {}};
}

// The element lends only its type and choices. Its own list flag and maximumCount are dropped, so
// a list passed as the element still gives a one-level list.
SchemaProperty SchemaProperty::listOf(std::string name, std::optional<std::string> guide,
                                      SchemaProperty element, std::optional<int> maximumCount) {
  return SchemaProperty{
      std::move(name), std::move(guide), element.type, true, std::move(element.choices),
      maximumCount};
}

namespace {

std::string_view typeName(SchemaValueType type) {
  // A new SchemaValueType needs a row here and a case in checkElement, whose switch would
  // otherwise let its values through unchecked.
  static constexpr auto kTypes =
      nameTable<SchemaValueType>({{SchemaValueType::text, "string"},
                                  {SchemaValueType::integer, "integer"},
                                  {SchemaValueType::boolean, "boolean"}});
  return kTypes.name(type);
}

// The schema of one value without its description, shared by single properties and by the "items"
// of a list.
Json elementSchema(const SchemaProperty& p) {
  Json out = Json::object();
  out["type"] = typeName(p.type);
  if (!p.choices.empty())
    out["enum"] = p.choices;
  return out;
}

Json propertySchema(const SchemaProperty& p) {
  Json out = Json::object();
  if (p.guide)
    out["description"] = *p.guide;
  if (!p.list) {
    // A single value has its "type" and "enum" beside the description, so the element's keys are
    // copied up one level instead of nested.
    const Json element = elementSchema(p);
    for (auto it = element.begin(); it != element.end(); ++it)
      out[it.key()] = it.value();
    return out;
  }
  out["type"] = "array";
  // Choices bind each element and so go inside "items", while the length limit belongs to the
  // array itself.
  out["items"] = elementSchema(p);
  if (p.maximumCount)
    out["maxItems"] = *p.maximumCount;
  return out;
}

[[noreturn]] void mismatch(std::string_view property, std::string_view why) {
  throw SchemaMismatch(std::string(property) + ": " + std::string(why));
}

// The replace handler matters as well: by default dump() throws on invalid UTF-8, which would hide
// the mismatch being reported.
std::string quoted(const std::string& text) {
  // Quoted as JSON, so a reply's control characters do not reach a log raw.
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Checks one value against the property's element type and choices.
void checkElement(const Json& value, const SchemaProperty& p) {
  switch (p.type) {
    case SchemaValueType::text: {
      if (!value.is_string())
        mismatch(p.name, "expected a text");
      const auto& text = value.get_ref<const std::string&>();
      if (!p.choices.empty() &&
          std::find(p.choices.begin(), p.choices.end(), text) == p.choices.end())
        mismatch(p.name, quoted(text) + " is not one of the choices");
      return;
    }
    case SchemaValueType::integer: {
      // Also true for unsigned integers, which pass through unchanged.
      if (value.is_number_integer())
        return;
      if (value.is_number_float()) {
        // Some replies write whole numbers as 3.0 or 1e3, and these are accepted; 3.5 fails the
        // trunc test.
        const double d = value.get<double>();
        // Within int64_t, so that it converts exactly.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e18)
          return;
      }
      // mismatch() does not return, so control cannot fall into the boolean case.
      mismatch(p.name, "expected a whole number");
    }
    case SchemaValueType::boolean:
      if (!value.is_boolean())
        mismatch(p.name, "expected true or false");
      return;
  }
}

// Turns an accepted 3.0 into the integer 3, so readers of the record find one number type. Call it
// only after checkElement: casting a NaN or an out-of-range double to int64_t is undefined
// behaviour.
Json normalizedElement(const Json& value, const SchemaProperty& p) {
  if (p.type == SchemaValueType::integer && value.is_number_float())
    return Json(static_cast<int64_t>(value.get<double>()));
  return value;
}

}  // namespace

Json RecordSchema::toJson() const {
  Json out = Json::object();
  out["title"] = name;
  if (description)
    out["description"] = *description;
  out["type"] = "object";
  Json props = Json::object();
  Json required = Json::array();
  for (const auto& p : properties) {
    props[p.name] = propertySchema(p);
    required.push_back(p.name);
  }
  out["properties"] = std::move(props);
  out["required"] = std::move(required);
  out["additionalProperties"] = false;
  return out;
}

Json checkedRecord(const Json& reply, const RecordSchema& schema) {
  if (!reply.is_object())
    mismatch(schema.name, "expected an object");
  Json out = Json::object();
  for (const auto& p : schema.properties) {
    const auto it = reply.find(p.name);
    // There are no optional properties, so an explicit null is treated like an absent key.
    if (it == reply.end() || it->is_null())
      mismatch(p.name, "missing");
    if (!p.list) {
      checkElement(*it, p);
      out[p.name] = normalizedElement(*it, p);
      continue;
    }
    if (!it->is_array())
      mismatch(p.name, "expected a list");
    // The clamp makes a negative limit act as 0. Cast directly, -1 would become a huge size_t and
    // the limit would vanish.
    if (p.maximumCount && it->size() > static_cast<std::size_t>(std::max(0, *p.maximumCount)))
      mismatch(p.name, "more than " + std::to_string(*p.maximumCount) + " elements");
    Json list = Json::array();
    for (const auto& element : *it) {
      checkElement(element, p);
      list.push_back(normalizedElement(element, p));
    }
    out[p.name] = std::move(list);
  }
  // Only schema properties were copied into the result, which is how unknown keys in the reply
  // disappear.
  return out;
}

Json checkedRecord(std::string_view replyText, const RecordSchema& schema) {
  Json reply;
  try {
    reply = parseJson(replyText);
  } catch (const JsonDecodeError& e) {
    // Rethrown under the schema's name, so callers handle one exception type for bad syntax and
    // bad content.
    throw SchemaMismatch(schema.name + ": not JSON: " + e.what());
  }
  return checkedRecord(reply, schema);
}

}  // namespace pavisk
