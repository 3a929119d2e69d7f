#pragma once

// A notification service of the test's own on a bus: it owns the name
// "org.freedesktop.Notifications", records every notice it is asked to
// show, and can answer as a real service does (with the action a user
// chose, or a closed notice), refuse, stay silent, or go away.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pavisk::testing {

class NotificationServer {
 public:
  struct Received {
    std::uint32_t id = 0;
    std::string appName;
    std::string title;
    std::string body;
    std::vector<std::string> actions;  // key, label, key, label, ...
  };

  // Connects to the bus at `address` and takes the name; `capabilities` are
  // what GetCapabilities answers.
  explicit NotificationServer(const std::string& address,
                              std::vector<std::string> capabilities = {"actions", "body"});
  // Goes away as vanish() does.
  ~NotificationServer();
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  // True once the name is owned.
  bool ready() const;
  // Every notice asked for, in order.
  std::vector<Received> received() const;
  // How many calls of any kind it was asked.
  int calls() const;

  // Refuses every Notify with an error from now on.
  void refuse(bool on);
  // Answers no call at all from now on: callers wait for their timeouts.
  void silence(bool on);
  // The user chose `key` on notice `id`: the signal goes to the notice's
  // sender, then the notice closes.
  void invoke(std::uint32_t id, const std::string& key);
  // Leaves the bus: the name is free again and calls waiting for an answer
  // are answered by the bus that nobody will answer them.
  void vanish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pavisk::testing
