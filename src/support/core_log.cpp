/*
 * Passes log entries from Logger objects to one sink shared by the whole process, standard error
 * by default. Loggers hold no sink but fetch the current one for each call, so setLogSink also
 * affects loggers that already exist. One mutex guards the sink pointer, while the sinks here use
 * their own for output or stored entries. ScopedLogCapture builds on the same swap to collect
 * entries and then put the previous sink back.
 */
#include "support/core_log.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pavisk {

namespace {

// syslog priorities, which journald reads from a "<N>" line prefix.
int syslogPriority(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return 7;
    case LogLevel::info:
      return 6;
    case LogLevel::notice:
      return 5;
    case LogLevel::warning:
      return 4;
    case LogLevel::error:
      return 3;
    case LogLevel::fault:
      return 2;
  }
  // Reached only by a value outside the enumerators, which then counts as info.
  return 6;
}

class StandardErrorSink final : public LogSink {
 public:
  // The environment is read once per sink, so later changes do not affect an existing one. Only
  // the exact value "1" turns a setting on.
  StandardErrorSink() {
    const char* show = std::getenv("QUENBO_LOG_PRIVATE");
    showPrivate_ = show != nullptr && std::strcmp(show, "1") == 0;
    const char* debug = std::getenv("QUENBO_LOG_DEBUG");
    minimum_ = debug != nullptr && std::strcmp(debug, "1") == 0 ? LogLevel::debug : LogLevel::info;
  }
  // Relies on LogLevel being declared from least to most severe.
  bool isEnabled(LogLevel level) const override { return level >= minimum_; }
  void write(const LogEntry& entry) override {
    std::string line =
        "<" + std::to_string(syslogPriority(entry.level)) + ">" + entry.text(showPrivate_);
    // One entry, one line: embedded line breaks would split it in the journal.
    for (char& c : line) {
      if (c == '\n' || c == '\r')
        c = ' ';
    }
    line += '\n';
    // The line is finished before locking, so other threads wait only for the output itself.
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }

 private:
  bool showPrivate_ = false;
  LogLevel minimum_ = LogLevel::info;
  std::mutex mutex_;
};

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hold sinkMutex() while using the returned reference. The default sink is built on first use.
std::shared_ptr<LogSink>& sinkSlot() {
  static std::shared_ptr<LogSink> sink = std::make_shared<StandardErrorSink>();
  return sink;
}

// Returns a shared pointer copied under the lock, so the sink stays alive for the caller even if
// another thread replaces it meanwhile.
std::shared_ptr<LogSink> currentSink() {
  std::lock_guard lock(sinkMutex());
  return sinkSlot();
}

}  // namespace

std::string LogEntry::text(bool showPrivate) const {
  std::string out = "[" + category + "] " + message;
  if (hasPrivate)
    out += showPrivate ? privateText : std::string("<private>");
  return out;
}

std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink) {
  if (!sink)
    sink = std::make_shared<StandardErrorSink>();
  std::lock_guard lock(sinkMutex());
  // After the swap the parameter holds the previous sink, which goes back to the caller.
  std::swap(sinkSlot(), sink);
  return sink;
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

bool Logger::isEnabled(LogLevel level) const {
  return currentSink()->isEnabled(level);
}

void Logger::log(LogLevel level, std::string_view message) const {
  // The same pointer serves the check and the write, so a swap in between cannot send the entry to
  // a sink that was never asked about its level.
  auto sink = currentSink();
  if (!sink->isEnabled(level))
    return;
  sink->write(LogEntry{level, subsystem_, category_, std::string(message), {}, false});
}

void Logger::log(LogLevel level, std::string_view message, std::string_view privateText) const {
  auto sink = currentSink();
  if (!sink->isEnabled(level))
    return;
  // The final true marks a private part even when its text is empty, so it still shows as
  // "<private>".
  sink->write(
      LogEntry{level, subsystem_, category_, std::string(message), std::string(privateText), true});
}

std::string describeError(const std::exception& error) {
  return error.what();
}

std::string describeError(const std::exception_ptr& error) {
  // A null pointer must be caught here, since rethrowing requires a held exception.
  if (!error)
    return "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

namespace CoreLog {

const Logger& pipeline() {
  static const Logger logger(std::string(kBundleIdentifier), "pipeline");
  return logger;
}

const Logger& alerts() {
  static const Logger logger(std::string(kBundleIdentifier), "alerts");
  return logger;
}

const Logger& engine() {
  static const Logger logger(std::string(kBundleIdentifier), "engine");
  return logger;
}

void record(std::string_view operation, const Logger& logger, std::string_view error) {
  // Skips building the message when errors are disabled; log checks again against the sink current
  // by then.
  if (!logger.isEnabled(LogLevel::error))
    return;
  logger.log(LogLevel::error, std::string(operation) + " failed: ", error);
}

void record(std::string_view operation, const Logger& logger, const std::exception& error) {
  record(operation, logger, std::string_view(error.what()));
}

void record(std::string_view operation, const Logger& logger, const std::exception_ptr& error) {
  record(operation, logger, describeError(error));
}

}  // namespace CoreLog

void CapturingLogSink::write(const LogEntry& entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(entry);
}

// Returns a copy, so the caller can go through it while other threads keep logging.
std::vector<LogEntry> CapturingLogSink::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void CapturingLogSink::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

// Depends on sink_ being declared before previous_: the sink must exist before it is installed.
ScopedLogCapture::ScopedLogCapture(LogLevel minimum)
    : sink_(std::make_shared<CapturingLogSink>(minimum)), previous_(setLogSink(sink_)) {}

// Nested captures must end in reverse order. If A is created before B but destroyed first, B's
// destructor installs A's sink again and it stays in place.
ScopedLogCapture::~ScopedLogCapture() {
  setLogSink(previous_);
}

std::vector<std::string> ScopedLogCapture::lines() const {
  std::vector<std::string> out;
  for (const auto& e : sink_->entries())
    out.push_back(e.text(true));
  return out;
}

}  // namespace pavisk
