// The Messages stand-in, run as a program.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "core/messages/chat_db.hpp"
#include "support/eventually.hpp"
#include "support/temp_folder.hpp"
#include "platform/messages/child_process.hpp"
#include "platform/messages/messages_database.hpp"

namespace pavisk {
namespace {

// Runs the real program as a child process on a database in a temporary folder of the test's own,
// then reads the outcome back through ChatDB or MessagesDatabase. What a command prints is checked
// against what it stored, so the writer and the readers are tested together.
class QuenboMessagesTest : public ::testing::Test {
 protected:
  ProcessResult run(std::vector<std::string> args,
                    const std::optional<std::string>& input = std::nullopt) {
    // The program's path goes first because the list is the child's whole argv, then --db, so that
    // the test's own database is used. run({"show"}) becomes the program, --db, the path and show.
    args.insert(args.begin(), {QUENBO_MESSAGES_PROGRAM, "--db", path.string()});
    return runProcess(QUENBO_MESSAGES_PROGRAM, args, testing::kPatienceSeconds, input);
  }
  // Runs a command that must succeed and returns its first output line.
  std::string ok(std::vector<std::string> args) {
    // A failure is recorded without ending the test, so the caller may go on with an empty string.
    // Output without a line break is returned whole, since find() then gives npos. For the
    // commands that write a message, the line is its GUID.
    const ProcessResult result = run(std::move(args));
    EXPECT_TRUE(result.succeeded()) << result.errorOutput;
    return result.output.substr(0, result.output.find('\n'));
  }
  // Opens the database anew on each call, so it sees what child processes have written since.
  // Messages in chats with other handles are left out, which the test of the sender handlers
  // relies on.
  std::vector<ChatMessage> messages() {
    ChatDB db(path);
    return db.messages(db.oneToOneChatIDs({"me@example.com"}), 0, 100);
  }
  // One handler call as "serve" takes it: a line with the handler and the
  // sizes of its two arguments, then the arguments.
  static std::string frame(const std::string& handler, const std::string& first,
                           const std::string& second) {
    // The sizes count bytes, so an argument may itself hold spaces, line breaks or NUL bytes.
    // frame("wave", "a", "b") gives "wave 1 1", a line break and "ab".
    return handler + " " + std::to_string(first.size()) + " " + std::to_string(second.size()) +
           "\n" + first + second;
  }
  std::filesystem::path file(const std::string& name) {
    const auto target = folder / name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // child process can read the file.
    std::ofstream(target) << "bytes of " << name;
    return target;
  }

  // Must stay above path, whose initializer uses it: members are initialized in the order they are
  // declared.
  testing::TempFolder folder;
  // Nothing in the fixture creates this file. A test has to run init first, unless it checks what
  // happens without a database.
  std::filesystem::path path = folder / "Messages" / "chat.db";
};

TEST_F(QuenboMessagesTest, InitMakesADatabaseTheReaderAccepts) {
  ok({"init", "me@example.com"});
  ok({"init", "me@example.com"});  // again: nothing new
  ChatDB db(path);
  EXPECT_TRUE(db.schemaProblems().empty());
  EXPECT_TRUE(db.missingOptionalColumns().empty());
  const auto chats = db.allChats();
  // The second init found the chat of the first, so there is one chat and not two.
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0].guid, "iMessage;-;me@example.com");
  EXPECT_EQ(chats[0].identifier, "me@example.com");
  EXPECT_TRUE(chats[0].isOneToOne());
  EXPECT_EQ(chats[0].service, "iMessage");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "Messages" / "Attachments"));
}

TEST_F(QuenboMessagesTest, InitUsesTheDataFolder) {
  const char* previous = std::getenv("QUENBO_HOME");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = previous ? previous : "";
  ::setenv("QUENBO_HOME", (folder / "home").c_str(), 1);
  // Calls runProcess directly, since run() would add --db and so bypass the folder taken from the
  // environment, which the child inherits.
  const ProcessResult result =
      runProcess(QUENBO_MESSAGES_PROGRAM, {QUENBO_MESSAGES_PROGRAM, "init", "+15551234567"},
                 testing::kPatienceSeconds);
  // Restored before the first ASSERT, which would leave the test early and pass the changed
  // variable on to later tests. An unset variable is unset again, not left empty.
  if (previous)
    ::setenv("QUENBO_HOME", saved.c_str(), 1);
  else
    ::unsetenv("QUENBO_HOME");
  ASSERT_TRUE(result.succeeded()) << result.errorOutput;
  EXPECT_TRUE(std::filesystem::exists(folder / "home" / "Messages" / "chat.db"));
}

TEST_F(QuenboMessagesTest, WritesWhatThePhoneSends) {
  ok({"init", "me@example.com"});
  // Each command prints the GUID of the message it wrote. The tapback and the reply below need the
  // GUID of this text to point at it.
  const std::string text = ok({"send", "buy milk tomorrow"});
  const std::string image = ok({"send", "--image", file("IMG_1.HEIC").string(), "receipt"});
  const std::string voice = ok({"send", "--voice", file("note.caf").string()});
  const std::string like = ok({"tapback", "like", text});
  const std::string reply = ok({"reply", text, "and", "eggs"});
  const std::string hidden = ok({"send", "--body-only", "only in the body"});

  const auto all = messages();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0].guid, text);
  EXPECT_EQ(all[0].text, "buy milk tomorrow");
  EXPECT_EQ(all[1].guid, image);
  EXPECT_EQ(all[1].text, "receipt");
  ASSERT_EQ(all[1].imagePaths.size(), 1u);
  // A picture keeps its file name, while a voice note is stored under the fixed name Audio
  // Message.caf.
  EXPECT_TRUE(all[1].imagePaths[0].ends_with("/IMG_1.HEIC"));
  EXPECT_TRUE(std::filesystem::exists(all[1].imagePaths[0]));
  EXPECT_EQ(all[2].guid, voice);
  EXPECT_TRUE(all[2].isVoiceOnly());
  EXPECT_TRUE(all[2].audioPath->ends_with("/Audio Message.caf"));
  EXPECT_EQ(all[3].guid, like);
  // A tapback is a message of its own: its type tells the reaction (2001 for like, 2004 for
  // emphasize), its target is the GUID behind "p:0/", and its text quotes the message reacted to.
  EXPECT_EQ(all[3].associatedMessageType, 2001);
  EXPECT_EQ(all[3].associatedMessageGUID, "p:0/" + text);
  EXPECT_EQ(all[3].text, "Liked “buy milk tomorrow”");
  EXPECT_EQ(all[4].guid, reply);
  EXPECT_EQ(all[4].text, "and eggs");
  EXPECT_EQ(all[4].threadOriginatorGUID, text);
  EXPECT_EQ(all[5].guid, hidden);
  EXPECT_EQ(all[5].text, "only in the body");
  // ChatDB gave the text of this message above, although its text column is empty.
  // MessagesDatabase returns the column itself and so shows where the text is not.
  const auto stored = MessagesDatabase::open(path)->message(hidden);
  EXPECT_EQ(stored->text, std::nullopt) << "the text column stays NULL";

  const std::string emphasis = ok({"tapback", "emphasize", reply});
  EXPECT_EQ(messages().back().associatedMessageType, 2004);
  EXPECT_EQ(messages().back().guid, emphasis);
}

// The chat is the user's alone, as the program keeps its data folder: a
// picture or voice note the user could share with others (0644, in a
// folder anyone may enter) comes in as a private file (0600) in private
// folders (0700), whatever the file mode mask of the shell that ran it.
TEST_F(QuenboMessagesTest, AttachmentsComeInAsPrivateFiles) {
  ok({"init", "me@example.com"});
  const auto picture = file("IMG_2.JPG");
  const auto voice = file("memo.caf");
  for (const auto& shared : {picture, voice})
    std::filesystem::permissions(shared, std::filesystem::perms(0644));
  std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
  // The child inherits this mask. Under 022 a file made with ordinary modes would be readable by
  // others, so the checks below cannot pass merely because the shell running the tests had a
  // stricter mask. The old mask is put back before the first ASSERT, as it belongs to the whole
  // test process.
  const mode_t mask = ::umask(022);
  ok({"send", "--image", picture.string(), "receipt"});
  ok({"send", "--voice", voice.string()});
  ::umask(mask);

  const auto all = messages();
  ASSERT_EQ(all.size(), 2u);
  ASSERT_EQ(all[0].imagePaths.size(), 1u);
  ASSERT_TRUE(all[1].audioPath);
  const auto mode = [](const std::filesystem::path& path) {
    // Keeps the nine read, write and execute bits and drops set-id and sticky bits, so the value
    // can be compared with an octal mode.
    return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777u;
  };
  for (const std::filesystem::path copied : {all[0].imagePaths[0], *all[1].audioPath}) {
    SCOPED_TRACE(copied.string());
    EXPECT_EQ(mode(copied), 0600u);
    // Every folder from the attachments folder down to the file's own.
    const auto attachments = path.parent_path() / "Attachments";
    // Walks up from the file's own folder and stops after checking Attachments. The length
    // comparison ends the loop if the file lies somewhere else; without it the walk would stay at
    // the root, which is its own parent.
    for (auto above = copied.parent_path(); above.string().size() >= attachments.string().size();
         above = above.parent_path()) {
      EXPECT_EQ(mode(above), 0700u) << above;
      if (above == attachments)
        break;
    }
  }
  EXPECT_EQ(mode(picture), 0644u) << "the user's own file stays as it was";
}

TEST_F(QuenboMessagesTest, ShowPrintsTheChatWithTheProgramsReplies) {
  ok({"init", "me@example.com"});
  const std::string text = ok({"send", "buy milk tomorrow"});
  // A text sent through this handler counts as the program's reply, so show lists it under Quenbo,
  // while send writes as the user and is listed under me.
  ok({"sendtochat", "iMessage;-;me@example.com", "📓 Quenbo:\n\n✅ Todo: buy milk"});
  ok({"tapback", "like", text});
  const ProcessResult shown = run({"show"});
  ASSERT_TRUE(shown.succeeded()) << shown.errorOutput;
  const std::string& out = shown.output;
  const auto mine = out.find("  me  " + text);
  const auto replyLine = out.find("  Quenbo  ");
  ASSERT_NE(mine, std::string::npos) << out;
  ASSERT_NE(replyLine, std::string::npos) << out;
  EXPECT_LT(mine, replyLine);
  EXPECT_NE(out.find("\n  buy milk tomorrow\n"), std::string::npos) << out;
  // The indent of two spaces is put before every line of the text, the empty one included, which
  // is why a line of two spaces stands in the middle.
  EXPECT_NE(out.find("\n  📓 Quenbo:\n  \n  ✅ Todo: buy milk\n"), std::string::npos) << out;
  EXPECT_NE(out.find("(tapback 2001 on p:0/" + text + ")"), std::string::npos) << out;
}

TEST_F(QuenboMessagesTest, TheSenderHandlersWriteAsTheMessagesApp) {
  ok({"init", "me@example.com"});
  ok({"sendtochat", "iMessage;-;me@example.com", "reply"});
  ok({"sendfiletochat", "iMessage;-;me@example.com", file("doc.pdf").string()});
  // The handle is matched without regard to case, so this goes into the chat that init made.
  ok({"sendtohandle", "ME@example.com", "by handle"});
  ok({"sendtohandle", "+1 555 000 1111", "to someone new"});
  const auto all = messages();
  // Four messages were sent, but the last went to a new chat with another handle, which messages()
  // does not read.
  ASSERT_EQ(all.size(), 3u);
  for (const ChatMessage& m : all)
    EXPECT_TRUE(m.isFromMe);
  EXPECT_EQ(all[0].text, "reply");
  EXPECT_TRUE(all[1].hasAttachments);
  EXPECT_EQ(all[2].text, "by handle");
  ChatDB db(path);
  // The new chat is found by the bare digits, although the handle was given with a plus sign, the
  // country code and spaces.
  EXPECT_EQ(db.oneToOneChatIDs({"5550001111"}).size(), 1u) << "a new chat for a new handle";
}

TEST_F(QuenboMessagesTest, TextsOnStandardInputArriveByteForByte) {
  using namespace std::string_literals;
  ok({"init", "me@example.com"});
  // The s suffix keeps the whole literal: a plain one would be cut at the NUL and give just "NUL".
  // A command-line argument cannot hold a NUL at all, so such a text has to come in on standard
  // input.
  const std::string texts[] = {
      "NUL\0inside"s,
      "\x01control\x1b[0m and DEL\x7f",
      "two\nlines\n",
      "",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    for (const auto& command : {std::vector<std::string>{"sendtochat", "--stdin",
                                                         "iMessage;-;me@example.com"},
                                std::vector<std::string>{"sendtohandle", "--stdin",
                                                         "me@example.com"},
                                std::vector<std::string>{"send", "--stdin"}}) {
      const ProcessResult result = run(command, text);
      ASSERT_TRUE(result.succeeded()) << command[0] << ": " << result.errorOutput;
      const std::string guid = result.output.substr(0, result.output.find('\n'));
      const auto stored = MessagesDatabase::open(path)->message(guid);
      ASSERT_TRUE(stored);
      // The empty text must be stored as an empty string, not as NULL: an optional without a value
      // would not equal it.
      EXPECT_EQ(stored->text, text) << command[0];
    }
  }
  // The words after a handler's value are its text, as before.
  ok({"sendtochat", "iMessage;-;me@example.com", "--stdin"});
  EXPECT_EQ(messages().back().text, "--stdin");
}

// "serve": handler calls one after the other on standard input, each framed
// by the lengths of its arguments; one answer line each; a call that fails
// is answered and the next one still taken; a broken frame ends it.
TEST_F(QuenboMessagesTest, ServeTakesHandlerCallsUntilItsInputEnds) {
  using namespace std::string_literals;
  ok({"init", "me@example.com"});
  const auto call = frame;
  const std::string chat = "iMessage;-;me@example.com";
  // Holds line breaks and something that looks like the sizes in a header, so it arrives whole
  // only if the reader goes by the byte counts and not by lines.
  const std::string odd = "two\nlines, a NUL\0 and 9 9\n"s;
  const ProcessResult result =
      run({"serve"}, call("sendtochat", chat, odd) + call("sendtochat", "nochat", "x") +
                         call("sendfiletochat", chat, file("doc.pdf").string()) +
                         call("sendtohandle", "ME@example.com", "") + call("wave", "a", "b"));
  ASSERT_TRUE(result.succeeded()) << result.errorOutput;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < result.output.size();) {
    const std::size_t end = result.output.find('\n', at);
    lines.push_back(result.output.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 5u) << result.output;
  EXPECT_TRUE(lines[0].starts_with("ok "));
  EXPECT_EQ(lines[1], "error 1 Can't get chat id \"nochat\"");
  EXPECT_TRUE(lines[2].starts_with("ok "));
  EXPECT_TRUE(lines[3].starts_with("ok "));
  EXPECT_EQ(lines[4], "error 2 unknown handler wave");
  // Skips the three characters of "ok " to leave the GUID.
  const auto stored = MessagesDatabase::open(path)->message(lines[0].substr(3));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->text, odd);
  const auto all = messages();
  // Five calls were answered and three of them wrote a message; the two that failed left nothing
  // behind.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(all[1].hasAttachments);
  EXPECT_EQ(all[2].text.value_or(""), "");

  // A frame that does not read, and input that ends inside a call.
  for (const std::string& broken :
       {"sendtochat 5\n"s + call("sendtochat", chat, "never"),
        "sendtochat x 1\nab"s + call("sendtochat", chat, "never"), "sendtochat 3 10\nabc"s}) {
    // The first header lacks a size and the second has one that is no number; a sound call follows
    // both, to show that it is not run. The third announces 3 + 10 bytes, but its input ends after
    // 3.
    SCOPED_TRACE(broken);
    const ProcessResult ended = run({"serve"}, broken);
    EXPECT_EQ(ended.exitStatus, 2);
    EXPECT_TRUE(ended.output.starts_with("error 2 ")) << ended.output;
  }
  EXPECT_EQ(messages().size(), 3u) << "nothing after a broken call";
}

// "serve" keeps the database open between calls, yet every call writes into
// the file that is at the path when it comes: one put in place of the old
// (whose log another program is still writing) or made anew after the old
// was removed. Closing the old one must not touch the new one's log.
TEST_F(QuenboMessagesTest, ServeWritesIntoTheFileThatIsAtThePathNow) {
  ok({"init", "me@example.com"});
  const std::string chatGUID = "iMessage;-;me@example.com";
  // One process answers the calls of the whole test, so a file replaced between two calls is met
  // by a helper that had the earlier one open.
  CoProcess serve(QUENBO_MESSAGES_PROGRAM,
                  {QUENBO_MESSAGES_PROGRAM, "--db", path.string(), "serve"});
  serve.start();
  const auto send = [&](const std::string& text) {
    // A call without an answer gives "(none)", which fails the check of its beginning.
    return serve.exchange(frame("sendtochat", chatGUID, text), testing::kPatienceSeconds)
        .answer.value_or("(none)");
  };
  const auto texts = [&] {
    std::vector<std::string> all;
    for (const ChatMessage& message : messages())
      all.push_back(message.text.value_or(""));
    return all;
  };
  const auto removeDatabase = [&] {
    // The database, its write-ahead log and its shared memory file go together: a log left behind
    // would lie beside a different database. A file that is not there is passed over.
    for (const char* suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(path.string() + suffix);
  };
  ASSERT_TRUE(send("into the first").starts_with("ok "));

  // Another database renamed into place, the old one's log gone with it; the
  // phone writes into it and keeps it open, its row still in the log.
  const auto elsewhere = folder / "elsewhere" / "chat.db";
  MessagesChat chat;
  {
    // Kept in a block of its own so that this handle is gone before the file is renamed. The chat
    // outlives it, because the phone's message below is appended to the same chat.
    auto made = MessagesDatabase::create(elsewhere);
    chat = made->ensureChat("me@example.com");
    NewMessage first;
    first.text = "made elsewhere";
    made->append(chat, first);
  }
  removeDatabase();
  std::filesystem::rename(elsewhere, path);
  // Stays open during the next call, when the helper has to leave the old file for this one. The
  // phone's row in the list below shows that the new log came through that.
  auto phone = MessagesDatabase::open(path);
  NewMessage fromPhone;
  fromPhone.text = "from the phone";
  phone->append(chat, fromPhone);
  EXPECT_TRUE(send("into the second").starts_with("ok "));
  EXPECT_EQ(texts(), (std::vector<std::string>{"made elsewhere", "from the phone",
                                                "into the second"}));
  // Lets go of the second database before its files are removed.
  phone.reset();

  // Removed: the call fails as a fresh start would; made anew: written again.
  removeDatabase();
  EXPECT_TRUE(send("into none").starts_with("error 1 No Messages database at "));
  ok({"init", "me@example.com"});
  EXPECT_TRUE(send("into the third").starts_with("ok "));
  EXPECT_EQ(texts(), (std::vector<std::string>{"into the third"}));
  EXPECT_TRUE(serve.running()) << "one helper all along";
}

TEST_F(QuenboMessagesTest, BadCommandsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  // Status 1 stands for a command that was understood but could not be carried out, 2 for one that
  // was given wrongly. The unknown command gets 2 although there is no database either, so the
  // name is checked first.
  const Case beforeInit[] = {
      {{"send", "x"}, 1, "No Messages database at"},
      {{"frobnicate"}, 2, "unknown command frobnicate"},
      {{}, 2, "no command"},
  };
  for (const Case& c : beforeInit) {
    const ProcessResult result = run(c.args);
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_NE(result.errorOutput.find(c.says), std::string::npos) << result.errorOutput;
  }
  ok({"init", "me@example.com"});
  // The unknown tapback gets 2 although no message has the GUID G: the reaction is checked before
  // the message is looked up.
  const Case afterInit[] = {
      {{"tapback", "wave", "G"}, 2, "unknown tapback wave"},
      {{"tapback", "like", "NO-SUCH"}, 1, "no message with the GUID NO-SUCH"},
      {{"send"}, 2, "send needs a text or a file"},
      {{"send", "--image", "/no/such/file.jpg"}, 1, "no file at /no/such/file.jpg"},
      {{"sendtochat", "nochat", "x"}, 1, "Can't get chat id \"nochat\""},
      {{"sendtochat", "--stdin"}, 2, "usage: sendtochat CHAT-GUID TEXT"},
      {{"sendtohandle", "me@example.com"}, 2, "usage: sendtohandle HANDLE TEXT"},
      {{"send", "--stdin", "more"}, 2, "--stdin takes the text from standard input"},
  };
  for (const Case& c : afterInit) {
    const ProcessResult result = run(c.args);
    EXPECT_EQ(result.exitStatus, c.status) << c.says;
    EXPECT_NE(result.errorOutput.find(c.says), std::string::npos) << result.errorOutput;
  }
  // None of the refused commands may leave a message behind, not even the one that failed on its
  // missing file.
  EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace pavisk
