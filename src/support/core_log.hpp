#pragma once

// The program's logs. Each entry has a level, a category ("pipeline",
// "alerts", "app", ...), a public text and an optional private part (an
// error's description, which may quote the user's data). The default sink
// writes one line per entry to standard error with a syslog priority prefix
// that journald understands; private parts are shown only when the
// environment sets QUENBO_LOG_PRIVATE=1. Tests install a capturing sink.

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pavisk {

enum class LogLevel { debug, info, notice, warning, error, fault };

struct LogEntry {
  LogLevel level = LogLevel::info;
  std::string subsystem;
  std::string category;
  std::string message;      // the public part
  std::string privateText;  // shown where "%{private}s" stands
  bool hasPrivate = false;
  // The entry as text, with the private part shown or replaced by "<private>".
  std::string text(bool showPrivate) const;
  bool operator==(const LogEntry&) const = default;
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual bool isEnabled(LogLevel level) const = 0;
  virtual void write(const LogEntry& entry) = 0;
};

// Installs `sink` for the whole process and returns the previous one; null
// restores the default standard-error sink.
std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink);

class Logger {
 public:
  Logger(std::string subsystem, std::string category);
  const std::string& category() const { return category_; }
  bool isEnabled(LogLevel level) const;
  void log(LogLevel level, std::string_view message) const;
  // "<message><privateText>" with the private part marked private.
  void log(LogLevel level, std::string_view message, std::string_view privateText) const;
  void debug(std::string_view message) const { log(LogLevel::debug, message); }
  void info(std::string_view message) const { log(LogLevel::info, message); }
  void notice(std::string_view message) const { log(LogLevel::notice, message); }
  void warning(std::string_view message) const { log(LogLevel::warning, message); }
  void error(std::string_view message) const { log(LogLevel::error, message); }

 private:
  std::string subsystem_;
  std::string category_;
};

// The identifier that names this program's logs.
inline constexpr std::string_view kBundleIdentifier = "app.quenbo.Quenbo";

// The description of an error: what() for exceptions, "unknown error" else.
std::string describeError(const std::exception_ptr& error);
std::string describeError(const std::exception& error);

namespace CoreLog {
const Logger& pipeline();
const Logger& alerts();
const Logger& engine();
// Logs "<operation> failed: <error>" at error level, the error private.
void record(std::string_view operation, const Logger& logger, std::string_view error);
void record(std::string_view operation, const Logger& logger, const std::exception& error);
void record(std::string_view operation, const Logger& logger, const std::exception_ptr& error);
}  // namespace CoreLog

// A sink that keeps entries in memory, for tests.
class CapturingLogSink final : public LogSink {
 public:
  explicit CapturingLogSink(LogLevel minimum = LogLevel::debug) : minimum_(minimum) {}
  bool isEnabled(LogLevel level) const override { return level >= minimum_; }
  void write(const LogEntry& entry) override;
  std::vector<LogEntry> entries() const;
  void clear();

 private:
  LogLevel minimum_;
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
};

// Installs a CapturingLogSink for its lifetime and restores the previous sink.
class ScopedLogCapture {
 public:
  explicit ScopedLogCapture(LogLevel minimum = LogLevel::debug);
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
  std::vector<LogEntry> entries() const { return sink_->entries(); }
  // Entry texts with private parts shown.
  std::vector<std::string> lines() const;

 private:
  std::shared_ptr<CapturingLogSink> sink_;
  std::shared_ptr<LogSink> previous_;
};

}  // namespace pavisk
