/*
 * Plays a desktop notification service on D-Bus for tests, through sd-bus. The constructor
 * connects, exports the object, takes the name and then starts one thread, which from there on
 * does all the work on the connection. The test's thread meets it only through State: switches,
 * records and queued commands under a mutex, and an atomic stop flag. A method call goes from the
 * table to its handler, which counts it and may hold it back; a signal goes the other way, queued
 * by invoke() and sent by the loop. vanish() joins the thread before it closes the connection, so
 * two threads never use the bus at once.
 */
#include "support/notification_server.hpp"

#include <systemd/sd-bus.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace pavisk::testing {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

}  // namespace

// Its address is the userdata of the object table, so it must outlive the connection; the
// destructor ensures this by calling vanish() before state_ is destroyed.
struct NotificationServer::State {
  std::vector<std::string> capabilities;
  sd_bus* bus = nullptr;
  bool owned = false;

  // Guards the fields from here to lastID, which the handlers and the test's thread share. The
  // capabilities need no lock: they are set before the thread starts and only read after that.
  mutable std::mutex mutex;
  std::vector<Received> received;
  // The unique bus name that asked for each notice, by notice id, so that signal() can address
  // that connection alone.
  std::map<std::uint32_t, std::string> senders;
  std::vector<std::function<void()>> commands;
  std::vector<sd_bus_message*> unanswered;
  bool refusing = false;
  bool silent = false;
  int calls = 0;
  std::uint32_t lastID = 0;

  std::atomic<bool> stopping{false};
  std::thread thread;

  // A call was made: true when it is to be answered at all.
  static bool answering(State& state, sd_bus_message* call) {
    std::lock_guard lock(state.mutex);
    ++state.calls;
    if (!state.silent)
      return true;
    // The reference keeps the call alive after the handler returns; leave() gives it back.
    state.unanswered.push_back(sd_bus_message_ref(call));
    return false;
  }

  static int notify(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    auto& state = *static_cast<State*>(userdata);
    // A positive return tells sd-bus the call was handled, so it sends no answer of its own and
    // the caller keeps waiting.
    if (!answering(state, call))
      return 1;
    Received notice;
    const char* app = nullptr;
    const char* icon = nullptr;
    const char* summary = nullptr;
    const char* body = nullptr;
    std::uint32_t replaces = 0;
    // Reads only the leading fields of the signature; the strings point into the message and are
    // copied below. The replaced id is read just to get past it: a replacing notice gets a new id
    // too.
    int r = sd_bus_message_read(call, "susss", &app, &replaces, &icon, &summary, &body);
    if (r < 0)
      return r;
    char** actions = nullptr;
    r = sd_bus_message_read_strv(call, &actions);
    if (r < 0)
      return r;
    // sd-bus allocates the array and its strings for the caller, so both are freed here.
    for (char** a = actions; a && *a; ++a) {
      notice.actions.emplace_back(*a);
      free(*a);
    }
    free(actions);
    notice.appName = app ? app : "";
    notice.title = summary ? summary : "";
    notice.body = body ? body : "";
    {
      std::lock_guard lock(state.mutex);
      // A refused notice uses up no id and is not recorded, though calls() has counted it. The
      // negative result of sd_bus_error_set becomes the error reply.
      if (state.refusing)
        return sd_bus_error_set(error, "org.freedesktop.Notifications.Error.Refused",
                                "notifications are turned off");
      // The first notice gets id 1, as 0 is no valid id.
      notice.id = ++state.lastID;
      state.received.push_back(notice);
      if (const char* sender = sd_bus_message_get_sender(call))
        state.senders[notice.id] = sender;
    }
    return sd_bus_reply_method_return(call, "u", notice.id);
  }

  static int getCapabilities(sd_bus_message* call, void* userdata, sd_bus_error*) {
    auto& state = *static_cast<State*>(userdata);
    if (!answering(state, call))
      return 1;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(call, &reply);
    // Each step runs only if those before it worked; the first error falls through to the unref
    // and is returned.
    if (r >= 0)
      r = sd_bus_message_open_container(reply, 'a', "s");
    for (const std::string& name : state.capabilities) {
      if (r >= 0)
        r = sd_bus_message_append(reply, "s", name.c_str());
    }
    if (r >= 0)
      r = sd_bus_message_close_container(reply);
    if (r >= 0)
      r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
  }

  static int getServerInformation(sd_bus_message* call, void* userdata, sd_bus_error*) {
    auto& state = *static_cast<State*>(userdata);
    if (!answering(state, call))
      return 1;
    return sd_bus_reply_method_return(call, "ssss", "test-notifications", "tests", "1", "1.2");
  }

  static int closeNotification(sd_bus_message* call, void* userdata, sd_bus_error*) {
    auto& state = *static_cast<State*>(userdata);
    if (!answering(state, call))
      return 1;
    return sd_bus_reply_method_return(call, "");
  }

  // A signal about notice `id`, sent to the connection that asked for it.
  void signal(std::uint32_t id, const char* member, const char* types, const std::string& key,
              std::uint32_t reason) {
    std::string sender;
    {
      // Held just for the look-up and released before sending. An id that was never given out
      // sends nothing.
      std::lock_guard lock(mutex);
      const auto found = senders.find(id);
      if (found == senders.end())
        return;
      sender = found->second;
    }
    sd_bus_message* message = nullptr;
    int r = sd_bus_message_new_signal(bus, &message, kPath, kInterface, member);
    if (r >= 0)
      r = sd_bus_message_set_destination(message, sender.c_str());
    if (r >= 0) {
      // The signature picks the second argument: "us" sends the key, anything else the reason.
      r = std::string(types) == "us" ? sd_bus_message_append(message, types, id, key.c_str())
                                     : sd_bus_message_append(message, types, id, reason);
    }
    if (r >= 0)
      sd_bus_send(bus, message, nullptr);
    sd_bus_message_unref(message);
  }

  void run() {
    while (!stopping) {
      std::vector<std::function<void()>> todo;
      {
        std::lock_guard lock(mutex);
        todo.swap(commands);
      }
      // Run without the lock, since signal() takes the same mutex, which is not recursive.
      for (auto& command : todo)
        command();
      if (!bus)
        return;
      int r = 0;
      // Handles everything that is pending before waiting; 0 means nothing is left to do, a
      // negative result ends the loop.
      while ((r = sd_bus_process(bus, nullptr)) > 0) {
      }
      if (r < 0)
        return;
      // Microseconds: at most 10 ms, so a posted command or a stop is noticed soon even when the
      // bus is quiet.
      sd_bus_wait(bus, 10000);
    }
  }

  // Call only once the thread has ended. The held calls are released first, as messages keep
  // references to their bus.
  void leave() {
    if (!bus)
      return;
    std::vector<sd_bus_message*> held;
    {
      std::lock_guard lock(mutex);
      held.swap(unanswered);
    }
    for (sd_bus_message* call : held)
      sd_bus_message_unref(call);
    sd_bus_flush_close_unref(bus);
    bus = nullptr;
  }

  void post(std::function<void()> command) {
    std::lock_guard lock(mutex);
    commands.push_back(std::move(command));
  }

  static const sd_bus_vtable* vtable() {
    // Static because sd-bus keeps a pointer to the table instead of copying it.
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &State::notify, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetCapabilities", "", "as", &State::getCapabilities,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetServerInformation", "", "ssss", &State::getServerInformation,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("CloseNotification", "u", "", &State::closeNotification,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("ActionInvoked", "us", 0),
        SD_BUS_SIGNAL("NotificationClosed", "uu", 0),
        SD_BUS_VTABLE_END};
    return table;
  }
};

NotificationServer::NotificationServer(const std::string& address,
                                       std::vector<std::string> capabilities)
    : state_(std::make_unique<State>()) {
  state_->capabilities = std::move(capabilities);
  sd_bus* bus = nullptr;
  int r = sd_bus_new(&bus);
  if (r >= 0)
    r = sd_bus_set_address(bus, address.c_str());
  if (r >= 0)
    r = sd_bus_set_bus_client(bus, 1);
  if (r >= 0)
    r = sd_bus_start(bus);
  // The object is in place before the name is requested, so whoever finds the name finds the
  // object too.
  if (r >= 0)
    r = sd_bus_add_object_vtable(bus, nullptr, kPath, kInterface, State::vtable(), state_.get());
  // Without flags the request fails when another connection owns the name; ready() then stays
  // false and no thread starts.
  if (r >= 0)
    r = sd_bus_request_name(bus, kName, 0);
  if (r < 0) {
    if (bus)
      sd_bus_flush_close_unref(bus);
    return;
  }
  state_->bus = bus;
  state_->owned = true;
  state_->thread = std::thread([state = state_.get()] { state->run(); });
}

NotificationServer::~NotificationServer() {
  vanish();
}

bool NotificationServer::ready() const {
  return state_->owned;
}

std::vector<NotificationServer::Received> NotificationServer::received() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

int NotificationServer::calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

void NotificationServer::refuse(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->refusing = on;
}

void NotificationServer::silence(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->silent = on;
}

void NotificationServer::invoke(std::uint32_t id, const std::string& key) {
  // Queued for the bus thread. For example, invoke(3, "open") sends ActionInvoked (3, "open"),
  // then NotificationClosed (3, 2).
  state_->post([state = state_.get(), id, key] {
    state->signal(id, "ActionInvoked", "us", key, 0);
    // 2: dismissed by the user, as services report a notice closed by its action.
    state->signal(id, "NotificationClosed", "uu", {}, 2);
  });
}

void NotificationServer::vanish() {
  // Makes a second call, or one after a failed start, do nothing.
  if (!state_->thread.joinable())
    return;
  state_->stopping = true;
  state_->thread.join();
  state_->leave();
  state_->owned = false;
}

}  // namespace pavisk::testing
