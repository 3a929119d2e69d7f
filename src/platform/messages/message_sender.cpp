#include "platform/messages/message_sender.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "support/date.hpp"
#include "platform/messages/child_process.hpp"

namespace pavisk {

namespace {

bool isExecutable(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> findOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr)
    return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty()) {
      const auto candidate = std::filesystem::path(folder) / name;
      if (isExecutable(candidate))
        return candidate;
    }
    if (colon == std::string_view::npos)
      return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// A failed run as "message (number)": the last line the program wrote to
// standard error, and its exit status.
std::string describe(const ProcessResult& result, double timeout) {
  if (result.timedOut)
    return "no answer within " + shortestDecimal(timeout, false) + " s";
  std::string message;
  std::string_view errors(result.errorOutput);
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

}  // namespace

MessageSender::MessageSender(Target target) : MessageSender(std::move(target), Options{}) {}

MessageSender::MessageSender(Target target, Options options)
    : target_(std::move(target)), options_(std::move(options)) {}

std::optional<std::filesystem::path> MessageSender::compiledProgram() const {
  std::lock_guard lock(mutex_);
  return program_;
}

int MessageSender::compileCount() const {
  std::lock_guard lock(mutex_);
  return compileCount_;
}

const std::filesystem::path& MessageSender::compiled() {
  if (program_)
    return *program_;
  ++compileCount_;
  std::optional<std::filesystem::path> found;
  if (!options_.program.empty()) {
    if (isExecutable(options_.program))
      found = options_.program;
  } else {
    if (const auto self = currentExecutable()) {
      const auto beside = self->parent_path() / kProgramName;
      if (isExecutable(beside))
        found = beside;
    }
    if (!found)
      found = findOnPath(kProgramName);
  }
  if (!found) {
    throw MessageSendError::compile(std::string(kProgramName) + " was not found" +
                                    (options_.program.empty()
                                         ? " beside the program or on PATH"
                                         : " at " + options_.program.string()));
  }
  ProcessResult check;
  try {
    check = runProcess(*found, {found->string(), "version"}, options_.timeoutSeconds);
  } catch (const std::system_error& error) {
    throw MessageSendError::compile(error.code().message());
  }
  if (!check.succeeded())
    throw MessageSendError::compile(describe(check, options_.timeoutSeconds));
  program_ = *found;
  return *program_;
}

void MessageSender::run(const std::string& handler, const std::vector<std::string>& arguments,
                        const std::optional<std::string>& text) {
  const std::filesystem::path& program = compiled();
  std::vector<std::string> argv = {program.string()};
  if (!options_.database.empty()) {
    argv.push_back("--db");
    argv.push_back(options_.database.string());
  }
  argv.push_back(handler);
  // The text goes through standard input, which carries any byte as it is:
  // an argument vector cannot hold a NUL, nor text of every length.
  if (text)
    argv.push_back(std::string(kStdinOption));
  for (const std::string& argument : arguments)
    argv.push_back(argument);
  ProcessResult result;
  try {
    result = runProcess(program, argv, options_.timeoutSeconds, text);
  } catch (const std::system_error& error) {
    throw MessageSendError::execute(error.code().message());
  }
  if (!result.succeeded())
    throw MessageSendError::execute(describe(result, options_.timeoutSeconds));
}

void MessageSender::prepare() {
  std::lock_guard lock(mutex_);
  compiled();
}

void MessageSender::send(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (target_.kind == Target::Kind::chat)
    run("sendtochat", {target_.value}, text);
  else
    run("sendtohandle", {target_.value}, text);
}

void MessageSender::sendFile(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  if (target_.kind == Target::Kind::handle)
    throw MessageSendError::execute("files can only go to a chat");
  run("sendfiletochat", {target_.value, std::filesystem::absolute(file).string()}, std::nullopt);
}

}  // namespace pavisk
