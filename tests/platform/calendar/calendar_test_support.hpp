#pragma once

// Shared helpers of the calendar store tests: a temporary folder and a waiter
// for the store-changed notification.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>

#include "ports/calendar_store.hpp"

namespace pavisk::testing {

// An instant given as seconds since 1970, for expectations written as
// epoch numbers.
inline Date at(double secondsSince1970) {
  return Date::fromSecondsSince1970(secondsSince1970);
}

class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("quenbo-calendar-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string readText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes a file the way other calendar programs do: whole, by renaming a
// hidden temporary file into place, so the store's watcher never sees (and
// logs) a half-written version.
inline void writeText(const std::filesystem::path& p, const std::string& text) {
  const std::filesystem::path temp = p.parent_path() / ("." + p.filename().string() + ".partial");
  {
    std::ofstream out(temp, std::ios::binary);
    out << text;
  }
  std::filesystem::rename(temp, p);
}

// Counts store-changed notifications; waits for the next one as an event
// (the timeout only bounds a failing test).
class ChangeWaiter {
 public:
  explicit ChangeWaiter(CalendarStore& store) : store_(store) {
    token_ = store_.addStoreChangedObserver([this] {
      std::lock_guard lock(mutex_);
      ++count_;
      cv_.notify_all();
    });
  }
  ~ChangeWaiter() { store_.removeStoreChangedObserver(token_); }
  int count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // True when the count passes `seen` before the timeout.
  bool waitBeyond(int seen, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return count_ > seen; });
  }

 private:
  CalendarStore& store_;
  StoreObserverToken token_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
};

}  // namespace pavisk::testing
