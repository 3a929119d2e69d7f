#pragma once

#include <map>
#include <string>

#include "core/commands/command.hpp"
#include "core/engine/tapback_action.hpp"
#include "model/item_kind.hpp"

namespace pavisk {

// A named usage-analytics event with text properties.
struct UsageEvent {
  std::string name;
  std::map<std::string, std::string> properties;

  UsageEvent() = default;
  UsageEvent(std::string name, std::map<std::string, std::string> properties)
      : name(std::move(name)), properties(std::move(properties)) {}

  // "Item Created" with "kind" and "via".
  static UsageEvent itemCreated(ItemKind kind, std::string via);
  // "Command Used" with "command" (the case name) and "via".
  static UsageEvent command(const Command& command, std::string via);
  // "Tapback Used" with "action".
  static UsageEvent tapback(TapbackAction action);

  bool operator==(const UsageEvent&) const = default;
};

}  // namespace pavisk
