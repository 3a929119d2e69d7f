#pragma once

// The records question answering passes around: catalogued entries, routes,
// rendered rows and the dashboard's conversation records.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/engine_ref.hpp"
#include "support/date.hpp"

namespace pavisk {

// One catalogued entry an answer can cite; its catalog number is its 1-based
// position in the engine's catalog of the current answer.
struct Found {
  enum class Kind { event, reminder, todo, task, link, note };
  enum class Status { open, overdue, done };

  EngineRef ref;
  Kind kind = Kind::reminder;
  std::string title;
  std::optional<Status> status;
  std::optional<Date> day;
  std::optional<std::string> time;
  std::optional<std::string> list;
  std::optional<std::string> place;
  std::vector<std::string> tags;
  std::optional<std::string> extra;
  std::optional<std::string> about;
  std::optional<Date> saved;
  std::optional<Date> lastModified;
  bool scheduled = false;
  // The start of the occurrence found, for one of a repeating event: a
  // number in a later command stands for that occurrence.
  std::optional<Date> occurrence;
};

// The look-up a question was routed to.
struct AskRoute {
  std::string target;  // schedule, items, links, notes, search, overview
  std::optional<std::string> kind;
  std::optional<std::string> status;
  std::optional<std::string> range;
  std::optional<std::string> query;
  std::optional<std::string> tag;
  // A when-question's name for a saved entry (EntryName::text): the search
  // lists only the entries whose titles it lists (EntryName::answeredBy).
  std::optional<std::string> name;
  bool operator==(const AskRoute&) const = default;
};

// Who answers a dashboard question; written as "auto", "quenbo" or "quenai".
enum class AskAgent { automatic, quenbo, quenai };

// One source consulted for an answer.
struct AskLookup {
  std::string label;
  std::optional<std::int64_t> count;
  bool operator==(const AskLookup&) const = default;
};

// One row of a rendered answer.
struct AskRow {
  int n = 0;
  Found found;
  std::optional<std::string> group;
  std::vector<std::string> details;
};

// What the last rendered answer showed.
struct AskShown {
  std::string lead;
  std::vector<AskRow> rows;
  int more = 0;
};

// One earlier exchange of a question or assistant conversation.
struct AskTurn {
  std::string question;
  std::string answer;
  bool operator==(const AskTurn&) const = default;
};

// What an answerer returns for an entries question.
struct AskAnswer {
  std::string reply;
  std::vector<int> items;
  bool clarifying = false;
  bool operator==(const AskAnswer&) const = default;
};

// The name of one dashboard conversation.
struct ChatName {
  std::string title;
  std::optional<std::string> summary;
  bool operator==(const ChatName&) const = default;
};

// An earlier exchange of a dashboard conversation.
struct ChatTurn {
  std::string question;
  std::string answer;
  AskAgent agent = AskAgent::automatic;
  bool operator==(const ChatTurn&) const = default;
};

// The answer to a dashboard question.
struct ChatAnswer {
  AskAgent agent = AskAgent::automatic;
  std::string text;
  std::vector<AskRow> rows;
  int more = 0;
  std::vector<AskLookup> lookups;
  std::optional<std::string> note;
};

}  // namespace pavisk
