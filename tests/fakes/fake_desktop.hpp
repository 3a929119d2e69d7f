#pragma once

// Fakes of the desktop services and of the dashboard server, recording what
// the application asks of them into one shared journal of events, so that a
// test can check the order in which start-up reaches them.

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/dashboard_server.hpp"
#include "ports/desktop.hpp"

namespace pavisk::testing {

// Events in the order they happened, from any thread.
class Journal {
 public:
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The index of the first event equal to `event`, or -1.
  int first(const std::string& event) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < events_.size(); ++i) {
      if (events_[i] == event)
        return static_cast<int>(i);
    }
    return -1;
  }
  int count(const std::string& event) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : events_)
      n += e == event;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

class FakePowerSource final : public PowerSource {
 public:
  std::optional<std::string> type = std::string("AC Power");
  std::optional<std::string> providingType() const override { return type; }
};

class FakeIdleInhibitor final : public IdleInhibitor {
 public:
  explicit FakeIdleInhibitor(Journal& journal) : journal_(journal) {}
  bool refuse = false;
  std::unique_ptr<IdleInhibition> inhibit(const std::string& reason) override {
    journal_.add("inhibit: " + reason);
    if (refuse)
      return nullptr;
    return std::make_unique<Held>(journal_);
  }

 private:
  struct Held final : IdleInhibition {
    explicit Held(Journal& journal) : journal(journal) {}
    ~Held() override { journal.add("release"); }
    Journal& journal;
  };
  Journal& journal_;
};

class FakeSessionState final : public SessionState {
 public:
  bool locked = false;
  bool screenLocked() const override { return locked; }
};

class FakeLoginItem final : public LoginItem {
 public:
  bool enabled = false;
  std::optional<std::string> failure;
  bool isEnabled() const override { return enabled; }
  void setEnabled(bool on) override {
    if (failure)
      throw std::runtime_error(*failure);
    enabled = on;
  }
};

class FakeUrlOpener final : public UrlOpener {
 public:
  void open(const std::string& address) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(address);
  }
  // Recorded as open() records; answers whether `shows` holds.
  bool tryOpen(const std::string& address) override {
    open(address);
    return shows;
  }
  std::atomic<bool> shows = true;
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

// The dashboard server: starts on the port it is told (or fails), records
// broadcasts.
class FakeDashboardServer final : public DashboardServer {
 public:
  FakeDashboardServer(Journal& journal, std::string token, std::optional<int> port)
      : journal_(journal), token_(std::move(token)), port_(port) {}
  int start(int preferredPort) override {
    journal_.add("server.start " + std::to_string(preferredPort));
    if (!port_)
      throw std::runtime_error("no port could be bound");
    return *port_;
  }
  std::string url(const std::string& view, const std::optional<std::string>& tag) const override {
    return "http://127.0.0.1:" + std::to_string(port_.value_or(0)) + "/#/" + view + "?t=" + token_ +
           (tag ? "&tag=" + *tag : "");
  }
  std::string token() const override { return token_; }
  void broadcast(std::optional<LiveScope> scope) override {
    journal_.add("broadcast " + (scope ? std::string(rawValue(*scope)) : std::string("all")));
  }

 private:
  Journal& journal_;
  std::string token_;
  std::optional<int> port_;
};

}  // namespace pavisk::testing
