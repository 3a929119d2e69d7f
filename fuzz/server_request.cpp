// The dashboard front's request handling on any request: the target split
// into path and query, the Host and token rules, the static files with their
// guard, and the JSON API's router, decoders and routes behind it (over an
// in-memory app database and item store).
//
// The input is a request written as on the wire: "METHOD TARGET" on the
// first line, header lines ("Name: value") up to an empty line, then the
// body.
//
// Invariants: the path is the target up to its "?" (or "#") and holds
// neither; a request the rules refuse gets 401 and never reaches the API; a
// static answer is one of the web folder's files, the placeholder page or an
// empty 404, never the file beside the folder; every answer's reason phrase
// goes with its status, and every API answer with the JSON type is JSON (an
// empty body only for 500).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_image_interpreter.hpp"
#include "core/engine/engine.hpp"
#include "core/server/dashboard_api.hpp"
#include "core/server/http_message.hpp"
#include "core/server/local_server.hpp"
#include "core/store/app_store.hpp"
#include "support/clock.hpp"
#include "support/json.hpp"
#include "fakes/fake_item_store.hpp"
#include "fakes/fake_link_metadata_fetching.hpp"
#include "fakes/fake_link_summarizing.hpp"
#include "fakes/manual_clock.hpp"
#include "fuzz_support.hpp"
#include "support/idle_dashboard_hooks.hpp"

using namespace pavisk;
using pavisk::fuzz::require;

namespace {

constexpr std::string_view kToken = "fuzz-token-0123456789abcdefghijk";
constexpr std::string_view kIndex = "<html>index</html>";
constexpr std::string_view kScript = "console.log('app')";
constexpr std::string_view kSecret = "the file beside the web folder";

void write(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Everything the API needs, made once per run.
struct World {
  World() {
    fuzz::quietLogs();
    root = std::filesystem::temp_directory_path() /
           ("pavisk-fuzz-server-" + std::to_string(::getpid()));
    write(root / "web" / "index.html", kIndex);
    write(root / "web" / "assets" / "app.js", kScript);
    write(root / "secret.txt", kSecret);
    items.calendar = calendar;
    items.clock = &clock;
    PavItem item;
    item.id = "item-1";
    item.kind = ItemKind::reminder;
    item.title = "Call the bank #money";
    item.listName = "Reminders";
    item.due = clock.now();
    items.put(item);
    engine = std::make_unique<Engine>(*store, items, classifier, &links, &summarizer, nullptr,
                                      images, nullptr, EngineOptions{}, ConversationChannel::app,
                                      clock, calendar);
    const DashboardAPI::Hooks hooks = testing::idleDashboardHooks();
    DashboardAPI api(*store, items, *engine, hooks, clock, root / "health.json", calendar);
    server = std::make_unique<LocalServer>(
        [this, api](const std::string& method, const std::string& path,
                    const std::map<std::string, std::string>& query, const std::string& body) {
          ++apiCalls;
          return api.handle(method, path, query, body);
        },
        root / "web", std::string(kToken));
  }

  std::filesystem::path root;
  Calendar calendar = Calendar::utc();
  testing::ManualClock clock{Date::fromSecondsSince1970(1773147600.0)};
  std::unique_ptr<AppStore> store = AppStore::inMemory(clock);
  testing::FakeItemStore items;
  RuleClassifier classifier{calendar};
  testing::FakeLinkMetadataFetching links;
  testing::FakeLinkSummarizing summarizer;
  RuleImageInterpreter images{calendar};
  std::unique_ptr<Engine> engine;
  std::unique_ptr<LocalServer> server;
  int apiCalls = 0;
};

std::string_view nextLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  if (line.ends_with('\r'))
    line.remove_suffix(1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  std::string_view rest(reinterpret_cast<const char*>(data), size);

  HttpRequest request;
  const std::string_view first = nextLine(rest);
  const std::size_t blank = first.find(' ');
  request.method = std::string(first.substr(0, blank));
  const std::string target =
      blank == std::string_view::npos ? std::string("/") : std::string(first.substr(blank + 1));
  splitTarget(target, request.path, request.query);
  require(target.starts_with(request.path), "the path is the target's beginning");
  require(request.path.find_first_of("?#") == std::string::npos, "the path holds no ? or #");

  while (!rest.empty()) {
    const std::string_view line = nextLine(rest);
    if (line.empty())
      break;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
      continue;
    std::string_view value = line.substr(colon + 1);
    while (value.starts_with(' '))
      value.remove_prefix(1);
    request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  request.body = std::string(rest);

  const int callsBefore = world.apiCalls;
  // API work that waits answers from the server's pool: wait for it.
  std::promise<HttpAnswer> answered;
  world.server->respond(request, [&answered](HttpAnswer a) { answered.set_value(std::move(a)); });
  const HttpAnswer answer = answered.get_future().get();
  const HttpResponse& response = answer.response;
  const bool api = request.path.starts_with("/api/");
  const bool allowed = world.server->authorized(request);

  if (request.path == "/api/live") {
    require(allowed == static_cast<bool>(answer.upgrade),
            "only an authorised live request upgrades");
    require(world.apiCalls == callsBefore, "the live socket is not the API");
    return 0;
  }
  require(!answer.upgrade, "only /api/live upgrades");
  if (api && !allowed) {
    require(response.status == 401, "a refused API request answers 401");
    require(world.apiCalls == callsBefore, "a refused request never reaches the API");
    return 0;
  }
  require(response.reason == LocalServer::status(response.status),
          "the reason phrase goes with the status");
  if (!api) {
    require(world.apiCalls == callsBefore, "static paths never reach the API");
    require(response.body.find(kSecret) == std::string::npos, "nothing outside the web folder");
    if (response.status == 200)
      require(response.body == kIndex || response.body == kScript,
              "a static answer is a file of the web folder");
    else
      require(response.status == 404 && response.body.empty(), "a refused file is an empty 404");
    return 0;
  }
  require(world.apiCalls == callsBefore + 1, "an authorised API request reaches the API once");
  const int status = response.status;
  require(status == 200 || status == 201 || status == 400 || status == 404 || status == 422 ||
              status == 500,
          "the API answers one of its statuses");
  const std::string* type = nullptr;
  for (const auto& [name, value] : response.headers) {
    if (name == "Content-Type")
      type = &value;
  }
  require(type != nullptr, "an API answer has its type");
  if (*type == "application/json; charset=utf-8") {
    if (response.body.empty()) {
      require(status == 500 || status == 400, "only a failed envelope is empty");
    } else {
      try {
        (void)parseJson(response.body);
      } catch (...) {
        require(false, "an API answer with the JSON type is JSON");
      }
    }
  }
  return 0;
}
