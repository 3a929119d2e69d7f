/*
 * Shows desktop notices over the session bus and reports what becomes of them, with all D-Bus work
 * kept on one worker thread. The public calls wrap their arguments in a closure and post it to a
 * queue; an eventfd wakes the thread, which runs the closures, lets sd-bus dispatch and sleeps in
 * poll() again. A notice takes two calls in a row, GetCapabilities and then Notify, the second
 * placed from the answer to the first. Answers and handlers therefore run on the worker thread.
 */
#include "platform/system/freedesktop_notifications.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace pavisk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// At most this many shown notices are remembered for their signals; the
// oldest go first (a notice that old has long been closed).
constexpr std::size_t kRememberedNotices = 512;

std::string errorText(int negativeErrno) {
  return std::strerror(-negativeErrno);
}

// The text of an error reply: its name and message.
std::string errorOf(sd_bus_message* reply) {
  const sd_bus_error* error = sd_bus_message_get_error(reply);
  if (!error || !error->name)
    return "the service answered with an error";
  std::string text = error->name;
  if (error->message && *error->message)
    text += std::string(": ") + error->message;
  return text;
}

// Reads the clock on which sd_bus_get_timeout() states its deadlines, so the two can be compared
// directly.
std::uint64_t monotonicMicroseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

// `requests` and `stopping` are shared under `mutex`, the two handlers under `handlersMutex`. The
// fields marked as the thread's own are used without a lock and must stay on that thread.
struct FreedesktopNotifications::Worker {
  // A call on its way: what to do with the reply (null: the call was lost,
  // and the text says why).
  struct Call {
    Worker* worker = nullptr;
    // A counted reference, held until the reply is handled or the connection is dropped; releasing
    // it earlier would cancel the reply callback.
    sd_bus_slot* slot = nullptr;
    std::function<void(sd_bus_message* reply, const std::string& error)> done;
  };
  using Fill = std::function<int(sd_bus_message*)>;

  explicit Worker(Options o) : options(std::move(o)) {
    wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, when every member is constructed and `wake` is set, since run() uses them at
    // once.
    thread = std::thread([this] { run(); });
  }

  // Must not run on the worker thread, that is from an answer or a handler, because join() would
  // then wait for itself. The flag is set before the poke, so the woken thread sees it.
  ~Worker() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    poke();
    thread.join();
    if (wake >= 0)
      ::close(wake);
  }

  void post(std::function<void()> request) {
    {
      std::lock_guard lock(mutex);
      requests.push_back(std::move(request));
    }
    poke();
  }

  void poke() const {
    if (wake < 0)
      return;
    const std::uint64_t one = 1;
    // Pokes add up in the counter and merge into one wake-up. A full counter makes the write fail,
    // but then it is not zero and the thread wakes anyway, so the result is ignored.
    [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
  }

  // MARK: The thread

  void run() {
    for (;;) {
      std::deque<std::function<void()>> todo;
      {
        std::lock_guard lock(mutex);
        if (stopping)
          break;
        todo.swap(requests);
      }
      for (auto& request : todo)
        request();
      if (bus) {
        for (;;) {
          const int processed = sd_bus_process(bus, nullptr);
          if (processed < 0) {
            dropBus("the session bus connection was lost (" + errorText(processed) + ")");
            break;
          }
          if (processed == 0)
            break;
        }
      }
      waitForWork();
    }
    // Whatever is still on its way is answered now, so every caller hears back once.
    dropBus("the notifications were closed");
    std::deque<std::function<void()>> left;
    {
      std::lock_guard lock(mutex);
      left.swap(requests);
    }
    // Set before the remaining requests run, so that none of them opens a new connection:
    // connection() refuses and they are answered with a failure.
    closing = true;
    for (auto& request : left)
      request();
  }

  void waitForWork() {
    pollfd fds[2] = {{wake, POLLIN, 0}, {-1, 0, 0}};
    nfds_t count = 1;
    int timeout = -1;
    if (bus) {
      const int fd = sd_bus_get_fd(bus);
      const int events = sd_bus_get_events(bus);
      if (fd < 0 || events < 0) {
        dropBus("the session bus connection was lost");
      } else {
        fds[1] = {fd, static_cast<short>(events), 0};
        count = 2;
        std::uint64_t until = 0;
        if (sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
          const std::uint64_t now = monotonicMicroseconds();
          // Rounded up to whole milliseconds: 1500 µs left give (1500 + 999) / 1000 = 2. Rounding
          // down would wake the thread before the deadline and make it spin until then.
          timeout = until <= now ? 0 : static_cast<int>((until - now + 999) / 1000);
        }
      }
    }
    ::poll(fds, count, timeout);
    if (fds[0].revents & POLLIN) {
      // Reading sets the counter back to zero; left unread, it would make every later poll()
      // return at once.
      std::uint64_t value = 0;
      [[maybe_unused]] const auto read = ::read(wake, &value, sizeof value);
    }
  }

  // The connection, made now when there is none; null (and `why` says why)
  // when no bus can be reached.
  sd_bus* connection(std::string& why) {
    if (closing) {
      why = "the notifications were closed";
      return nullptr;
    }
    if (bus)
      return bus;
    sd_bus* made = nullptr;
    int result = 0;
    // A given address needs the steps that sd_bus_open_user() does by itself. Each runs only if
    // the one before succeeded, so `result` keeps the first failure.
    if (options.address) {
      result = sd_bus_new(&made);
      if (result >= 0)
        result = sd_bus_set_address(made, options.address->c_str());
      if (result >= 0)
        result = sd_bus_set_bus_client(made, 1);
      if (result >= 0)
        result = sd_bus_start(made);
    } else {
      result = sd_bus_open_user(&made);
    }
    if (result < 0) {
      if (made)
        sd_bus_unref(made);
      why = "no session bus (" + errorText(result) + ")";
      return nullptr;
    }
    const auto timeout =
        std::chrono::duration_cast<std::chrono::microseconds>(options.callTimeout).count();
    // The default 5000 ms become 5000000 µs. The lower bound of 1 keeps a negative timeout from
    // turning into a huge unsigned value.
    sd_bus_set_method_call_timeout(made,
                                   static_cast<std::uint64_t>(std::max<long long>(timeout, 1)));
    // The service's signals; which ones are ours is decided by their sender.
    sd_bus_match_signal_async(made, nullptr, nullptr, kPath, kInterface, "ActionInvoked",
                              &Worker::onActionInvoked, nullptr, this);
    sd_bus_match_signal_async(made, nullptr, nullptr, kPath, kInterface, "NotificationClosed",
                              &Worker::onNotificationClosed, nullptr, this);
    // No slot is taken for the two matches, so they belong to this connection and end with it;
    // each new connection has to add them again.
    bus = made;
    return bus;
  }

  // Closes the connection; every call still on its way is answered with `why`.
  void dropBus(const std::string& why) {
    if (!bus)
      return;
    // The calls are moved aside and the members reset before any `done` runs, so a callback that
    // places another call finds no connection instead of one being torn down.
    std::vector<std::unique_ptr<Call>> lost;
    for (auto& [key, call] : calls) {
      // Takes the reply callback away without calling it.
      sd_bus_slot_unref(call->slot);
      call->slot = nullptr;
      lost.push_back(std::move(call));
    }
    calls.clear();
    senders.clear();
    sd_bus_close(bus);
    sd_bus_unref(bus);
    bus = nullptr;
    for (auto& call : lost)
      call->done(nullptr, why);
  }

  // Calls `member` of the service with the arguments `fill` appends; `done`
  // gets the reply, or null and the reason when none came.
  void call(const char* member, const Fill& fill,
            std::function<void(sd_bus_message*, const std::string&)> done) {
    // `done` runs once: before this returns when there is no connection or the sending fails,
    // otherwise later from onReply() or dropBus().
    std::string why;
    sd_bus* b = connection(why);
    if (!b) {
      done(nullptr, why);
      return;
    }
    sd_bus_message* message = nullptr;
    int result = sd_bus_message_new_method_call(b, &message, kService, kPath, kInterface, member);
    if (result >= 0 && fill)
      result = fill(message);
    auto pending = std::make_unique<Call>();
    pending->worker = this;
    pending->done = std::move(done);
    if (result >= 0) {
      // 0: the connection's own timeout, set when it was made.
      result = sd_bus_call_async(b, &pending->slot, message, &Worker::onReply, pending.get(), 0);
    }
    sd_bus_message_unref(message);
    if (result < 0) {
      pending->done(nullptr, "the call could not be sent (" + errorText(result) + ")");
      return;
    }
    Call* key = pending.get();
    // Storing the call after the send is early enough: replies are dispatched by sd_bus_process()
    // on this same thread, so onReply() cannot run in between. Moving the pointer leaves the
    // address given to sd-bus unchanged.
    calls[key] = std::move(pending);
  }

  static int onReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* key = static_cast<Call*>(userdata);
    Worker& worker = *key->worker;
    auto found = worker.calls.find(key);
    if (found == worker.calls.end())
      return 0;
    // Taken out of the map before `done` runs, because `done` may place a further call and so
    // change the map, as showNotice() does with Notify.
    std::unique_ptr<Call> call = std::move(found->second);
    worker.calls.erase(found);
    // A call that timed out also ends here, as sd-bus makes an error reply for it.
    if (sd_bus_message_is_method_error(reply, nullptr))
      call->done(nullptr, errorOf(reply));
    else
      call->done(reply, {});
    // sd-bus holds its own reference while this runs.
    sd_bus_slot_unref(call->slot);
    return 0;
  }

  // MARK: Signals

  // Whether the signal comes from the connection that showed notice `id`.
  bool fromShower(sd_bus_message* signal, std::uint32_t id) const {
    const char* sender = sd_bus_message_get_sender(signal);
    const auto found = senders.find(id);
    return sender && found != senders.end() && found->second == sender;
  }

  static int onActionInvoked(sd_bus_message* signal, void* userdata, sd_bus_error*) {
    auto& worker = *static_cast<Worker*>(userdata);
    std::uint32_t id = 0;
    const char* key = nullptr;
    if (sd_bus_message_read(signal, "us", &id, &key) < 0 || !key || !worker.fromShower(signal, id))
      return 0;
    // The handler runs with this mutex held: it may call notify(), which takes the other mutex,
    // but not setHandlers(), which would lock this one again.
    std::lock_guard lock(worker.handlersMutex);
    if (worker.onAction)
      worker.onAction(id, key);
    return 0;
  }

  static int onNotificationClosed(sd_bus_message* signal, void* userdata, sd_bus_error*) {
    auto& worker = *static_cast<Worker*>(userdata);
    std::uint32_t id = 0;
    std::uint32_t reason = 0;
    if (sd_bus_message_read(signal, "uu", &id, &reason) < 0 || !worker.fromShower(signal, id))
      return 0;
    // Forgetting the id makes later signals for it fail fromShower(). This has to follow that
    // check, which needs the entry.
    worker.senders.erase(id);
    std::lock_guard lock(worker.handlersMutex);
    if (worker.onClosed)
      worker.onClosed(id);
    return 0;
  }

  // MARK: Requests (on the thread)

  // The capabilities the service names; absent when it did not answer.
  void capabilities(
      std::function<void(std::optional<std::vector<std::string>>, const std::string&)> done) {
    call("GetCapabilities", {}, [done](sd_bus_message* reply, const std::string& error) {
      if (!reply) {
        done(std::nullopt, error);
        return;
      }
      std::vector<std::string> names;
      if (sd_bus_message_enter_container(reply, 'a', "s") > 0) {
        const char* name = nullptr;
        while (sd_bus_message_read(reply, "s", &name) > 0 && name)
          names.emplace_back(name);
        sd_bus_message_exit_container(reply);
      }
      done(std::move(names), {});
    });
  }

  void showNotice(const DesktopNotice& notice, Shown shown) {
    // Asked anew for each notice, so a service that was replaced is judged by its own
    // capabilities. Each of the two calls has its own timeout, so with the default the outcome can
    // take about 10 s.
    capabilities([this, notice, shown](std::optional<std::vector<std::string>> names,
                                       const std::string& error) {
      if (!names) {
        shown(NoticeOutcome{std::nullopt, error});
        return;
      }
      bool markup = false;
      for (const std::string& name : *names)
        markup = markup || name == "body-markup";
      const std::string body = markup ? escapedMarkup(notice.body) : notice.body;
      // `r` keeps the first error and the later steps are skipped. Capturing by reference works
      // because call() runs this before it returns.
      const Fill fill = [&](sd_bus_message* m) {
        int r = sd_bus_message_append(m, "susss", options.appName.c_str(), std::uint32_t{0}, "",
                                      notice.title.c_str(), body.c_str());
        if (r >= 0)
          r = sd_bus_message_open_container(m, 'a', "s");
        for (const auto& [key, label] : notice.actions) {
          if (r >= 0)
            r = sd_bus_message_append(m, "ss", key.c_str(), label.c_str());
        }
        if (r >= 0)
          r = sd_bus_message_close_container(m);
        if (r >= 0)
          r = sd_bus_message_open_container(m, 'a', "{sv}");
        if (r >= 0)
          r = sd_bus_message_close_container(m);
        // The hints above are empty but must be present, as the signature of Notify asks for them;
        // -1 leaves the time on screen to the service.
        if (r >= 0)
          r = sd_bus_message_append(m, "i", std::int32_t{-1});
        return r;
      };
      call("Notify", fill, [this, shown](sd_bus_message* reply, const std::string& failure) {
        std::uint32_t id = 0;
        if (!reply) {
          shown(NoticeOutcome{std::nullopt, failure});
          return;
        }
        if (sd_bus_message_read(reply, "u", &id) < 0) {
          shown(NoticeOutcome{std::nullopt, "the service's answer could not be read"});
          return;
        }
        if (const char* sender = sd_bus_message_get_sender(reply))
          senders[id] = sender;
        while (senders.size() > kRememberedNotices)
          senders.erase(senders.begin());
        shown(NoticeOutcome{id, {}});
      });
    });
  }

  Options options;
  std::mutex mutex;
  std::deque<std::function<void()>> requests;
  bool stopping = false;
  int wake = -1;

  std::mutex handlersMutex;
  ActionHandler onAction;
  ClosedHandler onClosed;

  // The thread's own.
  sd_bus* bus = nullptr;
  bool closing = false;
  std::map<Call*, std::unique_ptr<Call>> calls;
  // Shown notices: id → the unique name of the connection that showed it.
  std::map<std::uint32_t, std::string> senders;

  std::thread thread;
};

FreedesktopNotifications::FreedesktopNotifications() : FreedesktopNotifications(Options{}) {}

FreedesktopNotifications::FreedesktopNotifications(Options options)
    : worker_(std::make_unique<Worker>(std::move(options))) {}

FreedesktopNotifications::~FreedesktopNotifications() = default;

void FreedesktopNotifications::probe(Answer answer) {
  // The plain pointer stays valid: queued requests run before the thread ends, and ~Worker() joins
  // it.
  worker_->post([worker = worker_.get(), answer = std::move(answer)] {
    worker->capabilities([answer](std::optional<std::vector<std::string>> names,
                                  const std::string&) { answer(names.has_value()); });
  });
}

void FreedesktopNotifications::notify(const DesktopNotice& notice, Shown shown) {
  worker_->post([worker = worker_.get(), notice, shown = std::move(shown)] {
    worker->showNotice(notice, shown);
  });
}

// Waits for a handler that is running; once this returns, the old handlers are not called again.
void FreedesktopNotifications::setHandlers(ActionHandler onAction, ClosedHandler onClosed) {
  std::lock_guard lock(worker_->handlersMutex);
  worker_->onAction = std::move(onAction);
  worker_->onClosed = std::move(onClosed);
}

std::string FreedesktopNotifications::escapedMarkup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersand of an entity just written is not escaped again.
  // Bytes of multi-byte UTF-8 characters never equal these three and pass unchanged.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace pavisk
