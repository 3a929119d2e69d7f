#pragma once

// What the language model fills and what it may call while it answers a
// question about the saved entries.
//
// The model never writes free text where the program needs data: an answer is
// a ModelAnswer and a conversation's name a ConversationName, each read from
// a record checked against its schema. While it composes an answer the model
// may look entries up, or save a new one, through six tools. Each tool is a
// thin adapter: it reads the arguments the model generated and runs one
// look-up of the engine, handing that look-up's text back to the model
// unchanged. The overview look-up has no tool.
//
// A tool call runs inside the question that made it, on the engine's queue
// (the model calls tools on the requesting thread, and the question runs as
// an entry of that queue), so it is a plain call into the engine; called from
// any other thread it becomes an entry of its own on the queue. Arguments
// that do not read (a missing property, a wrong type, a value outside an
// enumeration) never reach the engine: the tool answers with an error text.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/record_schema.hpp"
#include "ports/language_model.hpp"

namespace pavisk {

class Engine;

// Generated content that cannot be read into a record. what() is the
// description: for an enumeration text that matches no case, "Unexpected
// value \"done\" for Status".
class ModelDecodingFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The answer to an entries question.
struct ModelAnswer {
  std::string reply;
  std::vector<int> items;  // catalog numbers, as the model gave them
  bool needsClarification = false;

  static const RecordSchema& schema();
  // Reads the properties in schema order; throws ModelDecodingFailure at the
  // first one that is missing or not of its type.
  static ModelAnswer fromRecord(const Json& record);
  // The properties in schema order.
  Json toRecord() const;

  bool operator==(const ModelAnswer&) const = default;
};

// The name of a dashboard conversation.
struct ConversationName {
  std::string title;
  std::string summary;

  static const RecordSchema& schema();
  static ConversationName fromRecord(const Json& record);
  Json toRecord() const;

  bool operator==(const ConversationName&) const = default;
};

// Calendar events, reminders due, overdue and completed ones for a range.
struct ScheduleTool {
  static constexpr std::string_view name = "getSchedule";
  static constexpr std::string_view description =
      "Calendar events, reminders due, overdue items and what was completed, for a day or range.";

  struct Arguments {
    std::string range;

    static const RecordSchema& schema();
    static Arguments fromRecord(const Json& record);
    Json toRecord() const;
    bool operator==(const Arguments&) const = default;
  };

  Engine& engine;
  std::string call(const Arguments& arguments) const;
};

// Reminders, todos and tasks by kind, status and tag.
struct ItemsTool {
  static constexpr std::string_view name = "getItems";
  static constexpr std::string_view description =
      "Reminders, todos and tasks by status: open (not done), overdue, completed (last 30 days) "
      "or all.";

  enum class Kind { all, reminders, todos, tasks };
  enum class Status { open, overdue, completed, all };

  struct Arguments {
    Kind kind = Kind::all;
    Status status = Status::open;
    std::string tag;

    static const RecordSchema& schema();
    static Arguments fromRecord(const Json& record);
    Json toRecord() const;
    bool operator==(const Arguments&) const = default;
  };

  Engine& engine;
  std::string call(const Arguments& arguments) const;
};

// Saved links, newest first.
struct LinksTool {
  static constexpr std::string_view name = "getLinks";
  static constexpr std::string_view description =
      "Saved links with their site, summary and tags, newest first.";

  struct Arguments {
    std::string query;
    std::string tag;

    static const RecordSchema& schema();
    static Arguments fromRecord(const Json& record);
    Json toRecord() const;
    bool operator==(const Arguments&) const = default;
  };

  Engine& engine;
  std::string call(const Arguments& arguments) const;
};

// Saved notes, newest first.
struct NotesTool {
  static constexpr std::string_view name = "getNotes";
  static constexpr std::string_view description = "Saved notes with their text, newest first.";

  struct Arguments {
    std::string query;

    static const RecordSchema& schema();
    static Arguments fromRecord(const Json& record);
    Json toRecord() const;
    bool operator==(const Arguments&) const = default;
  };

  Engine& engine;
  std::string call(const Arguments& arguments) const;
};

// A word or name across everything the user keeps.
struct SearchTool {
  static constexpr std::string_view name = "search";
  static constexpr std::string_view description =
      "Finds a word or name across reminders, todos, tasks, events, links and notes, done or not.";

  struct Arguments {
    std::string query;

    static const RecordSchema& schema();
    static Arguments fromRecord(const Json& record);
    Json toRecord() const;
    bool operator==(const Arguments&) const = default;
  };

  Engine& engine;
  std::string call(const Arguments& arguments) const;
};

// Saves something new the user asked for in the question.
struct AddTool {
  static constexpr std::string_view name = "addItem";
  static constexpr std::string_view description =
      "Saves something new the user asked to add: a reminder, todo, task, calendar event, link or "
      "note.";

  enum class Kind { reminder, todo, task, event, bookmark, note };

  struct Arguments {
    Kind kind = Kind::note;
    std::string text;

    static const RecordSchema& schema();
    static Arguments fromRecord(const Json& record);
    Json toRecord() const;
    bool operator==(const Arguments&) const = default;
  };

  Engine& engine;
  std::string call(const Arguments& arguments) const;
};

// The case names, as the schemas and the engine's look-ups spell them.
std::string_view caseName(ItemsTool::Kind kind);
std::string_view caseName(ItemsTool::Status status);
std::string_view caseName(AddTool::Kind kind);

namespace model_tools {

// The tools as the language-model port takes them: name, description,
// argument schema, and a call that reads the arguments and runs the tool.
// The call never throws: arguments that do not read, and anything the engine
// throws, come back as "Error: " and the description, and nothing is run.

// The five look-up tools, in the order the model is offered them.
std::vector<ModelTool> lookupTools(Engine& engine);
// The tool that saves a new entry.
ModelTool addTool(Engine& engine);

}  // namespace model_tools

}  // namespace pavisk
