// The dashboard server: its start-up, server.json, and opening a page.

#include <future>
#include <system_error>

#include "app/analytics.hpp"
#include "app/app_log.hpp"
#include "app/app_model.hpp"
#include "app/module_loader.hpp"
#include "core/capture/capture_classifier.hpp"
#include "core/health/health_import.hpp"
#include "core/messages/message_pipeline.hpp"
#include "core/server/local_server.hpp"
#include "platform/calendar/atomic_file.hpp"
#include "platform/messages/message_sender.hpp"
#include "support/cloexec_files.hpp"
#include "support/json.hpp"

namespace pavisk {

namespace {

// Starts the local dashboard server, tells outside tools how to reach it, and opens its pages in a
// browser. An adapter gives the server the interface the model works with. On start-up the model
// fills a set of hooks with which the server asks for live state; those that read the model hop
// onto the main loop, because the model's state belongs there. The model takes over the server
// only after it has started, so a set server_ means there is a port and an address to give out.
class LocalDashboard final : public DashboardServer {
 public:
  LocalDashboard(DashboardParts parts, std::unique_ptr<ImageScaling> images,
                 LocalServerOptions options)
      : images_(std::move(images)),
        server_(DashboardAPI(parts.store, parts.items, parts.engine, std::move(parts.hooks),
                             parts.clock, parts.healthFile, parts.calendar, images_.get()),
                parts.webRoot, parts.token, options) {}
  int start(int preferredPort) override {
    return server_.start(static_cast<std::uint16_t>(preferredPort));
  }
  std::string url(const std::string& view, const std::optional<std::string>& tag) const override {
    return server_.url(view, tag);
  }
  std::string token() const override { return server_.token(); }
  void broadcast(std::optional<LiveScope> scope) override { server_.hub().broadcast(scope); }

 private:
  // Declared before server_, which receives a bare pointer to it: members are built in this order
  // and destroyed in reverse, so the scaler outlives the server.
  std::unique_ptr<ImageScaling> images_;
  LocalServer server_;
};

}  // namespace

// Uses the default options and passes the rest on to the overload below.
std::unique_ptr<DashboardServer> makeLocalDashboard(DashboardParts parts) {
  return makeLocalDashboard(std::move(parts), LocalServerOptions{});
}

std::unique_ptr<DashboardServer> makeLocalDashboard(DashboardParts parts,
                                                    const LocalServerOptions& options) {
  // The pictures are scaled by the vision module, loaded for the first one.
  return std::make_unique<LocalDashboard>(std::move(parts), moduleImageScaler(moduleFolder()),
                                          options);
}

// Mode 0600 lets only the file's owner read the token. The atomic write keeps a reader from
// finding half a file.
void writeServerInfo(const std::filesystem::path& folder, int port, const std::string& token) {
  Json info = Json::object();
  info["port"] = port;
  info["token"] = token;
  calendar_detail::writeFileAtomically(folder / "server.json", info.dump(), 0600);
}

// The error code keeps a missing or unreadable path from throwing; it just counts as not found.
std::optional<std::filesystem::path> AppModel::healthShortcut() const {
  for (const auto& candidate : {env_.dataFolder / "Quenbo Health.shortcut"}) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error))
      return candidate;
  }
  return std::nullopt;
}

// Each way of failing leaves server_ unset and puts the reason in lastReply. A failure to write
// server.json comes later and doesn't stop the server.
void AppModel::startServer() {
  if (!env_.makeDashboard) {
    AppLog::record("start dashboard server", AppLog::server(),
                   "this build has no dashboard server");
    lastReply = "Couldn't start the dashboard server: this build has no dashboard server";
    return;
  }
  // The hooks end up inside the server, which the model owns. A shared pointer in them would close
  // a circle and keep the model alive for good. The loop and the item store are captured as bare
  // pointers, so both must outlive the server.
  std::weak_ptr<AppModel> weak = weak_from_this();
  MainLoop* loop = &loop_;
  EventKitStore* items = items_.get();
  DashboardHooks hooks;
  // The last argument of loop->call is the answer used when the loop can't run the task; here that
  // is an empty list, the same as for a model that is gone.
  hooks.sources = [weak, loop]() -> std::vector<APISource> {
    return loop->call<std::vector<APISource>>(
        [weak]() -> std::vector<APISource> {
          auto model = weak.lock();
          if (!model)
            return {};
          std::vector<APISource> result;
          const SourceConfig& config = model->sourceConfig;
          for (const auto& source : model->items_->allSources()) {
            result.push_back({source.id, source.title, source.isReminders,
                              config.isWatched(source.id, source.title, source.isReminders,
                                               source.watchedByDefault),
                              source.color});
          }
          return result;
        },
        {});
  };
  // Asks the item store directly, without the hop onto the main loop, as it reads nothing from the
  // model.
  hooks.completed = [items](Date since) { return items->completedReminders(since, 200); };
  // The hook shares ownership of the language model, so it can be asked without going through
  // AppModel. With no model set the answer is false.
  std::shared_ptr<LanguageModel> languageModel = env_.model;
  hooks.intelligence = [languageModel] {
    return languageModel && languageModel->availability().available;
  };
  hooks.healthShortcut = [weak, loop]() -> std::optional<std::filesystem::path> {
    return loop->call<std::optional<std::filesystem::path>>(
        [weak]() -> std::optional<std::filesystem::path> {
          auto model = weak.lock();
          return model ? model->healthShortcut() : std::nullopt;
        },
        std::nullopt);
  };
  // Errors cross the loop as text: the task returns an empty string for success or the problem in
  // words. The exception is thrown only back on the caller's side, so none escapes into the main
  // loop.
  hooks.sendHealthShortcut = [weak, loop](const std::filesystem::path& file) {
    const std::string problem = loop->call<std::string>(
        [weak, file]() -> std::string {
          auto model = weak.lock();
          if (!model)
            return "Quenbo is shutting down.";
          // The chat may be unknown or known but empty; both mean there is nowhere to send the
          // file.
          if (!model->selfChatGUID.get() || model->selfChatGUID.get()->empty())
            return model->noSelfChatText();
          try {
            auto sender = model->env_.makeSender(*model->selfChatGUID.get());
            // Only a MessageSender can carry files, so another kind of sender from makeSender ends
            // here with a message.
            auto* files = dynamic_cast<MessageSender*>(sender.get());
            if (!files)
              return "files can only go to a chat";
            // A copy where the Messages side may read it; an older copy of
            // the same name is replaced.
            const auto folder = model->env_.chatDB.parent_path() / "Attachments" / "Quenbo";
            std::filesystem::create_directories(folder);
            const auto staged = folder / file.filename();
            std::error_code ignored;
            // The outcome is not looked at, since on the first send there is no older copy to
            // remove.
            std::filesystem::remove(staged, ignored);
            copyFile(file, staged);
            files->sendFile(staged);
          } catch (const std::exception& error) {
            return error.what();
          }
          return {};
        },
        std::string("Quenbo is shutting down."));
    if (!problem.empty())
      throw std::runtime_error(problem);
  };

  hooks.outbox = [weak, loop]() -> APIOutbox {
    // Asked of the pipeline itself (not of the last pass of the alert
    // loop), off the main loop, then taken in there.
    const auto pipeline = loop->call<std::shared_ptr<MessagePipeline>>(
        [weak]() -> std::shared_ptr<MessagePipeline> {
          auto model = weak.lock();
          return model ? model->pipeline_ : nullptr;
        },
        nullptr);
    std::optional<ReplyOutbox::Status> status;
    if (pipeline)
      status = pipeline->outboxStatus().get();
    return loop->call<APIOutbox>(
        [weak, status]() -> APIOutbox {
          auto model = weak.lock();
          if (!model)
            return {};
          // Without a pipeline there is no fresh status, and the values the model already holds
          // are reported.
          if (status)
            model->applyOutboxStatus(*status);
          APIOutbox outbox;
          outbox.queued = model->outboxQueued.get();
          outbox.error = model->sendError.get();
          outbox.pause = model->replyPauseText();
          // The end of the pause is sent only along with its text, so an old time is never shown
          // without a pause.
          if (outbox.pause)
            outbox.pausedUntil = model->repliesPausedUntil.get();
          return outbox;
        },
        {});
  };

  // The values are matched to the fields of DashboardParts by position, so the order must follow
  // that type. A new token is made on each start.
  DashboardParts parts{*store_,          *items_,      *appEngine_,
                       std::move(hooks), *env_.clock,  env_.calendar,
                       healthFile(),     env_.webRoot, LocalServer::makeToken()};
  std::unique_ptr<DashboardServer> server;
  int port = 0;
  try {
    server = env_.makeDashboard(std::move(parts));
    // The bare pointer is good for the whole start, because server stays in this function until
    // await returns. If start throws, the local owner destroys the server.
    auto* raw = server.get();
    const int preferred = env_.dashboardPort.value_or(kPreferredPort);
    port = await(std::async(std::launch::async, [raw, preferred] { return raw->start(preferred); }));
  } catch (const std::exception& error) {
    AppLog::record("start dashboard server", AppLog::server(), error);
    lastReply = std::string("Couldn't start the dashboard server: ") + error.what();
    return;
  }
  server_ = std::move(server);
  // This is the port start returned, which server.json and dashboardPort() then give out, not the
  // preferred one asked for.
  serverPort_ = port;
  serverRunning = true;
  try {
    writeServerInfo(env_.dataFolder, port, server_->token());
  } catch (const std::exception& error) {
    // The server runs; tools outside the program just cannot find it.
    AppLog::record("write dashboard server metadata", AppLog::server(), error);
  }
}

// Without a settings window the first check that has not passed and has a note supplies the
// reason. If chatDB passed and selfChat has no result but a note, the selfChat note is added. A
// failed check without a note is passed over.
std::string AppModel::noSelfChatText() const {
  const std::string text = "Quenbo hasn't found your self-chat yet.";
  if (env_.settingsWindow)
    return text + " Check its status in the tray icon's popover.";
  // Headless the popover is not there: what stands in the way is said here,
  // as "status" says it.
  for (Check check : {Check::chatDB, Check::selfChat}) {
    const auto passed = health->find(check);
    const auto note = healthNote->find(check);
    if ((passed == health->end() || !passed->second) && note != healthNote->end())
      return text + " " + note->second;
  }
  return text + " Send status on the dashboard's command line to see why.";
}

std::optional<int> AppModel::dashboardPort() const {
  return server_ ? std::optional<int>(serverPort_) : std::nullopt;
}

// Every path returns a sentence for the user, including the failures.
std::string AppModel::openDashboard(const std::string& path,
                                    const std::optional<std::string>& tag) {
  if (!server_)
    return "⚠️ The dashboard server isn't running. Check status.";
  // Only the part before the slash is tracked: "notes/7" is counted as "notes", so the note's id
  // stays out of the analytics. A path without a slash is taken whole.
  const std::string view = path.substr(0, path.find('/'));
  Analytics::track("Dashboard Opened", {{"view", view}});
  const std::string address = server_->url(path, tag);
  // The opener may wait a moment for its answer: the loop goes on meanwhile.
  std::shared_ptr<UrlOpener> opener = env_.opener;
  const bool shown =
      opener &&
      await(std::async(std::launch::async, [opener, address] { return opener->tryOpen(address); }));
  // Reached when there is no opener or when it reports failure; the address is then given so the
  // user can open it by hand.
  if (!shown)
    return "💻 Nothing on this computer could open the dashboard. Open " + address +
           " in a browser here.";
  // Without a session object the screen counts as unlocked.
  const bool locked = env_.session && env_.session->screenLocked();
  return locked ? "💻 The dashboard will be waiting when you unlock this computer."
                : "💻 Dashboard opened on this computer.";
}

}  // namespace pavisk
