// The route look-up: runs the deterministic look-up a routed question names,
// the same look-up a model's tool call runs, so a question the router
// understands is looked up once, before any model is asked.

#include <exception>
#include <string>

#include "core/ask/entry_lookups.hpp"
#include "core/ask/question_router.hpp"

namespace pavisk {

std::string EntryLookups::lookup(const AskRoute& route) {
  try {
    const std::string& target = route.target;
    if (target == ask_target::items)
      return toolItems(route.kind.value_or("all"), route.status.value_or("open"), route.tag,
                       route.range);
    if (target == ask_target::links)
      return toolLinks(route.query, route.tag);
    if (target == ask_target::notes)
      return toolNotes(route.query);
    if (target == ask_target::search && route.name)
      return toolNamedSearch(route.query.value_or(""), *route.name);
    if (target == ask_target::search)
      return toolSearch(route.query.value_or(""));
    if (target == ask_target::overview)
      return toolOverview();
    if (target == ask_target::schedule)
      return toolSchedule(route.range.value_or("today"));
    // Only a hand-made route can name another target.
    return "Error: There is no look-up named \"" + target + "\".";
  } catch (const std::exception& error) {
    return std::string("Error: ") + error.what();
  }
}

}  // namespace pavisk
