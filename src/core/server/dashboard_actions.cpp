// Undo by id, the dashboard's command line, the activity list, the outbox
// and the pictures entries were captured from.

#include <algorithm>

#include "core/server/dashboard_internal.hpp"
#include "core/store/app_store.hpp"
#include "ports/image_scaling.hpp"

namespace pavisk {

namespace {

// The longer side of a served picture, in pixels.
constexpr int kSourceImagePixels = 1600;

}  // namespace

// Blocks until the engine has taken its turn. The engine's reply text goes out with status 200
// whatever it says; only an exception makes handle() answer with an error status.
DashboardAPI::Response DashboardAPI::undo(std::int64_t id) const {
  const EngineReply reply = onEngine([&] { return engine_->undoDashboard(id); });
  return json(toJson(APIReply{reply.text}));
}

DashboardAPI::Response DashboardAPI::command(const std::string& body) const {
  const auto request = decodeBody<APICommand>(body);
  const EngineReply reply =
      onEngine([&] { return engine_->handle(request.text, std::nullopt, std::nullopt, true); });
  return json(toJson(APIReply{reply.text}));
}

DashboardAPI::Response DashboardAPI::activity(const Query& query) const {
  // A missing limit gives 20 rows, limit=0 gives 1 and limit=500 gives 100. The upper bound also
  // keeps the narrowing to int below from losing anything.
  const std::int64_t limit =
      std::clamp<std::int64_t>(dashboard::queryNumber(query, "limit").value_or(20), 1, 100);
  std::vector<APIActivity> rows;
  for (const Activity& row : store_->recentActivity(static_cast<int>(limit)))
    rows.emplace_back(row);
  return json(toJson(rows));
}

DashboardAPI::Response DashboardAPI::outbox() const {
  // The hook is optional: without one the answer is a default-constructed outbox, not an error.
  return json(toJson(hooks_.outbox ? hooks_.outbox() : APIOutbox{}));
}

DashboardAPI::Response DashboardAPI::sourceImage(const std::string& key) const {
  const auto path = store_->sourceImagePath(key);
  std::optional<std::string> jpeg;
  // An unknown key, no scaler and a picture that yields no JPEG all leave `jpeg` empty, so the
  // client sees the same 404 for each.
  if (path && images_ != nullptr)
    jpeg = images_->jpeg(*path, kSourceImagePixels);
  if (!jpeg)
    return dashboard::errorAnswer(404, "Image not found.");
  Response response;
  response.body = std::move(*jpeg);
  response.contentType = "image/jpeg";
  // Replaces the default "no-store": the browser may keep the picture for a day (86400 seconds),
  // while "private" keeps it out of shared caches.
  response.cacheControl = "private, max-age=86400";
  return response;
}

}  // namespace pavisk
