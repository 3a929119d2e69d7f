/*
 * Sends texts and files by passing them to a helper program that is kept running between calls.
 * The public send methods take the mutex and go through one private routine, which first makes
 * sure the program was found and passed a trial run, then starts the helper if none is running,
 * writes one request and reads one line of answer. The located program, the running helper and
 * both counters are shared under that mutex. The permission check at the end does the trial run
 * alone, and repeats it only when the executable has changed.
 */
#include "platform/messages/message_sender.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "support/core_log.hpp"
#include "support/date.hpp"
#include "platform/messages/child_process.hpp"

namespace pavisk {

namespace {

// The file type is tested too, because a directory that may be entered also passes X_OK.
bool isExecutable(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// A failed run as "message (number)": the last line the program wrote to
// standard error, and its exit status.
std::string describe(const ProcessResult& result, double timeout) {
  // Tested first: a child killed at the limit has no exit status, and would otherwise be described
  // by its signal or its last error line.
  if (result.timedOut)
    return "no answer within " + shortestDecimal(timeout, false) + " s";
  std::string message;
  std::string_view errors(result.errorOutput);
  // Trailing line ends go first, or the search for the last line feed would find the final one and
  // leave nothing. "a\nno chat\n" with status 2 becomes "no chat (2)".
  while (!errors.empty() &&
         (errors.back() == '\n' || errors.back() == '\r' || errors.back() == ' '))
    errors.remove_suffix(1);
  if (const auto newline = errors.rfind('\n'); newline != std::string_view::npos)
    errors.remove_prefix(newline + 1);
  message = std::string(errors);
  const std::string prefix = std::string(MessageSender::kProgramName) + ": ";
  if (message.starts_with(prefix))
    message.erase(0, prefix.size());
  if (result.exitStatus >= 0) {
    if (message.empty())
      message = "exited with status " + std::to_string(result.exitStatus);
    return message + " (" + std::to_string(result.exitStatus) + ")";
  }
  if (message.empty())
    return "ended by signal " + std::to_string(result.signal);
  return message;
}

const Logger& messageSenderLog() {
  static const Logger logger(std::string(kBundleIdentifier), "sender");
  return logger;
}

// What the helper wrote to its standard error, a line an entry (it may
// quote the messages: private).
void logHelperErrors(CoProcess& helper) {
  for (const std::string& line : helper.takeErrorLines()) {
    if (!line.empty())
      messageSenderLog().log(LogLevel::notice, std::string(MessageSender::kProgramName) + " said: ",
                             line);
  }
}

}  // namespace

MessageSender::MessageSender(Target target) : MessageSender(std::move(target), Options{}) {}

MessageSender::MessageSender(Target target, Options options)
    : target_(std::move(target)), options_(std::move(options)) {}

MessageSender::~MessageSender() {
  std::lock_guard lock(mutex_);
  if (helper_) {
    // Stopping comes before logging: only an ended helper gives up a last line that lacks its line
    // feed.
    helper_->stop();
    logHelperErrors(*helper_);
  }
}

std::optional<std::filesystem::path> MessageSender::compiledProgram() const {
  std::lock_guard lock(mutex_);
  return program_;
}

int MessageSender::compileCount() const {
  std::lock_guard lock(mutex_);
  return compileCount_;
}

std::optional<std::filesystem::path> MessageSender::locate(const Options& options) {
  // A program named in the options is the only candidate; when it cannot be run there is no
  // fallback to the other places.
  if (!options.program.empty()) {
    if (isExecutable(options.program))
      return options.program;
    return std::nullopt;
  }
  if (const auto self = currentExecutable()) {
    const auto beside = self->parent_path() / kProgramName;
    if (isExecutable(beside))
      return beside;
  }
  return findOnPath(kProgramName);
}

std::string MessageSender::command(const Options& options) {
  const auto found = locate(options);
  return found ? shellCommand(*found) : std::string(kProgramName);
}

const std::filesystem::path& MessageSender::compiled() {
  if (program_)
    return *program_;
  // Counts attempts, failed ones included. The program is remembered only after a successful
  // check, so a failure is tried again on the next call.
  ++compileCount_;
  const std::optional<std::filesystem::path> found = locate(options_);
  if (!found) {
    throw MessageSendError::compile(std::string(kProgramName) + " was not found" +
                                    (options_.program.empty()
                                         ? " beside the program or on PATH"
                                         : " at " + options_.program.string()));
  }
  ProcessResult check;
  try {
    check = runProcess(*found, {found->string(), "version"}, options_.timeoutSeconds, std::nullopt,
                       options_.clock);
  } catch (const std::system_error& error) {
    throw MessageSendError::compile(error.code().message());
  }
  if (!check.succeeded())
    throw MessageSendError::compile(describe(check, options_.timeoutSeconds));
  program_ = *found;
  return *program_;
}

// The caller must hold the mutex. Returns only on an "ok " answer; every other outcome throws.
void MessageSender::call(std::string_view handler, std::string_view first,
                         std::string_view second) {
  const std::filesystem::path& program = compiled();
  // A failure names the stand-in as the user's shell runs it.
  const std::string shell = shellCommand(program);
  // The header gives both lengths in bytes, so the parts need no escaping and may hold spaces or
  // line feeds: "abc" and "hi\nyou" for sendtochat go out as "sendtochat 3 6\nabchi\nyou".
  std::string request = std::string(handler) + " " + std::to_string(first.size()) + " " +
                        std::to_string(second.size()) + "\n";
  request += first;
  request += second;
  // A helper that had gone before it took the call in cannot have acted on
  // it: a new one gets it, once.
  for (int attempt = 0;; ++attempt) {
    if (!helper_ || !helper_->running()) {
      // The old helper's last error lines would be lost once it is replaced below.
      if (helper_)
        logHelperErrors(*helper_);
      std::vector<std::string> argv = {program.string()};
      if (!options_.database.empty()) {
        argv.push_back("--db");
        argv.push_back(options_.database.string());
      }
      argv.push_back(std::string(kServeCommand));
      helper_ = std::make_unique<CoProcess>(program, std::move(argv));
      try {
        helper_->start();
      } catch (const std::system_error& error) {
        helper_.reset();
        throw MessageSendError::execute(error.code().message(), shell);
      }
      ++helperStarts_;
    }
    CoProcess::Exchange exchange =
        helper_->exchange(request, options_.timeoutSeconds, options_.clock);
    logHelperErrors(*helper_);
    if (exchange.answer) {
      const std::string& line = *exchange.answer;
      if (line.starts_with("ok "))
        return;
      // "error STATUS MESSAGE", as a single run would have failed: the
      // message and its exit status.
      if (line.starts_with("error ")) {
        // The search starts after the six characters of "error ": "error 3 no such chat" has its
        // space at 7, giving status "3" and the text "no such chat (3)".
        const std::size_t space = line.find(' ', 6);
        const std::string status = line.substr(6, space == std::string::npos ? 0 : space - 6);
        const std::string message = space == std::string::npos ? "" : line.substr(space + 1);
        throw MessageSendError::execute(message + " (" + status + ")", shell);
      }
      // Not our helper's words: its later answers cannot be trusted either.
      const std::string unexpected = line.substr(0, 200);
      helper_.reset();
      throw MessageSendError::execute("unexpected answer: " + unexpected, shell);
    }
    helper_.reset();
    // Once the whole request was delivered the helper may have acted on it, so repeating it could
    // send the message twice. Only an undelivered first attempt that did not time out goes round
    // again.
    if (exchange.delivered || exchange.ended.timedOut || attempt > 0)
      throw MessageSendError::execute(describe(exchange.ended, options_.timeoutSeconds), shell);
  }
}

void MessageSender::prepare() {
  std::lock_guard lock(mutex_);
  compiled();
}

void MessageSender::send(const std::string& text) {
  std::lock_guard lock(mutex_);
  call(target_.kind == Target::Kind::chat ? "sendtochat" : "sendtohandle", target_.value, text);
}

void MessageSender::sendFile(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  if (target_.kind == Target::Kind::handle)
    throw MessageSendError::execute("files can only go to a chat");
  // Made absolute here, so the path does not depend on the directory the helper was started in.
  call("sendfiletochat", target_.value, std::filesystem::absolute(file).string());
}

int MessageSender::helperStarts() const {
  std::lock_guard lock(mutex_);
  return helperStarts_;
}

int MessageSender::helperProcess() const {
  std::lock_guard lock(mutex_);
  // The last known id: a helper that has exited keeps it until a later call notices.
  return helper_ ? helper_->pid() : -1;
}

// MARK: The permission check

SenderCheck::SenderCheck(MessageSender::Options options) : options_(std::move(options)) {}

void SenderCheck::check() {
  std::lock_guard lock(mutex_);
  if (passed_ && isExecutable(passed_->program) &&
      FileIdentity::of(passed_->program) == passed_->identity) {
    return;
  }
  // Forgotten before the new check, so that if prepare() throws, no earlier pass remains.
  passed_.reset();
  // The chat is left empty because prepare() only locates the program and runs its version
  // command; nothing is sent.
  MessageSender sender(MessageSender::Target::chat(""), options_);
  sender.prepare();
  const auto program = sender.compiledProgram();
  const auto identity = program ? FileIdentity::of(*program) : std::nullopt;
  if (program && identity)
    passed_ = Passed{*program, *identity};
}

}  // namespace pavisk
