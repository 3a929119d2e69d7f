#pragma once

// Sends texts and files into a chat through the Messages stand-in,
// "quenbo-messages", which records each message in chat.db as the Messages
// app records one sent from this computer. The program is found and checked
// once, on the first send ("compiling"); a failed check is tried again at
// the next send. One helper, "quenbo-messages serve", is kept running for
// the sender's sends (starting a program for each reply cost more than the
// rest of the reply): each send is one handler call on its standard input
// ("sendtochat" chat-GUID text, "sendfiletochat" chat-GUID path,
// "sendtohandle" handle text), every argument framed by its length so that
// any text arrives byte for byte, and the helper answers each with a line.
// A helper found gone before a call is started again and gets the call; one
// that goes, or is stopped, once the call was handed to it fails that send
// (it may have written the message or not), which is then never made again
// here: the outbox retries it, as it retries any failed send. Sends are
// serialised.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/message_sending.hpp"
#include "support/file_identity.hpp"

namespace pavisk {

class Clock;
class CoProcess;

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
    // The clock that time counts on; none: the monotonic clock. Tests give
    // one they move by hand, so that a helper counts as hung only when they
    // say so.
    Clock* clock = nullptr;
  };

  static constexpr std::string_view kProgramName = "quenbo-messages";
  // The command that keeps the stand-in answering handler calls.
  static constexpr std::string_view kServeCommand = "serve";

  // Where the program is: the one the options name, else the one beside the
  // running program, else the first on PATH; none when it is not there or
  // cannot be run.
  static std::optional<std::filesystem::path> locate(const Options& options);
  // How a user in a shell runs that program, as one shell word: its name
  // when PATH finds this one by it (or there is none), else its whole path.
  static std::string command(const Options& options);

  explicit MessageSender(Target target);
  MessageSender(Target target, Options options);
  // Ends the helper.
  ~MessageSender() override;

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
  // How often a helper was started, and the running one's process id (-1
  // when none runs).
  int helperStarts() const;
  int helperProcess() const;

 private:
  const std::filesystem::path& compiled();
  // One handler call with its two arguments, through the helper.
  void call(std::string_view handler, std::string_view first, std::string_view second);

  Target target_;
  Options options_;
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> program_;
  int compileCount_ = 0;
  std::unique_ptr<CoProcess> helper_;
  int helperStarts_ = 0;
};

// The permission check as the setup view repeats it (after every refresh):
// the first check finds the program and runs it ("version") as a send would;
// later checks run it again only when the last one failed, or the file it
// found was replaced, removed or is no longer executable. A check starts a
// process otherwise, a cost each change of the lists would pay.
class SenderCheck {
 public:
  explicit SenderCheck(MessageSender::Options options);
  // Throws MessageSendError::compile as MessageSender::prepare does.
  void check();

 private:
  MessageSender::Options options_;
  std::mutex mutex_;
  struct Passed {
    std::filesystem::path program;
    FileIdentity identity;
  };
  std::optional<Passed> passed_;
};

}  // namespace pavisk
