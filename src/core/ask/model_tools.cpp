/*
 * Describes to the language model the records and tool arguments it fills, reads them back into
 * structs, and connects the tools to the engine. A tool call runs from the closure built by
 * portTool through fromRecord, which checks the arguments, to the tool's own call, which runs one
 * engine look-up on the queue. Whatever is thrown on that way is logged and turned into a text for
 * the model. Property names are spelled separately in schema(), fromRecord() and toRecord(), so a
 * renamed property has to change in all three.
 */
#include "core/ask/model_tools.hpp"

#include <array>
#include <exception>
#include <limits>
#include <utility>

#include "core/engine/engine.hpp"
#include "support/core_log.hpp"

namespace pavisk {

namespace {

// These arrays decide both what a schema offers and what caseProperty accepts. A case added to an
// enumeration but not to its array compiles, yet is neither offered to the model nor read back.
constexpr std::array kItemsKinds{ItemsTool::Kind::all, ItemsTool::Kind::reminders,
                                 ItemsTool::Kind::todos, ItemsTool::Kind::tasks};
constexpr std::array kItemsStatuses{ItemsTool::Status::open, ItemsTool::Status::overdue,
                                    ItemsTool::Status::completed, ItemsTool::Status::all};
constexpr std::array kAddKinds{AddTool::Kind::reminder, AddTool::Kind::todo,
                               AddTool::Kind::task,     AddTool::Kind::event,
                               AddTool::Kind::bookmark, AddTool::Kind::note};

// The array's order becomes the order in which the schema lists the values.
template <std::size_t N, typename Case>
std::vector<std::string> caseNames(const std::array<Case, N>& cases) {
  std::vector<std::string> names;
  for (const Case c : cases)
    names.emplace_back(caseName(c));
  return names;
}

// Reads a record with the JSON readers; a property that is missing or not
// of its type is the model's decoding failure.
template <typename Read>
auto reading(const Json& record, Read read) {
  try {
    // Checked inside the try, so that content that is no object ends as a ModelDecodingFailure
    // like a bad property. A ModelDecodingFailure thrown by the read itself passes through
    // unchanged, since it is not a JsonDecodeError.
    json::expectObject(record, "content");
    return read();
  } catch (const JsonDecodeError& e) {
    throw ModelDecodingFailure(e.what());
  }
}

// A list of catalog numbers: whole numbers within int.
std::vector<int> integerList(const Json& record, std::string_view name) {
  const Json& value = json::required(record, name);
  if (!value.is_array())
    throw ModelDecodingFailure(std::string(name) + ": type mismatch: expected a list");
  std::vector<int> out;
  out.reserve(value.size());
  for (const Json& element : value) {
    // The integer reader takes a named property, so an element is wrapped in a record of its own
    // under the list's name. For items [1, 3] it reads {"items": 1} and then {"items": 3}, and a
    // bad element is reported under "items".
    Json wrapped = Json::object();
    wrapped[std::string(name)] = element;
    const std::int64_t n = json::requiredInt(wrapped, name);
    // Tested before the cast, which would otherwise change the number silently: 2147483648 is
    // refused where int has 32 bits, 2147483647 passes.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
      throw ModelDecodingFailure(std::string(name) + ": data corrupted: number out of range");
    out.push_back(static_cast<int>(n));
  }
  // An empty list is a valid answer and gives an empty vector. Order and duplicates stay as the
  // model gave them.
  return out;
}

// An enumeration is read as a text and matched exactly against its case
// names, in declaration order.
template <std::size_t N, typename Case>
Case caseProperty(const Json& record, std::string_view name, const std::array<Case, N>& cases,
                  std::string_view enumName) {
  // No trimming or change of case: for Status "completed" matches, while "Completed" and "done"
  // both fail.
  const std::string value = json::requiredString(record, name);
  for (const Case c : cases) {
    if (caseName(c) == value)
      return c;
  }
  throw ModelDecodingFailure("Unexpected value \"" + value + "\" for " + std::string(enumName));
}

// Runs the tool's look-up as part of the current entry of the engine's
// queue, or as an entry of its own from any other thread.
template <typename Run>
std::string onEngine(Engine& engine, Run run) {
  // The closures passed in capture the arguments by reference. That holds because call hands back
  // the look-up's text, so the run is over before the caller's arguments go away.
  return engine.queue().call(std::move(run));
}

// Builds the port's form of a tool from any type that has a name, a description, an Arguments with
// schema() and fromRecord(), and a const call().
template <typename Tool>
ModelTool portTool(Tool tool) {
  ModelTool out;
  out.name = std::string(Tool::name);
  out.description = std::string(Tool::description);
  out.arguments = Tool::Arguments::schema();
  // The tool is copied into the closure, but its engine member is a reference, so the engine must
  // outlive the returned ModelTool.
  out.call = [tool](const Json& arguments) -> std::string {
    try {
      // The arguments are read in full before call starts, so a record that does not read puts
      // nothing on the engine's queue.
      return tool.call(Tool::Arguments::fromRecord(arguments));
    } catch (...) {
      // Catches everything, because a failure has to reach the model as text. The exception is
      // held as a pointer so that it can be both logged and described.
      const std::exception_ptr error = std::current_exception();
      CoreLog::record(std::string("model tool ") + std::string(Tool::name), CoreLog::engine(),
                      error);
      return "Error: " + describeError(error);
    }
  };
  return out;
}

}  // namespace

// The switch has no default, so compilers that check enumeration switches can warn about a case
// added without a name. The return after it serves values outside the enumeration and gives the
// name of the default in Arguments; the other two overloads do the same.
std::string_view caseName(ItemsTool::Kind kind) {
  switch (kind) {
    case ItemsTool::Kind::all:
      return "all";
    case ItemsTool::Kind::reminders:
      return "reminders";
    case ItemsTool::Kind::todos:
      return "todos";
    case ItemsTool::Kind::tasks:
      return "tasks";
  }
  return "all";
}

std::string_view caseName(ItemsTool::Status status) {
  switch (status) {
    case ItemsTool::Status::open:
      return "open";
    case ItemsTool::Status::overdue:
      return "overdue";
    case ItemsTool::Status::completed:
      return "completed";
    case ItemsTool::Status::all:
      return "all";
  }
  return "open";
}

std::string_view caseName(AddTool::Kind kind) {
  switch (kind) {
    case AddTool::Kind::reminder:
      return "reminder";
    case AddTool::Kind::todo:
      return "todo";
    case AddTool::Kind::task:
      return "task";
    case AddTool::Kind::event:
      return "event";
    case AddTool::Kind::bookmark:
      return "bookmark";
    case AddTool::Kind::note:
      return "note";
  }
  return "note";
}

// ---- structured outputs ----

const RecordSchema& ModelAnswer::schema() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The initialization of a local static is thread-safe; the other schemas are held the
  // same way.
  static const RecordSchema schema{
      "ModelAnswer",
      std::nullopt,
      {
          SchemaProperty::text("reply",
                               "One or two short friendly sentences answering the message, or one "
                               "short question back if it's unclear. Never a list."),
          SchemaProperty::listOf("items",
                                 "Numbers of the things from the tools that answer the message, "
                                 "like [1, 3]. Empty if none fit.",
                                 SchemaProperty::integer("item", std::nullopt)),
          SchemaProperty::boolean("needsClarification",
                                  "True only if reply is a clarifying question because the "
                                  "message is too unclear to answer."),
      }};
  return schema;
}

// Checks the types and that the numbers fit int. Whether a number belongs to a catalogued entry is
// not decided here.
ModelAnswer ModelAnswer::fromRecord(const Json& record) {
  return reading(record, [&] {
    ModelAnswer out;
    out.reply = json::requiredString(record, "reply");
    out.items = integerList(record, "items");
    out.needsClarification = json::requiredBool(record, "needsClarification");
    return out;
  });
}

Json ModelAnswer::toRecord() const {
  Json out = Json::object();
  out["reply"] = reply;
  out["items"] = items;
  out["needsClarification"] = needsClarification;
  return out;
}

// The lengths and the style asked for here are guidance to the model; fromRecord checks that both
// properties are texts, not how long they are.
const RecordSchema& ConversationName::schema() {
  static const RecordSchema schema{
      "ConversationName",
      std::nullopt,
      {
          SchemaProperty::text("title",
                               "2 to 5 words in Title Case naming the topic, like Docker Container "
                               "Logs. No quotes, emoji or ending punctuation."),
          SchemaProperty::text(
              "summary",
              "One or two short sentences, under 25 words in all, summarizing what was asked and "
              "the key answer, like: Checking a container's logs with docker logs, following "
              "them live and limiting to recent lines."),
      }};
  return schema;
}

ConversationName ConversationName::fromRecord(const Json& record) {
  return reading(record, [&] {
    // Braced initializers are evaluated left to right, so the title is read first and is the one
    // reported when both properties are missing.
    return ConversationName{json::requiredString(record, "title"),
                            json::requiredString(record, "summary")};
  });
}

Json ConversationName::toRecord() const {
  Json out = Json::object();
  out["title"] = title;
  out["summary"] = summary;
  return out;
}

// ---- tool arguments ----

const RecordSchema& ScheduleTool::Arguments::schema() {
  static const RecordSchema schema{
      "Arguments",
      std::nullopt,
      {SchemaProperty::text("range",
                            "today, tomorrow, yesterday, week, next week, last week, weekend, "
                            "month, a weekday like fri, or a date like oct 12")}};
  return schema;
}

ScheduleTool::Arguments ScheduleTool::Arguments::fromRecord(const Json& record) {
  // The range stays free text: it is not compared with the forms the schema suggests but goes to
  // the look-up as the model wrote it.
  return reading(record, [&] { return Arguments{json::requiredString(record, "range")}; });
}

Json ScheduleTool::Arguments::toRecord() const {
  Json out = Json::object();
  out["range"] = range;
  return out;
}

const RecordSchema& ItemsTool::Arguments::schema() {
  static const RecordSchema schema{
      "Arguments",
      std::nullopt,
      {
          SchemaProperty::enumeration("kind", std::nullopt, caseNames(kItemsKinds)),
          SchemaProperty::enumeration("status", std::nullopt, caseNames(kItemsStatuses)),
          SchemaProperty::text("tag", "Only things with this tag, without #. Empty for all."),
      }};
  return schema;
}

// All three properties must be present. The defaults in Arguments serve values built in code and
// do not stand in for a property the model left out.
ItemsTool::Arguments ItemsTool::Arguments::fromRecord(const Json& record) {
  return reading(record, [&] {
    Arguments out;
    out.kind = caseProperty(record, "kind", kItemsKinds, "Kind");
    out.status = caseProperty(record, "status", kItemsStatuses, "Status");
    out.tag = json::requiredString(record, "tag");
    return out;
  });
}

Json ItemsTool::Arguments::toRecord() const {
  Json out = Json::object();
  // Written as the case name, the same text that caseProperty matches, so a kind or status written
  // here can be read back.
  out["kind"] = caseName(kind);
  out["status"] = caseName(status);
  out["tag"] = tag;
  return out;
}

const RecordSchema& LinksTool::Arguments::schema() {
  static const RecordSchema schema{
      "Arguments",
      std::nullopt,
      {
          SchemaProperty::text("query",
                               "Words the link should be about, or empty for the latest links"),
          SchemaProperty::text("tag", "A tag without #, or empty"),
      }};
  return schema;
}

LinksTool::Arguments LinksTool::Arguments::fromRecord(const Json& record) {
  return reading(record, [&] {
    // Both texts are required. The model says "no filter" with an empty text, as the schema tells
    // it, not by leaving the property out.
    return Arguments{json::requiredString(record, "query"), json::requiredString(record, "tag")};
  });
}

Json LinksTool::Arguments::toRecord() const {
  Json out = Json::object();
  out["query"] = query;
  out["tag"] = tag;
  return out;
}

const RecordSchema& NotesTool::Arguments::schema() {
  static const RecordSchema schema{
      "Arguments",
      std::nullopt,
      {SchemaProperty::text("query",
                            "Words the note should contain, or empty for the latest notes")}};
  return schema;
}

NotesTool::Arguments NotesTool::Arguments::fromRecord(const Json& record) {
  return reading(record, [&] { return Arguments{json::requiredString(record, "query")}; });
}

Json NotesTool::Arguments::toRecord() const {
  Json out = Json::object();
  out["query"] = query;
  return out;
}

const RecordSchema& SearchTool::Arguments::schema() {
  static const RecordSchema schema{
      "Arguments",
      std::nullopt,
      {SchemaProperty::text("query", "One or two key words, like dentist or torvandel")}};
  return schema;
}

SearchTool::Arguments SearchTool::Arguments::fromRecord(const Json& record) {
  return reading(record, [&] { return Arguments{json::requiredString(record, "query")}; });
}

Json SearchTool::Arguments::toRecord() const {
  Json out = Json::object();
  out["query"] = query;
  return out;
}

const RecordSchema& AddTool::Arguments::schema() {
  static const RecordSchema schema{
      "Arguments",
      std::nullopt,
      {
          SchemaProperty::enumeration(
              "kind",
              "reminder: needs an alert at a time. todo: a small personal to-do. task: work. "
              "event: on the calendar. bookmark: a link. note: anything else.",
              caseNames(kAddKinds)),
          SchemaProperty::text(
              "text", "The item as the user said it, with any day and time, like: dentist fri 3pm"),
      }};
  return schema;
}

AddTool::Arguments AddTool::Arguments::fromRecord(const Json& record) {
  return reading(record, [&] {
    Arguments out;
    out.kind = caseProperty(record, "kind", kAddKinds, "Kind");
    out.text = json::requiredString(record, "text");
    return out;
  });
}

Json AddTool::Arguments::toRecord() const {
  Json out = Json::object();
  out["kind"] = caseName(kind);
  out["text"] = text;
  return out;
}

// ---- tool calls ----

std::string ScheduleTool::call(const Arguments& arguments) const {
  return onEngine(engine, [&] { return engine.toolSchedule(arguments.range); });
}

std::string ItemsTool::call(const Arguments& arguments) const {
  return onEngine(engine, [&] {
    return engine.toolItems(std::string(caseName(arguments.kind)),
                            std::string(caseName(arguments.status)), arguments.tag, std::nullopt);
  });
}

std::string LinksTool::call(const Arguments& arguments) const {
  return onEngine(engine, [&] { return engine.toolLinks(arguments.query, arguments.tag); });
}

std::string NotesTool::call(const Arguments& arguments) const {
  return onEngine(engine, [&] { return engine.toolNotes(arguments.query); });
}

std::string SearchTool::call(const Arguments& arguments) const {
  return onEngine(engine, [&] { return engine.toolSearch(arguments.query); });
}

std::string AddTool::call(const Arguments& arguments) const {
  return onEngine(engine, [&] {
    // The day and time are not split off here: "dentist fri 3pm" as a reminder goes to the engine
    // as "reminder" and the whole text.
    return engine.toolAdd(std::string(caseName(arguments.kind)), arguments.text);
  });
}

namespace model_tools {

std::vector<ModelTool> lookupTools(Engine& engine) {
  // The closures in the returned tools share the one engine given here.
  return {portTool(ScheduleTool{engine}), portTool(ItemsTool{engine}), portTool(LinksTool{engine}),
          portTool(NotesTool{engine}), portTool(SearchTool{engine})};
}

ModelTool addTool(Engine& engine) {
  // Kept apart from lookupTools, so that a caller can offer the look-ups without the tool that
  // saves.
  return portTool(AddTool{engine});
}

}  // namespace model_tools

}  // namespace pavisk
