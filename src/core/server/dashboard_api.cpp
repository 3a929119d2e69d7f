#include "core/server/dashboard_api.hpp"

#include <utility>

namespace pavisk {

DashboardAPI::DashboardAPI(AppStore& store, ItemStore& items, Engine& engine, Hooks hooks,
                           const Clock& clock, std::filesystem::path healthFile, Calendar calendar)
    : store_(&store),
      items_(&items),
      engine_(&engine),
      hooks_(std::move(hooks)),
      clock_(&clock),
      healthFile_(std::move(healthFile)),
      calendar_(std::move(calendar)) {}

DashboardAPI::Response DashboardAPI::handle(const std::string&, const std::string&,
                                            const std::map<std::string, std::string>&,
                                            const std::string&) const {
  return {404, R"({"error":"Not found"})"};
}

}  // namespace pavisk
