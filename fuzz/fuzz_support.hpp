#pragma once

// What the fuzz targets share: quiet logs, and stopping on a broken
// invariant with a message libFuzzer keeps with the input.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/core_log.hpp"

namespace pavisk::fuzz {

// Drops every log entry: files the targets make up are malformed by design.
class QuietLogs final : public LogSink {
 public:
  bool isEnabled(LogLevel) const override { return false; }
  void write(const LogEntry&) override {}
};

inline void quietLogs() {
  static const bool installed = [] {
    setLogSink(std::make_shared<QuietLogs>());
    return true;
  }();
  (void)installed;
}

// Stops the run when an invariant does not hold.
inline void require(bool holds, const std::string& what) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
  }
}

}  // namespace pavisk::fuzz
