/*
 * Builds the usage events: each pairs a fixed event name with text properties, where the kind,
 * command or action goes in as its text and `via` as the caller gives it.
 */
#include "core/engine/usage_event.hpp"

namespace pavisk {

UsageEvent UsageEvent::itemCreated(ItemKind kind, std::string via) {
  return UsageEvent("Item Created",
                    {{"kind", std::string(rawValue(kind))}, {"via", std::move(via)}});
}

UsageEvent UsageEvent::command(const Command& command, std::string via) {
  return UsageEvent("Command Used",
                    {{"command", std::string(caseName(command))}, {"via", std::move(via)}});
}

UsageEvent UsageEvent::tapback(TapbackAction action) {
  return UsageEvent("Tapback Used", {{"action", std::string(caseName(action))}});
}

}  // namespace pavisk
