// The Today overview's stored view preference.

#include "app/app_log.hpp"
#include "app/app_model.hpp"
#include "core/store/app_store.hpp"

namespace pavisk {

namespace {
constexpr const char* kShowOverdue = "showOverdue";
}  // namespace

bool AppModel::showOverdue() const {
  try {
    // Only a stored "false" collapses: anything else reads as the default.
    return store_->setting(kShowOverdue) != std::optional<std::string>("false");
  } catch (const std::exception& error) {
    AppLog::record("read showOverdue", AppLog::app(), error);
    return true;
  }
}

void AppModel::setShowOverdue(bool expanded) {
  writePreference(kShowOverdue, expanded ? "true" : "false", "save showOverdue");
}

}  // namespace pavisk
