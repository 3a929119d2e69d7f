#pragma once

// The commands of the message grammar. The cases carry the values that the
// command parser fills in; the parser and its values arrive with the command
// subsystem. Usage events only need each case's name.

#include <string_view>
#include <variant>

namespace pavisk {

namespace command {
struct List {};
struct Links {};
struct Find {};
struct Done {};
struct Snooze {};
struct Move {};
struct Edit {};
struct Delete {};
struct Confirm {};
struct Reclassify {};
struct Dash {};
struct Digest {};
struct Quiet {};
struct Replies {};
struct Alerts {};
struct Undo {};
struct DigestNow {};
struct More {};
struct Status {};
struct Help {};
}  // namespace command

using Command = std::variant<command::List, command::Links, command::Find, command::Done,
                             command::Snooze, command::Move, command::Edit, command::Delete,
                             command::Confirm, command::Reclassify, command::Dash, command::Digest,
                             command::Quiet, command::Replies, command::Alerts, command::Undo,
                             command::DigestNow, command::More, command::Status, command::Help>;

// The name of the command's case, exactly as declared: "list", "digestNow", ...
std::string_view caseName(const Command& command);

}  // namespace pavisk
