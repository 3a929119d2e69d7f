#pragma once

// The Messages channel as the program runs it, for end-to-end tests and
// benchmarks: a data folder laid out as the program's (the app database, the
// calendar folder, Messages/chat.db), the Messages stand-in quenbo-messages
// run as a program, and the intake built the way the application starts it
// (the self-chat chosen by handle, the sender aimed at it, the pipeline, the
// watcher started at the last processed row, one outbox drain).
//
// No GoogleTest here: the benchmarks use it too.

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/messages/chat_db.hpp"
#include "core/messages/chat_db_watcher.hpp"
#include "core/messages/chat_message.hpp"
#include "core/messages/message_pipeline.hpp"
#include "core/store/app_store.hpp"
#include "platform/messages/child_process.hpp"
#include "platform/messages/message_sender.hpp"
#include "platform/messages/messages_database.hpp"
#include "support/eventually.hpp"
#include "support/reply_texts.hpp"

namespace pavisk::testing {

// Where the program keeps its files under one data folder.
struct DataFolder {
  std::filesystem::path root;
  std::filesystem::path appDatabase() const { return root / "pavisk.sqlite"; }
  std::filesystem::path calendars() const { return root / "calendars"; }
  std::filesystem::path chatDB() const { return root / "Messages" / "chat.db"; }
};

// How many times `piece` occurs in `text` (overlaps counted).
inline int occurrences(const std::string& text, const std::string& piece) {
  int n = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

// Runs `program` with the arguments (and `input` on its standard input);
// throws with its error output when it fails, else returns its standard
// output.
inline std::string runOrThrow(const std::filesystem::path& program,
                              std::vector<std::string> arguments,
                              const std::optional<std::string>& input = std::nullopt) {
  arguments.insert(arguments.begin(), program.string());
  const ProcessResult result = runProcess(program, arguments, kPatienceSeconds, input);
  if (!result.succeeded())
    throw std::runtime_error(program.filename().string() + " " + arguments.at(1) +
                             " failed: " + result.errorOutput);
  return result.output;
}

// The phone's side: quenbo-messages on the folder's chat.db.
class Phone {
 public:
  Phone(std::filesystem::path program, DataFolder folder)
      : program_(std::move(program)), folder_(std::move(folder)) {}

  // Runs a command and returns its first output line (a new message's GUID).
  std::string run(std::vector<std::string> arguments,
                  const std::optional<std::string>& input = std::nullopt) const {
    arguments.insert(arguments.begin(), {"--db", folder_.chatDB().string()});
    const std::string output = runOrThrow(program_, std::move(arguments), input);
    return output.substr(0, output.find('\n'));
  }
  // Everything "show" prints.
  std::string show() const {
    return runOrThrow(program_, {"--db", folder_.chatDB().string(), "show"});
  }
  std::string init(const std::string& handle) const { return run({"init", handle}); }
  std::string send(const std::string& text) const { return run({"send", text}); }
  // Sends any text, byte for byte (through standard input).
  std::string sendExactly(const std::string& text) const { return run({"send", "--stdin"}, text); }

  // A message as "send" writes it, but dated `date` (and written here, not by
  // the program): for what the program decides by the messages' own dates,
  // such as a repeat within a few seconds, which the speed of the machine
  // that writes them must not decide. Its GUID.
  std::string sendAt(Date date, const std::string& text) const {
    NewMessage message = phoneMessageAt(date);
    message.text = text;
    return append(message);
  }
  // A voice note (a WAV file) or a picture (a PNG file), as "send --voice"
  // and "send --image" write them, dated `date`.
  std::string sendAttachmentAt(Date date, const std::filesystem::path& file, bool voice) const {
    NewMessage message = phoneMessageAt(date);
    NewAttachment attachment;
    attachment.source = std::filesystem::absolute(file);
    attachment.mimeType = voice ? "audio/vnd.wave" : "image/png";
    attachment.uti = voice ? "com.microsoft.waveform-audio" : "public.png";
    if (voice)
      attachment.transferName = "Audio Message.wav";
    message.isAudioMessage = voice;
    message.attachments.push_back(attachment);
    return append(message);
  }

  const std::filesystem::path& program() const { return program_; }

 private:
  static NewMessage phoneMessageAt(Date date) {
    NewMessage message;
    message.isFromMe = true;
    message.dateNanos = AppleDate::toNanos(date);
    return message;
  }
  std::string append(const NewMessage& message) const {
    const auto db = MessagesDatabase::open(folder_.chatDB());
    const auto chat = db->firstChat();
    if (!chat)
      throw std::runtime_error(folder_.chatDB().string() + " has no chat");
    return db->append(*chat, message).guid;
  }

  std::filesystem::path program_;
  DataFolder folder_;
};

// One message as quenbo-messages shows it: a header line ("date time  who
// GUID") and its text, every line indented by two spaces.
struct ShownMessage {
  std::string who;
  std::string text;
};

inline std::vector<ShownMessage> shownMessages(const std::string& chat) {
  std::vector<ShownMessage> messages;
  std::stringstream lines{chat};
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("  ") && !messages.empty()) {
      std::string& text = messages.back().text;
      text += (text.empty() ? "" : "\n") + line.substr(2);
    } else if (line.size() > 18 && std::isdigit(static_cast<unsigned char>(line[0])) &&
               line[4] == '-') {
      const std::size_t from = line.find("  ") + 2;
      messages.push_back({line.substr(from, line.find("  ", from) - from), {}});
    }
  }
  return messages;
}

// The texts of the program's replies in the chat, without their signature,
// oldest first.
inline std::vector<std::string> signedReplies(const Phone& phone) {
  std::vector<std::string> texts;
  for (const ShownMessage& message : shownMessages(phone.show()))
    if (message.text.starts_with(kSigned))
      texts.push_back(message.text.substr(kSigned.size()));
  return texts;
}

// Does what the phone does in `act` and waits for the program's next reply;
// absent when none came.
inline std::optional<std::string> nextReply(const Phone& phone, const std::function<void()>& act) {
  const std::size_t before = signedReplies(phone).size();
  act();
  std::vector<std::string> got;
  if (!eventually([&] {
        got = signedReplies(phone);
        return got.size() > before;
      }))
    return std::nullopt;
  return got[before];
}

// Sends `text` and waits for the program's next reply; absent when none
// came.
inline std::optional<std::string> replyTo(const Phone& phone, const std::string& text) {
  return nextReply(phone, [&] { phone.send(text); });
}

// Reacts with `kind` ("dislike", "like"…) to the message `guid` and waits
// for the program's next reply; absent when none came.
inline std::optional<std::string> replyToTapback(const Phone& phone, const std::string& kind,
                                                 const std::string& guid) {
  return nextReply(phone, [&] { phone.run({"tapback", kind, guid}); });
}

// The Messages app's side as a small program: it hands every send on to
// quenbo-messages, unless told to fail (the send fails with "Messages is
// offline"), to refuse texts that hold a given piece (the send fails with
// "the text was refused"), or to hang (it writes its process id into
// hangMarker() and waits until it is killed). It decides at each send: run
// once per send, and as the sender's kept helper ("serve"), where it takes
// the calls framed by their lengths and answers each with a line, as
// quenbo-messages serve does.
class MessagesApp {
 public:
  MessagesApp(const std::filesystem::path& folder, const std::filesystem::path& standIn)
      : folder_(folder), script_(folder / "messages-app") {
    std::filesystem::create_directories(folder);
    const std::string real = "'" + standIn.string() + "'";
    std::ofstream(script_)
        << "#!/bin/sh\n"
        << "dir='" << folder.string() << "'\n"
        << "if [ \"$1\" = version ]; then exec " << real << " \"$@\"; fi\n"
        << "db=\n"
        << "if [ \"$1\" = --db ]; then db=$2; fi\n"
        << "if [ \"$3\" = serve ] || [ \"$1\" = serve ]; then\n"
        << "  while IFS=' ' read -r handler first second; do\n"
        << "    value=$(head -c \"$first\")\n"
        << "    head -c \"$second\" > \"$dir/text\"\n"
        << "    if [ -e \"$dir/fail\" ]; then echo 'error 1 Messages is offline'; continue; fi\n"
        << "    if [ -e \"$dir/refuse\" ] && grep -q -F -f \"$dir/refuse\" \"$dir/text\"; then\n"
        << "      echo 'error 1 the text was refused'; continue\n"
        << "    fi\n"
        << "    if [ -e \"$dir/hang\" ]; then\n"
        << "      echo $$ > \"$dir/hanging.tmp\"; mv \"$dir/hanging.tmp\" \"$dir/hanging\"\n"
        << "      exec sleep 3600\n"
        << "    fi\n"
        << "    if [ \"$handler\" = sendfiletochat ]; then\n"
        << "      " << real << " --db \"$db\" sendfiletochat \"$value\" \"$(cat \"$dir/text\")\""
        << " > \"$dir/out\" 2> \"$dir/err\" < /dev/null\n"
        << "    else\n"
        << "      " << real << " --db \"$db\" \"$handler\" --stdin \"$value\" < \"$dir/text\""
        << " > \"$dir/out\" 2> \"$dir/err\"\n"
        << "    fi\n"
        << "    status=$?\n"
        << "    if [ $status -eq 0 ]; then\n"
        << "      echo \"ok $(head -n 1 \"$dir/out\")\"\n"
        << "    else\n"
        << "      echo \"error $status $(tail -n 1 \"$dir/err\" | sed 's/^quenbo-messages: //')\"\n"
        << "    fi\n"
        << "  done\n"
        << "  exit 0\n"
        << "fi\n"
        << "if [ -e \"$dir/fail\" ]; then\n"
        << "  echo 'quenbo-messages: Messages is offline' >&2; exit 1\n"
        << "fi\n"
        << "if [ -e \"$dir/refuse\" ]; then\n"
        << "  cat > \"$dir/text\"\n"
        << "  if grep -q -F -f \"$dir/refuse\" \"$dir/text\"; then\n"
        << "    echo 'quenbo-messages: the text was refused' >&2; exit 1\n"
        << "  fi\n"
        << "  exec " << real << " \"$@\" < \"$dir/text\"\n"
        << "fi\n"
        << "if [ -e \"$dir/hang\" ]; then\n"
        << "  echo $$ > \"$dir/hanging.tmp\"; mv \"$dir/hanging.tmp\" \"$dir/hanging\"\n"
        << "  exec sleep 3600\n"
        << "fi\n"
        << "exec " << real << " \"$@\"\n";
    ::chmod(script_.c_str(), 0755);
  }

  const std::filesystem::path& program() const { return script_; }
  void failSends(bool on) { flag("fail", on); }
  void hangSends(bool on) { flag("hang", on); }
  // Refuses every text that holds `piece`; none: refuses nothing again.
  void refuseTexts(const std::optional<std::string>& piece) {
    if (piece)
      std::ofstream(folder_ / "refuse") << *piece << "\n";
    else
      std::filesystem::remove(folder_ / "refuse");
  }
  // Holds the process id of a hanging send once one hangs.
  std::filesystem::path hangMarker() const { return folder_ / "hanging"; }

 private:
  void flag(const std::string& name, bool on) {
    if (on)
      std::ofstream(folder_ / name) << "1";
    else
      std::filesystem::remove(folder_ / name);
  }

  std::filesystem::path folder_;
  std::filesystem::path script_;
};

// The intake as the application starts it: the self-chat among the chats of
// the handles (one-to-one, iMessage first, then the most messages), the
// sender aimed at it, the pipeline, and the watcher on all those chats from
// the last processed row (else the newest row of chat.db), handing each
// batch to the pipeline on its own thread, with the poll on `clock`; then
// one outbox drain.
class ChannelIntake {
 public:
  ChannelIntake(const DataFolder& folder, AppStore& store, PipelineEngine& engine,
                const std::filesystem::path& messagesApp, std::vector<std::string> handles,
                Clock& clock, Calendar calendar, double pollInterval = 2,
                ImageReading* imageReader = nullptr)
      : db_(std::make_shared<ChatDB>(folder.chatDB())) {
    const std::vector<ChatInfo> chats = selfChatsFirst(db_->chats(handles));
    if (chats.empty())
      throw std::runtime_error("no self-chat in " + folder.chatDB().string());
    MessageSender::Options options;
    options.program = messagesApp;
    options.database = folder.chatDB();
    // The Messages app's stand-in is a script that starts a program for
    // each send: on a busy machine that may take long, and is no hang.
    options.timeoutSeconds = kPatienceSeconds;
    sender_ =
        std::make_unique<MessageSender>(MessageSender::Target::chat(chats.front().guid), options);
    pipeline_ = std::make_unique<MessagePipeline>(store, engine, *sender_, nullptr, imageReader,
                                                  std::string(LoopGuard::kDefaultMarker), clock,
                                                  std::move(calendar));
    const auto cursor = watcherStartCursor(store, *db_);
    if (!cursor)
      throw std::runtime_error("no row to start from");
    std::vector<int64_t> chatIDs;
    for (const ChatInfo& chat : chats)
      chatIDs.push_back(chat.rowID);
    auto db = db_;
    watcher_ = std::make_unique<ChatDBWatcher>(
        db_, chatIDs, *cursor, [db, handles] { return db->oneToOneChatIDs(handles); },
        [this](std::vector<ChatMessage> batch, std::function<void()> done) {
          pipeline_->take(std::move(batch), std::move(done));
        },
        clock);
    watcher_->start(pollInterval);
    pipeline_->drainOutbox().get();
  }
  ~ChannelIntake() { watcher_->stop(); }
  ChannelIntake(const ChannelIntake&) = delete;
  ChannelIntake& operator=(const ChannelIntake&) = delete;

  MessagePipeline& pipeline() { return *pipeline_; }
  ChatDBWatcher& watcher() { return *watcher_; }
  ChatDB& db() { return *db_; }

 private:
  std::shared_ptr<ChatDB> db_;
  std::unique_ptr<MessageSender> sender_;
  std::unique_ptr<MessagePipeline> pipeline_;
  std::unique_ptr<ChatDBWatcher> watcher_;
};

}  // namespace pavisk::testing
