// The look-ups' construction and the catalog's state between questions; the
// look-ups themselves are defined in the files entry_lookups.hpp lists.

#include "core/ask/entry_lookups.hpp"

namespace pavisk {

EntryLookups::EntryLookups(AppStore& store, ItemStore& items, const EngineOptions& options,
                           Clock& clock, const Calendar& calendar)
    : store_(store), items_(items), options_(options), clock_(clock), calendar_(calendar) {}

void EntryLookups::clear() {
  askFound_.clear();
  askFoundIndex_.clear();
  askLookups_.clear();
  askRefusal_.reset();
}

}  // namespace pavisk
