/*
 * Hands out the application's loggers and passes its failure records on to CoreLog. The four
 * accessors share one lookup, whose first call builds all four loggers together, so the references
 * it returns stay valid until static destruction.
 */
#include "app/app_log.hpp"

#include <string>

namespace pavisk::AppLog {
namespace {

const Logger& logger(const char* category) {
  // One logger per category, made once (thread-safe static initialisation).
  static const Logger app(std::string(kBundleIdentifier), "app");
  static const Logger sync(std::string(kBundleIdentifier), "sync");
  static const Logger server(std::string(kBundleIdentifier), "server");
  static const Logger listener(std::string(kBundleIdentifier), "listener");
  const std::string_view name = category;
  if (name == "sync")
    return sync;
  if (name == "server")
    return server;
  if (name == "listener")
    return listener;
  // "app" has no comparison of its own: it lands here along with any category that matches none of
  // the three above, so a misspelt name logs under "app" rather than failing.
  return app;
}

}  // namespace

const Logger& app() {
  return logger("app");
}
const Logger& sync() {
  return logger("sync");
}
const Logger& server() {
  return logger("server");
}
const Logger& listener() {
  return logger("listener");
}

void record(std::string_view operation, const Logger& category, std::string_view error) {
  CoreLog::record(operation, category, error);
}

void record(std::string_view operation, const Logger& category, const std::exception& error) {
  CoreLog::record(operation, category, error);
}

void record(std::string_view operation, const Logger& category, const std::exception_ptr& error) {
  CoreLog::record(operation, category, error);
}

}  // namespace pavisk::AppLog
