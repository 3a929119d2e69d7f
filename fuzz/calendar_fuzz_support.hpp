#pragma once

// What the calendar fuzz targets share with the others (a broken invariant
// stops the run with the input saved), and quiet logs: the files they make
// up are malformed by design.

#include <memory>

#include "core/support/core_log.hpp"
#include "detect_fuzz_checks.hpp"

namespace pavisk::fuzz {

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

}  // namespace pavisk::fuzz
