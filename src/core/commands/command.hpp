#pragma once

// The commands of the message grammar, as `CommandParser::parse` reads them
// (core/commands/command_parser.hpp). Plain values: two commands are equal
// when their case and their values are equal. List numbers are kept as typed;
// what they point at is the engine's business.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "model/alert_mode.hpp"
#include "model/item_kind.hpp"

namespace pavisk {

// Which entries a list command shows.
namespace list_filter {
// "cal fri": the day phrase as typed, lower-cased.
struct Day {
  std::string phrase;
  bool operator==(const Day&) const = default;
};
// "#groceries": the tag without its "#", lower-cased.
struct Tag {
  std::string tag;
  bool operator==(const Tag&) const = default;
};
struct Today {
  bool operator==(const Today&) const = default;
};
struct Week {
  bool operator==(const Week&) const = default;
};
struct Todos {
  bool operator==(const Todos&) const = default;
};
struct Tasks {
  bool operator==(const Tasks&) const = default;
};
struct Overdue {
  bool operator==(const Overdue&) const = default;
};
}  // namespace list_filter

using ListFilter =
    std::variant<list_filter::Day, list_filter::Tag, list_filter::Today, list_filter::Week,
                 list_filter::Todos, list_filter::Tasks, list_filter::Overdue>;

// The dashboard page that "dash" opens; the raw value names the page.
enum class DashView { today, reminders, cal, links };

// "today", "reminders", "cal", "links".
std::string_view rawValue(DashView view);
// The view whose raw value equals the text exactly; absent otherwise.
std::optional<DashView> dashViewFromRawValue(std::string_view raw);

namespace command {
// Show a numbered list.
struct List {
  ListFilter filter;
  bool operator==(const List&) const = default;
};
// Show the saved links, optionally only those with one tag (may be empty).
struct Links {
  std::optional<std::string> tag;
  bool operator==(const Links&) const = default;
};
// Search the saved entries; the text keeps the user's case.
struct Find {
  std::string text;
  bool operator==(const Find&) const = default;
};
// Mark an entry done; without a number, the entry the message implies.
struct Done {
  std::optional<int64_t> number;
  bool operator==(const Done&) const = default;
};
// Move an entry's due time by a duration or to a date phrase (lower-cased,
// not checked here).
struct Snooze {
  std::optional<int64_t> number;
  std::string when;
  bool operator==(const Snooze&) const = default;
};
// Give a numbered entry a new date (the phrase lower-cased, not checked here).
struct Move {
  int64_t number = 0;
  std::string when;
  bool operator==(const Move&) const = default;
};
// Retitle a numbered entry; the text keeps the user's case.
struct Edit {
  int64_t number = 0;
  std::string text;
  bool operator==(const Edit&) const = default;
};
// Delete a numbered entry (the engine asks first).
struct Delete {
  int64_t number = 0;
  bool operator==(const Delete&) const = default;
};
// A yes or no answer.
struct Confirm {
  bool yes = false;
  bool operator==(const Confirm&) const = default;
};
// The last capture is of another kind.
struct Reclassify {
  ItemKind kind = ItemKind::reminder;
  bool operator==(const Reclassify&) const = default;
};
// Open the web dashboard at a page, optionally filtered by a tag.
struct Dash {
  DashView view = DashView::today;
  std::optional<std::string> tag;
  bool operator==(const Dash&) const = default;
};
// Set the daily digest time as typed; absent turns the digest off.
struct Digest {
  std::optional<std::string> time;
  bool operator==(const Digest&) const = default;
};
// Set quiet hours as typed; absent turns them off.
struct Quiet {
  std::optional<std::string> range;
  bool operator==(const Quiet&) const = default;
};
// Turn capture replies on or off.
struct Replies {
  bool on = false;
  bool operator==(const Replies&) const = default;
};
// Set the alert mode.
struct Alerts {
  AlertMode mode = AlertMode::unalarmed;
  bool operator==(const Alerts&) const = default;
};
struct Undo {
  bool operator==(const Undo&) const = default;
};
struct DigestNow {
  bool operator==(const DigestNow&) const = default;
};
struct More {
  bool operator==(const More&) const = default;
};
struct Status {
  bool operator==(const Status&) const = default;
};
struct Help {
  bool operator==(const Help&) const = default;
};
}  // namespace command

using Command = std::variant<command::List, command::Links, command::Find, command::Done,
                             command::Snooze, command::Move, command::Edit, command::Delete,
                             command::Confirm, command::Reclassify, command::Dash, command::Digest,
                             command::Quiet, command::Replies, command::Alerts, command::Undo,
                             command::DigestNow, command::More, command::Status, command::Help>;

// The name of the command's case, exactly as declared: "list", "digestNow", ...
std::string_view caseName(const Command& command);

}  // namespace pavisk
