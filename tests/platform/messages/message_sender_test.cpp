/*
 * Drives MessageSender against the real helper at QUENBO_MESSAGES_PROGRAM, or against shell
 * scripts that fail in a chosen way, and reads the chat database back to see what was written. A
 * sender first runs its program with the argument `version` to check it, then starts a helper that
 * takes sends on its standard input. The scripts therefore answer `version` with success and
 * misbehave only afterwards, unless the check itself is to fail. Marker files tell a test how far
 * a script got, and a ManualClock lets a time limit pass without waiting for it.
 */
#include "platform/messages/message_sender.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <set>
#include <thread>

#include "core/messages/chat_db.hpp"
#include "core/messages/chat_db_fixture.hpp"
#include "fakes/manual_clock.hpp"
#include "support/core_log.hpp"
#include "support/eventually.hpp"

namespace pavisk {
namespace {

using testing::ChatDBFixture;
using testing::eventually;
using testing::kPatienceSeconds;
using testing::ManualClock;

// The end of a failed send's text: the stand-in as the user's shell runs
// it, here its whole path (the test folders are not on PATH).
std::string hintFor(const std::filesystem::path& program) {
  // The path goes in unquoted, which fits only programs whose path needs no quoting; the test with
  // a space in the path builds its text itself.
  return ". Check that " + program.string() + " runs (" + program.string() + " version).";
}
// Before any program was looked for.
const std::string kHint = ". Check that quenbo-messages runs (quenbo-messages version).";

class MessageSenderTest : public ::testing::Test {
 protected:
  // A time limit that a helper at work never reaches on a busy machine;
  // with `clock`, one that passes only when the test moves it.
  MessageSender sender(MessageSender::Target target, std::filesystem::path program = {},
                       double timeout = kPatienceSeconds, Clock* clock = nullptr) {
    // An empty `program` stands for the real helper. The sender is returned as a temporary, so it
    // is built right in the caller's variable and need not be movable.
    return MessageSender(
        std::move(target),
        MessageSender::Options{.program = program.empty() ? QUENBO_MESSAGES_PROGRAM : program,
                               .database = db.path,
                               .timeoutSeconds = timeout,
                               .clock = clock});
  }
  ChatMessage lastMessage() {
    // A fresh ChatDB is opened for each look. The count is checked with EXPECT, as ASSERT cannot
    // be used in a function that returns a value; an empty ChatMessage then stands in, because
    // back() on an empty vector is undefined.
    const auto messages = ChatDB(db.path).recentMessages({db.chat.rowID}, 1);
    EXPECT_EQ(messages.size(), 1u);
    return messages.empty() ? ChatMessage() : messages.back();
  }
  std::filesystem::path script(const std::string& name, const std::string& body) {
    // The sender runs the file itself, so it needs the `#!` line and, once written, the execute
    // permission.
    const auto path = db.file(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Outlives the senders local to a test body, since the fixture object is destroyed after the
  // body returns.
  ChatDBFixture db;
};

TEST_F(MessageSenderTest, RecordsTheReplyAsASentMessageOfTheChat) {
  // A message already in the chat, so lastMessage() has to pick the reply over it.
  db.add("buy milk tomorrow");
  MessageSender s = sender(MessageSender::Target::chat(db.chat.guid));
  s.send("📓 Quenbo:\n\n✅ Todo: buy milk (tomorrow)");
  const ChatMessage reply = lastMessage();
  EXPECT_EQ(reply.text, "📓 Quenbo:\n\n✅ Todo: buy milk (tomorrow)");
  EXPECT_TRUE(reply.isFromMe);
  EXPECT_EQ(reply.handle, "+15551234567");
  EXPECT_EQ(reply.service, "iMessage");
  // Looked up again by guid to see the stored isSent and attributedBody as well.
  const auto stored = db.writer->message(reply.guid);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->isSent);
  EXPECT_TRUE(stored->attributedBody.has_value());

  s.send("second");
  EXPECT_EQ(lastMessage().text, "second");
  // compileCount() counts looks for the program, not sends: two sends, one look.
  EXPECT_EQ(s.compileCount(), 1) << "the program is found and checked once";
  EXPECT_EQ(s.compiledProgram(), std::filesystem::path(QUENBO_MESSAGES_PROGRAM));
}

TEST_F(MessageSenderTest, TextsPassUnchangedWhateverTheyHold) {
  using namespace std::string_literals;
  MessageSender s = sender(MessageSender::Target::chat(db.chat.guid));
  // The first text would pass for options if it were an argument, and the second would run
  // commands if a shell saw it. The text with a NUL in the middle needs the `s` suffix, as a plain
  // literal would be cut at the NUL. The last one is 300,000 + 1 + 1,000 = 301,001 bytes.
  const std::string texts[] = {
      "-n --db /etc/passwd",
      "$(touch /tmp/pwned) `id` ; rm -rf / | cat & \"quoted\" 'single' \\ \n\ttab",
      "",
      "emoji 🏃‍♀️ and ünïcödé",
      "a NUL\0in the middle\0"s,
      "control \x01\x07\x1b[31m characters\x7f and\r\nline ends\r",
      // Longer than one argument may be, and than a pipe holds at once.
      std::string(300'000, 'x') + "\n" + std::string(1000, '\0'),
  };
  for (const std::string& text : texts) {
    // Only the first 80 bytes go into the trace, or a failure would print the whole long text.
    SCOPED_TRACE(text.substr(0, 80));
    s.send(text);
    // The comparison uses the row stored under the last message's guid, so each pass checks the
    // text it has just sent and not an earlier one.
    const auto stored = db.writer->message(lastMessage().guid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text, text);
  }
}

TEST_F(MessageSenderTest, SendsAFileIntoTheChat) {
  MessageSender s = sender(MessageSender::Target::chat(db.chat.guid));
  // This send need only succeed; what is read back below is the photo, which is the later message.
  s.sendFile(db.file("Quenbo Health.shortcut", "shortcut bytes"));
  s.sendFile(db.file("photo.jpg", "jpeg bytes"));
  const ChatMessage photo = lastMessage();
  ASSERT_EQ(photo.imagePaths.size(), 1u);
  std::ifstream copied(photo.imagePaths[0], std::ios::binary);
  // The extra parentheses around the first argument matter: without them the line would declare a
  // function instead of reading the file.
  std::string contents((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>());
  EXPECT_EQ(contents, "jpeg bytes");
  EXPECT_TRUE(photo.isFromMe);
  EXPECT_TRUE(photo.hasAttachments);
}

TEST_F(MessageSenderTest, AHandleTargetSendsToItsChatAndRefusesFiles) {
  // The number is written with spaces and brackets, while the chat holds it as +15551234567, so
  // the match cannot be on the bare characters.
  MessageSender s = sender(MessageSender::Target::handle("+1 (555) 123-4567"));
  try {
    s.sendFile(db.file("x.jpg"));
    FAIL() << "expected an error";
  } catch (const MessageSendError& error) {
    EXPECT_EQ(error.kind(), MessageSendError::Kind::execute);
    // The hint holds the bare program name because no program had been looked for yet; the
    // failures after a look name the whole path.
    EXPECT_EQ(error.what(), "Messages send failed: files can only go to a chat" + kHint);
  }
  EXPECT_EQ(s.compileCount(), 0) << "refused before looking for the program";
  s.send("to the handle");
  EXPECT_EQ(lastMessage().text, "to the handle") << "the existing chat with that number";
}

TEST_F(MessageSenderTest, FailuresCarryTheUsersTexts) {
  MessageSender unknownChat = sender(MessageSender::Target::chat("iMessage;-;nobody"));
  try {
    unknownChat.send("x");
    FAIL() << "expected an error";
  } catch (const MessageSendError& error) {
    EXPECT_EQ(error.kind(), MessageSendError::Kind::execute);
    // The number in brackets is the helper's exit status, as the scripts show: `exit 1` gives (1)
    // and `exit 3` gives (3). The "quenbo-messages: " in front of the helper's own words is
    // dropped.
    EXPECT_EQ(error.what(),
              "Messages send failed: Can't get chat id \"iMessage;-;nobody\" (1)" +
                  hintFor(QUENBO_MESSAGES_PROGRAM));
  }
  EXPECT_THROW(unknownChat.send("y"), MessageSendError);
  EXPECT_EQ(unknownChat.compileCount(), 1) << "a failed send does not look for the program again";

  // A helper that refuses before reading the text: the send fails with its
  // words, and the text it left unread harms nothing.
  const auto refusing = script("refusing", R"(if [ "$1" = version ]; then exit 0; fi
echo "quenbo-messages: Messages is offline" >&2; exit 1)");
  MessageSender offline = sender(MessageSender::Target::chat(db.chat.guid), refusing);
  try {
    // A million bytes are more than a pipe holds by default, so the script exits with part of the
    // text unread. Writing to a pipe nobody reads raises SIGPIPE, which ends a process by default;
    // reaching the catch shows the sender lives through it.
    offline.send(std::string(1'000'000, 'x'));
    FAIL() << "expected an error";
  } catch (const MessageSendError& error) {
    EXPECT_EQ(error.what(), "Messages send failed: Messages is offline (1)" + hintFor(refusing));
  }
}

TEST_F(MessageSenderTest, AProgramThatCannotBeFoundOrCheckedIsLookedForAgain) {
  const std::filesystem::path missing = db.folder / "no-such-program";
  MessageSender s = sender(MessageSender::Target::chat(db.chat.guid), missing);
  // This look counts as the first, which is why the loop further down starts at 2.
  EXPECT_THROW(s.prepare(), MessageSendError);
  EXPECT_EQ(s.compileCount(), 1);
  MessageSender found = sender(MessageSender::Target::chat(db.chat.guid));
  found.prepare();
  found.prepare();
  EXPECT_EQ(found.compileCount(), 1) << "checked once";

  // Each failed send looks once more, so the count equals `i` after each pass: 2, then 3.
  for (int i = 2; i <= 3; ++i) {
    try {
      s.send("x");
      FAIL() << "expected an error";
    } catch (const MessageSendError& error) {
      // The kind is `compile`, not `execute`, when the program was never ready, and the text then
      // carries no hint.
      EXPECT_EQ(error.kind(), MessageSendError::Kind::compile);
      EXPECT_EQ(error.what(),
                "Messages sender not ready: quenbo-messages was not found at " + missing.string());
    }
    EXPECT_EQ(s.compileCount(), i);
  }

  // The script ignores its arguments, so even the `version` check ends with status 3 and no send
  // is tried.
  const auto broken = script("broken", "echo 'quenbo-messages: cannot start' >&2; exit 3");
  MessageSender b = sender(MessageSender::Target::chat(db.chat.guid), broken);
  try {
    b.send("x");
    FAIL() << "expected an error";
  } catch (const MessageSendError& error) {
    EXPECT_EQ(error.what(), std::string("Messages sender not ready: cannot start (3)"));
  }
  // A program that failed its check is not kept as the one found.
  EXPECT_EQ(b.compiledProgram(), std::nullopt);
}

// The setup view's check runs the program again only when what it found
// last time changed or failed.
TEST_F(MessageSenderTest, ThePermissionCheckRunsTheProgramAgainOnlyWhenItChanged) {
  const std::filesystem::path runs = db.folder / "runs";
  // Each run appends one line, its first argument, so the newlines in the file are the number of
  // runs.
  const std::string body = "echo \"$1\" >> '" + runs.string() + "'; exit 0";
  const auto program = script("checked", body);
  const auto runCount = [&] {
    std::ifstream in(runs);
    return static_cast<int>(std::count(std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>(), '\n'));
  };
  // One object serves all the steps, since it is what remembers the last result.
  SenderCheck check(MessageSender::Options{.program = program, .database = db.path});

  struct Step {
    const char* what;
    std::function<void()> change;
    bool passes;
    // A running total, as the file of runs is never cleared between steps.
    int runsAfter;
  };
  const auto replaced = [&](const std::string& newBody) {
    // `newBody` is captured by copy: the string it refers to is gone by the time the step runs.
    // The rest belongs to the test body and may be held by reference.
    return [&, newBody] {
      // Writing under another name and renaming puts a new file at the program's path in one step,
      // instead of rewriting the old one.
      const auto fresh = script("checked.new", newBody);
      std::filesystem::rename(fresh, program);
    };
  };
  // The steps build on each other, so their order matters. A file that is not executable or not
  // there fails without a run, leaving the total at 1 and at 5. A success is remembered, while a
  // failed run is not: the unchanged failing program runs again, from 3 to 4.
  const Step steps[] = {
      {"first check", [] {}, true, 1},
      {"nothing changed", [] {}, true, 1},
      {"made not executable", [&] { ::chmod(program.c_str(), 0644); }, false, 1},
      {"executable again", [&] { ::chmod(program.c_str(), 0755); }, true, 2},
      {"replaced by a program that fails", replaced("echo \"$1\" >> '" + runs.string() + "'; exit 3"),
       false, 3},
      {"failing: checked each time", [] {}, false, 4},
      {"replaced by a working one", replaced(body), true, 5},
      {"nothing changed again", [] {}, true, 5},
      {"removed", [&] { std::filesystem::remove(program); }, false, 5},
  };
  for (const Step& step : steps) {
    step.change();
    if (step.passes)
      EXPECT_NO_THROW(check.check()) << step.what;
    else
      EXPECT_THROW(check.check(), MessageSendError) << step.what;
    EXPECT_EQ(runCount(), step.runsAfter) << step.what;
  }
}

// All of a sender's sends go through one helper kept running, which ends
// with the sender.
TEST_F(MessageSenderTest, OneHelperTakesEverySendAndEndsWithTheSender) {
  // Declared outside the block so that the process can still be asked about after the sender is
  // destroyed.
  int helper = -1;
  {
    MessageSender s = sender(MessageSender::Target::chat(db.chat.guid));
    for (int i = 0; i < 5; ++i)
      s.send("reply " + std::to_string(i));
    s.sendFile(db.file("photo.jpg", "jpeg bytes"));
    s.send("after the file");
    EXPECT_EQ(s.helperStarts(), 1);
    helper = s.helperProcess();
    ASSERT_GT(helper, 0);
    // Signal 0 sends nothing; it only tells whether the process exists.
    EXPECT_EQ(::kill(helper, 0), 0) << "still running between sends";
    EXPECT_EQ(lastMessage().text, "after the file");
  }
  // A process that ended but was not reaped would still be found here, so ESRCH shows that the
  // sender also waited for its helper.
  EXPECT_EQ(::kill(helper, 0), -1);
  EXPECT_EQ(errno, ESRCH) << "gone with the sender";
  std::vector<std::string> texts;
  // The limit of 100 is well above the seven messages expected, so a duplicate would show up too.
  for (const ChatMessage& message : ChatDB(db.path).recentMessages({db.chat.rowID}, 100))
    texts.push_back(message.hasAttachments ? "[file]" : message.text.value_or(""));
  EXPECT_EQ(texts, (std::vector<std::string>{"reply 0", "reply 1", "reply 2", "reply 3",
                                             "reply 4", "[file]", "after the file"}))
      << "written once each, in the order sent";
}

// A helper that went while no send was under way is started again, and the
// send goes once.
TEST_F(MessageSenderTest, AHelperThatWentBetweenSendsIsStartedAgain) {
  MessageSender s = sender(MessageSender::Target::chat(db.chat.guid));
  s.send("first");
  const int helper = s.helperProcess();
  ASSERT_GT(helper, 0);
  ASSERT_EQ(::kill(helper, SIGKILL), 0);
  // Gone (a zombie the sender has not reaped yet), before the next send.
  const auto gone = [helper] {
    // The state letter follows the process name, which stands in brackets and may hold a bracket
    // itself, hence the search for the last one. In "41 (sh) Z 7" it is at index 6 and the state
    // at 8. A process already reaped has no such file, so the text is empty and the answer is
    // false.
    std::ifstream stat("/proc/" + std::to_string(helper) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'Z';
  };
  // The wait is bounded, so a helper that never becomes a zombie fails the test instead of hanging
  // it.
  for (int i = 0; i < 100000 && !gone(); ++i)
    std::this_thread::yield();
  ASSERT_TRUE(gone());
  s.send("second");
  EXPECT_EQ(s.helperStarts(), 2);
  const auto messages = ChatDB(db.path).recentMessages({db.chat.rowID}, 100);
  // Must stop the test on failure, as messages[1] is read next.
  ASSERT_EQ(messages.size(), 2u) << "each send written once";
  EXPECT_EQ(messages[1].text, "second");
}

// A helper that dies or hangs once it took a send in may or may not have
// written it: the send fails with its words and is not made again (the outbox
// decides); what it wrote to standard error is logged; the next send starts a
// new helper (here the real one) and goes once. The time limit passes on a
// clock the test moves once the helper hangs, so a slow machine makes no
// difference.
TEST_F(MessageSenderTest, AHelperThatDiesOrHangsInACallFailsItOnceAndIsReplaced) {
  struct Case {
    const char* name;
    const char* then;  // what the first helper does after taking the call in
    bool hangs;
    // Without the hint, which depends on the script's path and is added inside the loop.
    std::string error;
  };
  const Case cases[] = {
      {"dies", "exit 1", false, "Messages send failed: the Messages app quit (1)"},
      {"hangs", "exec sleep 60", true, "Messages send failed: no answer within 0.5 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fixture for each case, so that the marker files and the database start empty.
    ChatDBFixture chat;
    const auto taken = chat.folder.path() / "taken";
    const auto started = chat.folder.path() / "started";
    const auto hung = chat.folder.path() / "hung";
    // The first start creates `started`, takes one call line, notes it in `taken`, complains on
    // standard error and then dies or hangs. A later start finds `started` and becomes the real
    // helper. The `version` check is answered before that marker is touched, or it would use up
    // the first start.
    const auto path =
        chat.file(std::string("helper-") + c.name,
                  "#!/bin/sh\n[ \"$1\" = version ] && exit 0\n"
                  "if [ -e \"" +
                      started.string() + "\" ]; then exec \"" + QUENBO_MESSAGES_PROGRAM +
                      "\" \"$@\"; fi\n"
                      "touch \"" +
                      started.string() +
                      "\"\n"
                      "read -r call\necho \"$call\" >> \"" +
                      taken.string() +
                      "\"\n"
                      "echo \"quenbo-messages: the Messages app quit\" >&2\n"
                      "touch \"" +
                      hung.string() + "\"\n" + c.then + "\n");
    ::chmod(path.c_str(), 0755);
    ManualClock clock;
    // Built directly because sender() would use the database of the test's own fixture.
    MessageSender s(
        MessageSender::Target::chat(chat.chat.guid),
        MessageSender::Options{
            .program = path, .database = chat.path, .timeoutSeconds = 0.5, .clock = &clock});
    ScopedLogCapture log;
    // The send blocks until it is answered or timed out, so it runs in a thread of its own while
    // this one moves the clock.
    std::future<void> first = std::async(std::launch::async, [&s] { s.send("hello"); });
    if (c.hangs) {
      // The half second passes once the helper took the call in and hangs.
      EXPECT_TRUE(eventually([&] { return std::filesystem::exists(hung); }));
      // The clock moves by exactly the limit, so a wait of 0.5 s already counts as over. It moves
      // even if the marker never showed, since otherwise get() could wait without end.
      clock.advance(0.5);
    }
    try {
      // get() throws here what send() threw in the other thread.
      first.get();
      FAIL() << "expected an error";
    } catch (const MessageSendError& error) {
      EXPECT_EQ(error.kind(), MessageSendError::Kind::execute);
      EXPECT_EQ(error.what(), c.error + hintFor(path));
    }
    EXPECT_EQ(s.helperProcess(), -1) << "the first helper is gone";
    // The log keeps the helper's line whole, with its prefix. When the helper hangs this is the
    // only place its words appear, as the error then speaks of the time limit.
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[sender] quenbo-messages said: quenbo-messages: the Messages app quit"),
              lines.end())
        << ::testing::PrintToString(lines);

    s.send("second");
    EXPECT_EQ(s.helperStarts(), 2);
    std::ifstream in(taken);
    std::vector<std::string> calls;
    for (std::string line; std::getline(in, line);)
      calls.push_back(line);
    // The call line holds the command, the length of the chat's guid and the length of the text: 5
    // for "hello". The real helper does not write to this file, so "second" leaves no line.
    EXPECT_EQ(calls, std::vector<std::string>{"sendtochat " +
                                              std::to_string(chat.chat.guid.size()) + " 5"})
        << "the first call went to the first helper only";
    std::vector<std::string> texts;
    for (const ChatMessage& message : ChatDB(chat.path).recentMessages({chat.chat.rowID}, 100))
      texts.push_back(message.text.value_or(""));
    EXPECT_EQ(texts, std::vector<std::string>{"second"}) << "the failed send not made again";
  }
}

// A helper that answers what no helper says is not trusted with the next
// send: that one goes through a new helper.
TEST_F(MessageSenderTest, AHelperThatAnswersNonsenseIsReplaced) {
  const auto started = db.folder.path() / "started";
  // The script answers one call with a line of its own and then stays alive, so it is the answer,
  // not an exit, that gets it replaced.
  const auto odd = script("odd", "[ \"$1\" = version ] && exit 0\n"
                                 "if [ -e \"" + started.string() + "\" ]; then exec \"" +
                                     QUENBO_MESSAGES_PROGRAM + "\" \"$@\"; fi\n"
                                 "touch \"" + started.string() + "\"\n"
                                 "read -r call\necho 'hello there'\nexec sleep 60");
  MessageSender s = sender(MessageSender::Target::chat(db.chat.guid), odd);
  try {
    s.send("first");
    FAIL() << "expected an error";
  } catch (const MessageSendError& error) {
    EXPECT_EQ(error.what(), "Messages send failed: unexpected answer: hello there" + hintFor(odd));
  }
  s.send("second");
  EXPECT_EQ(s.helperStarts(), 2);
  EXPECT_EQ(lastMessage().text, "second");
}

// The command a failed send names is one the user's shell runs: the bare
// name where PATH finds that very program, else its whole path (quoted
// where it holds a space); a program of the same name elsewhere on PATH is
// not the one that failed.
TEST_F(MessageSenderTest, AFailedSendNamesTheStandInAsTheShellFindsIt) {
  const auto folder = db.folder / "my tools";
  std::filesystem::create_directories(folder);
  const auto helper = folder / "quenbo-messages";
  {
    // The inner block closes the file before it is run: the words must be flushed, and a file
    // still open for writing cannot be executed.
    std::ofstream out(helper);
    out << "#!/bin/sh\n[ \"$1\" = version ] && exit 0\n"
           "echo \"quenbo-messages: Messages is offline\" >&2; exit 1\n";
  }
  ::chmod(helper.c_str(), 0755);
  const auto other = db.folder / "other";
  std::filesystem::create_directories(other);
  // Copied after the chmod, so the copy is executable as well and counts as a match on PATH.
  std::filesystem::copy_file(helper, other / "quenbo-messages");

  const char* before = std::getenv("PATH");
  // Copied at once, because setenv() may invalidate the pointer from getenv().
  const std::string saved = before ? before : "";
  struct Case {
    std::string path;
    std::string command;
  };
  // In the second case the bare name would reach the copy in `other`, which stands first, so the
  // full path is needed; in the third it reaches `helper` itself.
  const Case cases[] = {
      {"/usr/bin:/bin", "'" + helper.string() + "'"},
      {other.string() + ":" + folder.string(), "'" + helper.string() + "'"},
      {"/usr/bin:" + folder.string(), "quenbo-messages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ::setenv("PATH", c.path.c_str(), 1);
    MessageSender s = sender(MessageSender::Target::chat(db.chat.guid), helper);
    try {
      s.send("x");
      // FAIL would return from the test and leave PATH changed for the tests after it; this notes
      // the failure and goes on to the line that restores it.
      ADD_FAILURE() << "expected an error";
    } catch (const MessageSendError& error) {
      EXPECT_EQ(error.what(), "Messages send failed: Messages is offline (1). Check that " +
                                  c.command + " runs (" + c.command + " version).");
    }
    // Only the program is set: the command can be worked out without a sender, and must agree with
    // the one in the error.
    MessageSender::Options options;
    options.program = helper;
    EXPECT_EQ(MessageSender::command(options), c.command);
  }
  ::setenv("PATH", saved.c_str(), 1);
}

// Sends from several threads at once go one after the other, each once.
TEST_F(MessageSenderTest, SendsFromSeveralThreadsAreEachWrittenOnce) {
  MessageSender s = sender(MessageSender::Target::chat(db.chat.guid));
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    // `t` is copied, since the loop changes it while the threads run; `s` may be shared by
    // reference because the threads are joined before it goes.
    threads.emplace_back([&s, t] {
      for (int i = 0; i < 10; ++i)
        s.send("thread " + std::to_string(t) + " reply " + std::to_string(i));
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  // The order between threads is open, so the texts are compared as a multiset, which still counts
  // duplicates where a set would hide them. All 3 × 10 = 30 fit in the limit of 100.
  std::multiset<std::string> texts;
  for (const ChatMessage& message : ChatDB(db.path).recentMessages({db.chat.rowID}, 100))
    texts.insert(message.text.value_or(""));
  std::multiset<std::string> expected;
  for (int t = 0; t < 3; ++t) {
    for (int i = 0; i < 10; ++i)
      expected.insert("thread " + std::to_string(t) + " reply " + std::to_string(i));
  }
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(s.helperStarts(), 1);
}

TEST_F(MessageSenderTest, AProgramThatHangsIsStoppedAndTheSendFails) {
  const auto taken = db.folder.path() / "taken";
  // `exec` turns the shell into the sleep, so the process the sender stops is the one that hangs
  // and no child is left behind.
  const auto hangs = script("hangs", "[ \"$1\" = version ] && exit 0\nread -r call\ntouch '" +
                                         taken.string() + "'\nexec sleep 60");
  ManualClock clock;
  MessageSender s = sender(MessageSender::Target::chat(db.chat.guid), hangs, 0.3, &clock);
  // Declared after the sender and the clock, so it is destroyed first; its destructor waits for
  // the thread, which therefore never outlives what it uses.
  std::future<void> sending = std::async(std::launch::async, [&s] { s.send("x"); });
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(taken); }));
  clock.advance(0.3);
  try {
    sending.get();
    FAIL() << "expected an error";
  } catch (const MessageSendError& error) {
    EXPECT_EQ(error.what(), "Messages send failed: no answer within 0.3 s" + hintFor(hangs));
  }
  EXPECT_EQ(s.helperProcess(), -1) << "stopped";
}

}  // namespace
}  // namespace pavisk
