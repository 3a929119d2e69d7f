#pragma once

// Sends texts and files into a chat through the Messages stand-in: each send
// runs "quenbo-messages" with a handler name and its arguments
// ("sendtochat --stdin chat-GUID", "sendtohandle --stdin handle" with the
// text on standard input, byte for byte, whatever it holds;
// "sendfiletochat chat-GUID path"), which records the message in chat.db as
// the Messages app records one sent from this computer. The program is found and
// checked once, on the first send ("compiling"); a failed check is tried
// again at the next send. Sends are serialised.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/message_sending.hpp"

namespace pavisk {

class MessageSender final : public MessageSending {
 public:
  struct Target {
    enum class Kind { chat, handle };
    Kind kind = Kind::chat;
    std::string value;  // the chat's GUID, or the handle

    static Target chat(std::string guid) { return {Kind::chat, std::move(guid)}; }
    static Target handle(std::string handle) { return {Kind::handle, std::move(handle)}; }
    bool operator==(const Target&) const = default;
  };

  struct Options {
    // The stand-in; empty: "quenbo-messages" beside the running program, else
    // on PATH.
    std::filesystem::path program;
    // The chat.db the stand-in writes; empty: its default in the data folder.
    std::filesystem::path database;
    // How long one run may take before it is killed and counts as failed.
    double timeoutSeconds = 30;
  };

  static constexpr std::string_view kProgramName = "quenbo-messages";
  // The handlers' option that reads the text from standard input.
  static constexpr std::string_view kStdinOption = "--stdin";

  explicit MessageSender(Target target);
  MessageSender(Target target, Options options);

  // MessageSending: "sendtochat" or "sendtohandle" with the text.
  void send(const std::string& text) override;
  // "sendfiletochat" with the file's path; a handle target refuses files.
  void sendFile(const std::filesystem::path& file);

  // Finds and checks the program now, as the first send would (the
  // permission check: the helper is there and runs). Throws
  // MessageSendError::compile when it is not.
  void prepare();

  const Target& target() const { return target_; }
  // The program found by the first successful check, if any.
  std::optional<std::filesystem::path> compiledProgram() const;
  // How often the program was looked for and checked.
  int compileCount() const;

 private:
  const std::filesystem::path& compiled();
  // Runs the handler with `arguments`; `text`, when given, goes to its
  // standard input.
  void run(const std::string& handler, const std::vector<std::string>& arguments,
           const std::optional<std::string>& text);

  Target target_;
  Options options_;
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> program_;
  int compileCount_ = 0;
};

}  // namespace pavisk
