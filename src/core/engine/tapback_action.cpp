/*
 * Gives each tapback action a fixed text name through a table built at compile time;
 * UsageEvent::tapback() puts that name in its event, so a new enumerator needs a row here.
 */
#include "core/engine/tapback_action.hpp"

#include "support/name_table.hpp"

namespace pavisk {

namespace {

constexpr auto kActions = nameTable<TapbackAction>({{TapbackAction::undoCapture, "undoCapture"},
                                                    {TapbackAction::undoMerge, "undoMerge"},
                                                    {TapbackAction::important, "important"}});

}  // namespace

std::string_view caseName(TapbackAction action) {
  return kActions.name(action);
}

}  // namespace pavisk
