// The real program as a user runs it: quenbo-messages makes the Messages
// database, quenbo runs headless on a temporary data folder, messages go in
// through quenbo-messages and the replies come back in chat.db.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/messages/chat_db.hpp"
#include "platform/vision/phone_photos.hpp"
#include "support/clock.hpp"
#include "support/files.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"
#include "support/messages_channel.hpp"
#include "support/quenbo_program.hpp"
#include "support/temp_folder.hpp"
#include "support/tools.hpp"

namespace pavisk::testing {
namespace {

// Waits until the program's listener is on, then turns capture replies on
// and waits for that reply.
void waitUntilRunningWithRepliesOn(QuenboProgram& program, const Phone& phone) {
  ASSERT_TRUE(eventually([&] {
    return program.log().find("running; the listener is on") != std::string::npos;
  })) << program.log();
  phone.send("replies on");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), "📓") == 1; })) << phone.show();
}

// "buy milk tomorrow" spoken into note.wav and "Pick up the parcel" drawn
// into parcel.png, in `folder`: (the voice note, the picture).
std::pair<std::filesystem::path, std::filesystem::path> parcelVoiceNoteAndPicture(
    const std::filesystem::path& folder) {
  const auto voice = folder / "note.wav";
  const auto picture = folder / "parcel.png";
  runTool("flite", {"-voice", "kal", "-t", "buy milk tomorrow", "-o", voice.string()});
  runTool("convert",
          {"-size", "900x300", "xc:white", "-font",
           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "-pointsize", "48", "-fill", "black",
           "-annotate", "+60+160", "Pick up the parcel", picture.string()});
  return {voice, picture};
}

TEST(QuenboEndToEndTest, RunsHeadlessAnswersInTheChatStopsCleanlyAndReplaysNothing) {
  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");
  const auto log = home / "quenbo.log";
  const std::string marker = "📓";

  auto program = std::make_unique<QuenboProgram>(
      home.path(), log, std::vector<std::string>{"--headless", "--handle", "me@example.com"});
  ASSERT_TRUE(program->started());
  ASSERT_TRUE(eventually([&] {
    return program->log().find("running; the listener is on") != std::string::npos;
  })) << program->log();

  phone.send("replies on");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), marker) == 1; })) << phone.show();
  phone.send("buy milk today");
  phone.send("https://127.0.0.1:9/article");
  phone.send("note: the spare key is under the blue pot");
  phone.send("today");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), marker) == 5; }))
      << phone.show() << program->log();
  const std::string chat = phone.show();
  EXPECT_NE(chat.find("milk"), std::string::npos) << chat;
  EXPECT_NE(chat.find("spare key"), std::string::npos) << chat;

  // The reminder is an iCalendar file in the calendar folder.
  bool filed = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.calendars())) {
    if (entry.path().extension() == ".ics")
      filed = filed || readText(entry.path()).find("milk") != std::string::npos;
  }
  EXPECT_TRUE(filed);

  // The dashboard answers with the token server.json gives, and lists it.
  const Json server = Json::parse(readText(home / "server.json"));
  HttpCall today;
  today.target = "/api/today";
  today.headers = {"Authorization: Bearer " + server.at("token").get<std::string>()};
  const HttpResult answer = httpRequest(server.at("port").get<std::uint16_t>(), today);
  EXPECT_EQ(answer.status, 200) << answer.body << answer.error;
  EXPECT_NE(answer.body.find("milk"), std::string::npos) << answer.body;
  EXPECT_EQ(program->terminate(), 0) << program->log();

  // A restart reads the same folder and answers only what is new.
  program = std::make_unique<QuenboProgram>(home.path(), log, std::vector<std::string>{"--headless"});
  ASSERT_TRUE(eventually([&] { return occurrences(program->log(), "running; the listener is on") == 2; }))
      << program->log();
  phone.send("todos");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), marker) == 6; })) << phone.show();
  const std::string after = phone.show();
  EXPECT_EQ(occurrences(after, marker), 6);
  EXPECT_NE(after.rfind("milk"), after.find("milk")) << after;  // the todos list names it again
  EXPECT_EQ(program->terminate(), 0) << program->log();
}

// A message holding a NUL and other control characters: it is saved with
// them dropped from the calendar file, its reply (which quotes them) goes
// out, and nothing behind it waits.
TEST(QuenboEndToEndTest, ControlCharactersInAMessageHoldNothingBack) {
  using namespace std::string_literals;
  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");
  const std::string marker = "📓";
  QuenboProgram program(home.path(), home / "quenbo.log", {"--headless", "--handle", "me@example.com"});
  waitUntilRunningWithRepliesOn(program, phone);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  phone.sendExactly("todo: buy oat\0 milk\x01\x1b[1m"s);
  phone.send("todos");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), marker) == 3; }))
      << phone.show() << program.log();
  const std::string chat = phone.show();
  EXPECT_NE(chat.find("buy oat"), std::string::npos) << chat;
  EXPECT_EQ(occurrences(program.log(), "send reply failed"), 0) << program.log();

  bool filed = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.calendars())) {
    if (entry.path().extension() != ".ics")
      continue;
    const std::string file = readText(entry.path());
    if (file.find("uy oat") == std::string::npos)
      continue;
    filed = true;
    EXPECT_NE(file.find("SUMMARY:Buy oat milk[1m\r\n"), std::string::npos) << file;
    for (char c : file) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 0x20 ? byte != 0x7F : (c == '\t' || c == '\r' || c == '\n'))
          << "control byte " << int(byte) << " in " << entry.path();
    }
  }
  EXPECT_TRUE(filed) << chat;
  EXPECT_EQ(program.terminate(), 0) << program.log();
}

TEST(QuenboEndToEndTest, OddCommandLinesAndAnUnusableDatabaseAreExplained) {
  TempFolder home;
  const auto log = home / "quenbo.log";
  QuenboProgram odd(home.path(), log, {"--handle"});
  EXPECT_EQ(odd.wait(), 2);
  EXPECT_NE(odd.log().find("--handle needs"), std::string::npos);
  QuenboProgram unknown(home.path(), log, {"--frobnicate"});
  EXPECT_EQ(unknown.wait(), 2);
  EXPECT_NE(unknown.log().find("unknown option --frobnicate"), std::string::npos);

  std::ofstream(home / "pavisk.sqlite") << "not a database";
  QuenboProgram program(home.path(), log, {"--headless"});
  EXPECT_EQ(program.wait(), 1);
  EXPECT_NE(program.log().find("Can't open the app database: "), std::string::npos);
  EXPECT_EQ(readText(home / "pavisk.sqlite"), "not a database");
}

// Before the first start the data folder's calendar folder is not made
// yet: access is not determined (0), and the report makes nothing, neither
// the calendar folder nor the app database.
TEST(QuenboEndToEndTest, TheStatusReportModeExitsZeroAndSaysWhenItWroteNothing) {
  TempFolder home;
  const auto log = home / "quenbo.log";
  QuenboProgram program(home.path(), log, {"--ek-status", (home / "report.txt").string()});
  EXPECT_EQ(program.wait(), 0);
  EXPECT_EQ(readText(home / "report.txt"),
            "reminders=0 events=0 lists=[] default=nil sources=[]\n");
  EXPECT_FALSE(std::filesystem::exists(home / "calendars"));
  EXPECT_FALSE(std::filesystem::exists(home / "pavisk.sqlite"));
  QuenboProgram failing(home.path(), log, {"--ek-status", (home / "missing" / "report.txt").string()});
  EXPECT_EQ(failing.wait(), 0);
  EXPECT_NE(failing.log().find("the calendar status report was not written"), std::string::npos);
}

// "buy eggs" is saved as a todo, "k" makes it a task; a dislike on the
// reply to "k" (a tapback the phone writes into chat.db) takes the fix back:
// the todo is there again and the task is gone.
TEST(QuenboEndToEndTest, ADislikeOnAKindFixsReplyBringsTheEntryAsFirstSavedBack) {
  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");
  const std::string marker = "📓";
  // The program's messages as the chat shows them (a tapback quotes the
  // reply it is on, marker and all).
  const auto replies = [&] { return occurrences(phone.show(), "  Quenbo  "); };
  QuenboProgram program(home.path(), home / "quenbo.log",
                        {"--headless", "--handle", "me@example.com"});
  waitUntilRunningWithRepliesOn(program, phone);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  phone.send("buy eggs");
  ASSERT_TRUE(eventually([&] { return replies() == 2; })) << phone.show();
  EXPECT_NE(phone.show().find("Todo: Buy eggs"), std::string::npos) << phone.show();
  phone.send("k");
  ASSERT_TRUE(eventually([&] { return replies() == 3; })) << phone.show();
  // The reply to "k": the program's newest message.
  ChatDB chat(folder.chatDB());
  const std::vector<ChatMessage> messages =
      chat.messages(chat.oneToOneChatIDs({"me@example.com"}), 0, 1000);
  const auto fixReply = std::find_if(messages.rbegin(), messages.rend(), [&](const ChatMessage& m) {
    return m.text && m.text->starts_with(marker);
  });
  ASSERT_NE(fixReply, messages.rend());
  ASSERT_NE(fixReply->text->find("Task: Buy eggs"), std::string::npos) << *fixReply->text;

  phone.run({"tapback", "dislike", fixReply->guid});
  ASSERT_TRUE(eventually([&] { return replies() == 4; })) << phone.show();
  std::string shown = phone.show();
  EXPECT_NE(shown.find("↩️ Restored Buy eggs as first saved. Send undo to bring the change back."),
            std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("already changed"), std::string::npos) << shown;

  // The todos list it, and one file holds it.
  const std::string asked = phone.send("todos");
  ASSERT_TRUE(eventually([&] { return replies() == 5; })) << phone.show();
  shown = phone.show();
  EXPECT_NE(shown.find("Buy eggs", shown.find(asked)), std::string::npos) << shown;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.calendars())) {
    if (entry.path().extension() == ".ics")
      files += readText(entry.path()).find("Buy eggs") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(files, 1);
  EXPECT_EQ(program.terminate(), 0) << program.log();
}

// The speech and picture libraries are large: the program maps them only when
// the first voice note or picture comes, through the modules beside it.
TEST(QuenboEndToEndTest, VoiceNotesAndPicturesLoadTheirModulesWhenTheFirstOneComes) {
  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");
  const auto [voice, picture] = parcelVoiceNoteAndPicture(home.path());
  const std::string marker = "📓";

  QuenboProgram program(home.path(), home / "quenbo.log", {"--headless", "--handle", "me@example.com"});
  waitUntilRunningWithRepliesOn(program, phone);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  std::string maps = program.maps();
  for (const char* library :
       {"libpocketsphinx", "libavcodec", "libtesseract", "liblept", "libheif", "libZXing"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped at rest";
  EXPECT_EQ(maps.find("quenbo-speech.so"), std::string::npos);

  phone.run({"send", "--voice", voice.string()});
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), marker) == 2; }))
      << phone.show() << program.log();
  EXPECT_NE(phone.show().find("milk"), std::string::npos) << phone.show();
  maps = program.maps();
  EXPECT_NE(maps.find("quenbo-speech.so"), std::string::npos);
  EXPECT_EQ(maps.find("quenbo-vision.so"), std::string::npos);

  phone.run({"send", "--image", picture.string()});
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), marker) == 3; }))
      << phone.show() << program.log();
  EXPECT_EQ(phone.show().find("Couldn't read that image"), std::string::npos) << phone.show();
  EXPECT_NE(program.maps().find("quenbo-vision.so"), std::string::npos);
  EXPECT_EQ(program.terminate(), 0) << program.log();
}

// A voice note and a picture texted while the program is held, whose files
// are then taken away: the program waits for them, and is stopped while it
// waits. A stop is no missing file: nothing is answered, and the next start,
// with the files back, reads both and answers them.
TEST(QuenboEndToEndTest, AStopWhileAVoiceNoteAndAPictureWaitForTheirFilesLeavesThemForTheNextStart) {
  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");
  const auto [voice, picture] = parcelVoiceNoteAndPicture(home.path());
  const std::string marker = "📓";
  const auto log = home / "quenbo.log";

  auto program = std::make_unique<QuenboProgram>(
      home.path(), log, std::vector<std::string>{"--headless", "--handle", "me@example.com"});
  waitUntilRunningWithRepliesOn(*program, phone);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  // Held, so that it reads neither file before they are taken away.
  ASSERT_EQ(::kill(program->pid(), SIGSTOP), 0);
  const std::string voiceGUID = phone.run({"send", "--voice", voice.string()});
  const std::string pictureGUID = phone.run({"send", "--image", picture.string()});
  std::vector<std::filesystem::path> files;
  {
    ChatDB chat(folder.chatDB());
    const auto voiceNote = chat.message(voiceGUID);
    const auto pictureMessage = chat.message(pictureGUID);
    ASSERT_TRUE(voiceNote && voiceNote->audioPath);
    ASSERT_TRUE(pictureMessage && pictureMessage->imagePaths.size() == 1);
    files = {*voiceNote->audioPath, pictureMessage->imagePaths.front()};
  }
  for (const auto& file : files)
    std::filesystem::rename(file, file.string() + ".away");
  ASSERT_EQ(::kill(program->pid(), SIGCONT), 0);

  // Each module is loaded by its first read, which then waits for its file.
  ASSERT_TRUE(eventually([&] {
    const std::string maps = program->maps();
    return maps.find("quenbo-speech.so") != std::string::npos &&
           maps.find("quenbo-vision.so") != std::string::npos;
  })) << program->log();
  EXPECT_EQ(program->terminate(), 0) << program->log();
  EXPECT_EQ(occurrences(phone.show(), marker), 1) << phone.show();

  for (const auto& file : files)
    std::filesystem::rename(file.string() + ".away", file);
  program = std::make_unique<QuenboProgram>(home.path(), log, std::vector<std::string>{"--headless"});
  // "todos" comes after both: once it is answered, they are handled.
  const std::string todos = phone.send("todos");
  ASSERT_TRUE(eventually([&] {
    const std::string chat = phone.show();
    const auto asked = chat.find(todos);
    return asked != std::string::npos && chat.find(marker, asked) != std::string::npos;
  })) << phone.show() << program->log();
  std::string replies;
  for (const std::string& reply : signedReplies(phone))
    replies += reply + "\n";
  EXPECT_EQ(replies.find("Couldn't"), std::string::npos) << replies;
  EXPECT_NE(replies.find("milk"), std::string::npos) << replies;
  EXPECT_NE(replies.find("parcel"), std::string::npos) << replies;
  EXPECT_EQ(program->terminate(), 0) << program->log();
}

// Pictures with words of two scripts, texted to the real program: an
// English line with a Cyrillic name, a turned, grainy photo of a note in
// English, and one of a note in Russian turned further, as a phone held by
// hand takes it. What is saved holds each word in its own script, so the
// user finds it by the name, by "lemons" or by "гречку", as written.
TEST(QuenboEndToEndTest, APicturesWordsAreSavedInTheScriptsTheyAreWrittenIn) {
  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");
  const auto drawn = [&](const std::string& name, const std::vector<std::string>& lines) {
    std::string texts;
    for (std::size_t i = 0; i < lines.size(); ++i)
      texts += "<text x=\"40\" y=\"" + std::to_string(70 + 56 * i) +
               "\" font-family=\"DejaVu Sans\" font-size=\"32\">" + lines[i] + "</text>";
    std::ofstream(home / (name + ".svg"))
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"620\" height=\""
        << 60 + 56 * lines.size() << "\"><rect width=\"100%\" height=\"100%\" fill=\"#f4f1e8\"/>"
        << texts << "</svg>";
    runTool("rsvg-convert",
            {(home / (name + ".svg")).string(), "-o", (home / (name + ".png")).string()});
    return home / (name + ".png");
  };
  const auto name = drawn("name", {"Pick up Борис from the airport"});
  const auto photo = home / "IMG_0042.jpeg";
  runTool("convert", {"-seed", "5", drawn("note", {"Buy: oat milk, lemons", "Water the plants"}).string(),
                      "-background", "#8a7560", "-rotate", "-4", "-attenuate", "0.7", "+noise",
                      "Gaussian", "-blur", "0x0.8", "-quality", "80", photo.string()});
  const auto turned = home / "IMG_0043.jpeg";
  runTool(
      "convert",
      {"-seed", "6", drawn("list", {"Купить гречку и масло", "Записать сына на плавание"}).string(),
       "-background", "#8a7560", "-rotate", "8", "-attenuate", "0.7", "+noise", "Gaussian", "-blur",
       "0x0.8", "-quality", "80", turned.string()});
  QuenboProgram program(home.path(), home / "quenbo.log", {"--headless", "--handle", "me@example.com"});
  waitUntilRunningWithRepliesOn(program, phone);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  const std::string marker = "📓";
  for (const auto& picture : {name, photo, turned}) {
    const int before = occurrences(phone.show(), marker);
    phone.run({"send", "--image", picture.string()});
    ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), marker) == before + 1; }))
        << phone.show() << program.log();
  }
  const std::optional<std::string> borisFound = replyTo(phone, "find Борис");
  ASSERT_TRUE(borisFound) << phone.show();
  EXPECT_NE(borisFound->find("Pick up Борис from the airport"), std::string::npos) << *borisFound;
  const std::optional<std::string> lemonsFound = replyTo(phone, "find lemons");
  ASSERT_TRUE(lemonsFound) << phone.show();
  EXPECT_NE(lemonsFound->find("oat milk, lemons"), std::string::npos) << *lemonsFound;
  const std::optional<std::string> buckwheatFound = replyTo(phone, "find гречку");
  ASSERT_TRUE(buckwheatFound) << phone.show();
  EXPECT_NE(buckwheatFound->find("Купить гречку и масло"), std::string::npos) << *buckwheatFound;
  EXPECT_EQ(phone.show().find("Nothing to save"), std::string::npos) << phone.show();
  EXPECT_EQ(program.terminate(), 0) << program.log();
}

// A phone's whole photo (4000 x 3000) of a note held level over a light
// table, the kind of photo that was read frame and all (the table's grain
// read as lines of junk, each tried in every script) and held every message
// after it for a minute, followed at once by a text. The note is read from
// the window around its text alone, in its scripts, and the text is
// answered right after the picture: the messages keep their order, and the
// picture holds the text only while its note is read (the debug log says
// how much of the frame the engine was shown; the benchmark says how long
// that takes).
TEST(QuenboEndToEndTest, ALevelPhotoOnALightTableIsReadByItsNoteAndATextAfterItIsAnsweredNext) {
  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");
  // Seed 70 draws a near-white table and a level phone.
  const PhonePhoto photo = phonePhotoOf(
      home, "IMG_0070", 70,
      {{{"Забрать посылку на почте до пятницы", "Продлить подписку Kinopoisk до марта"}}}, 4000);
  ASSERT_EQ(photo.style.table, PhotoTable::nearWhite) << photo.style.describe();
  ASSERT_EQ(photo.style.turns, std::vector<double>{0}) << photo.style.describe();

  QuenboProgram program(home.path(), home / "quenbo.log",
                        {"--headless", "--handle", "me@example.com"}, {"QUENBO_LOG_DEBUG=1"});
  waitUntilRunningWithRepliesOn(program, phone);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::size_t before = signedReplies(phone).size();
  phone.run({"send", "--image", photo.path});
  phone.send("todos");
  std::vector<std::string> replies;
  ASSERT_TRUE(eventually([&] {
    replies = signedReplies(phone);
    return replies.size() >= before + 2;
  })) << phone.show() << program.log();
  ASSERT_EQ(replies.size(), before + 2) << phone.show();

  // The picture's reply first (the note saved under its first line), then
  // the text's; the note holds its second line with the brand in Latin.
  const std::string& pictureReply = replies[before];
  EXPECT_TRUE(pictureReply.starts_with("\U0001F5BC")) << pictureReply;
  EXPECT_NE(pictureReply.find("Забрать посылку на почте"), std::string::npos) << pictureReply;
  EXPECT_FALSE(replies[before + 1].starts_with("\U0001F5BC")) << replies[before + 1];
  const std::optional<std::string> found = replyTo(phone, "find Kinopoisk");
  ASSERT_TRUE(found) << phone.show();
  EXPECT_NE(found->find("Забрать посылку на почте"), std::string::npos) << *found;

  // Read from the window around the note: a small part of the frame.
  const std::string log = program.log();
  const std::string said = "Text of a picture of 4000 x 3000 pixels: read in 1 area of text";
  const auto at = log.find(said);
  ASSERT_NE(at, std::string::npos) << log;
  const auto semicolon = log.find("; ", at);
  ASSERT_NE(semicolon, std::string::npos) << log;
  const long long read = std::stoll(log.substr(semicolon + 2));
  EXPECT_LT(read * 10, 4000LL * 3000) << log.substr(at, log.find('\n', at) - at);
  EXPECT_EQ(program.terminate(), 0) << program.log();
}

// Phone photos as phones deliver them, texted to the real program: a note
// the phone smoothed against noise (many of its pixels of the grey beside
// them, as a screenshot's are), a receipt in a monospaced type with its
// amounts set flush right, and a note on squared paper turned 6 degrees.
// Each is read as a photo, turned level by the angle of its text: the
// note's three lines are saved, the receipt is answered as one with its
// total whole, the squared paper's lines are saved.
TEST(QuenboEndToEndTest, PhotosAsPhonesDeliverThemAreReadAndAReceiptIsAnsweredWithItsTotal) {
  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");

  const std::string greek = (home / "greek.png").string();
  runTool("convert",
          {"-size", "1400x330", "xc:#f5f2ea", "-font",
           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "-pointsize", "58", "-fill",
           "#1c1c1e", "-annotate", "+60+90", "Στείλε μήνυμα στη Μαρία", "-annotate", "+60+180",
           "Πάρε φάρμακα από το φαρμακείο", "-annotate", "+60+270", "Πλύσε το αυτοκίνητο", greek});
  const std::string smoothed = (home / "IMG_0201.jpeg").string();
  runTool("convert", {"-seed", "3", "-size", "4000x3000", "xc:#c4c4c1", "(", greek, "-background",
                      "none", "-rotate", "8", ")", "-geometry", "+1200+1300", "-composite",
                      "-attenuate", "0.35", "+noise", "Gaussian", "-blur", "0x1.4", "-quality",
                      "90", smoothed});

  // Seed 108 draws a dark table and the receipt turned 5 degrees.
  const PhonePhoto receipt = phonePhotoOf(
      home, "IMG_0108", 108,
      {{.lines = {"FRESH MART", "Milk 2L  2.15", "Bread  3.20", "Coffee 250g  6.80",
                  "Bananas  2.25", "TOTAL  14.40", "CARD  14.40"},
        .receipt = true}},
      4000, {false, 24, 66});

  // Squares half a line high under the lines, in light blue, as the
  // paper of a school notebook.
  const std::vector<std::string> squaredLines = {"Order new printer cartridges",
                                                 "Email the landlord about the heating",
                                                 "Renew the gym membership"};
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1500\" height=\"480\">"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#f4f1e8\"/>"
      << "<g stroke=\"#9fb4c8\" stroke-width=\"4\">";
  for (int y = 10; y < 480; y += 60)
    svg << "<line x1=\"0\" x2=\"1500\" y1=\"" << y << "\" y2=\"" << y << "\"/>";
  for (int x = 30; x < 1500; x += 60)
    svg << "<line y1=\"0\" y2=\"480\" x1=\"" << x << "\" x2=\"" << x << "\"/>";
  svg << "</g><g font-family=\"DejaVu Sans\" font-size=\"60\" fill=\"#1f3d8f\">";
  for (std::size_t i = 0; i < squaredLines.size(); ++i)
    svg << "<text x=\"90\" y=\"" << 120 + 120 * i << "\">" << squaredLines[i] << "</text>";
  svg << "</g></svg>";
  std::ofstream(home / "squared.svg") << svg.str();
  runTool("rsvg-convert",
          {(home / "squared.svg").string(), "-o", (home / "squared.png").string()});
  const std::string squared = (home / "IMG_0202.jpeg").string();
  runTool("convert", {"-seed", "4", "-size", "4000x3000", "xc:#d2d2ce", "(",
                      (home / "squared.png").string(), "-background", "none", "-rotate", "6", ")",
                      "-geometry", "+900+1000", "-composite", "-attenuate", "0.5", "+noise",
                      "Gaussian", "-blur", "0x0.9", "-quality", "88", squared});

  // Printed Arabic in Scheherazade, whose short letters stand under tall
  // stems; seed 111 draws it level on ruled paper.
  const PhonePhoto arabic = phonePhotoOf(
      home, "IMG_0111", 111,
      {{.lines = {"موعد مع طبيب الأسنان", "شراء هدية لأمي"},
        .fonts = {"Scheherazade"},
        .printed = true}},
      4000, {false, 29, 66});

  QuenboProgram program(home.path(), home / "quenbo.log",
                        {"--headless", "--handle", "me@example.com"});
  waitUntilRunningWithRepliesOn(program, phone);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  std::vector<std::string> pictureReplies;
  for (const std::string& picture : {smoothed, receipt.path, squared, arabic.path}) {
    const std::size_t before = signedReplies(phone).size();
    phone.run({"send", "--image", picture});
    std::vector<std::string> replies;
    ASSERT_TRUE(eventually([&] {
      replies = signedReplies(phone);
      return replies.size() > before;
    })) << phone.show() << program.log();
    pictureReplies.push_back(replies[before]);
  }

  EXPECT_TRUE(pictureReplies[0].starts_with("\U0001F5BC")) << pictureReplies[0];
  EXPECT_EQ(pictureReplies[0].find("Nothing to save"), std::string::npos) << pictureReplies[0];
  for (const auto& [word, line] :
       std::vector<std::pair<std::string, std::string>>{
           {"Μαρία", "Στείλε μήνυμα στη Μαρία"},
           {"φαρμακείο", "Πάρε φάρμακα από το φαρμακείο"},
           {"αυτοκίνητο", "Πλύσε το αυτοκίνητο"},
           {"cartridges", "Order new printer cartridges"},
           {"landlord", "Email the landlord about the heating"},
           {"membership", "Renew the gym membership"},
           {"طبيب", "موعد مع طبيب"}}) {
    const std::optional<std::string> found = replyTo(phone, "find " + word);
    ASSERT_TRUE(found) << phone.show();
    EXPECT_NE(found->find(line), std::string::npos) << word << ": " << *found;
  }
  EXPECT_TRUE(pictureReplies[1].starts_with("\U0001F9FE Receipt from ")) << pictureReplies[1];
  EXPECT_NE(pictureReplies[1].find(": 14.40"), std::string::npos) << pictureReplies[1];
  EXPECT_TRUE(pictureReplies[2].starts_with("\U0001F5BC")) << pictureReplies[2];
  EXPECT_TRUE(pictureReplies[3].starts_with("\U0001F5BC")) << pictureReplies[3];
  EXPECT_EQ(pictureReplies[3].find("Nothing to save"), std::string::npos) << pictureReplies[3];
  EXPECT_EQ(program.terminate(), 0) << program.log();
}

TEST(QuenboEndToEndTest, WithoutTheModulesVoiceNotesAndPicturesFailAsTheyDoAndTheProgramGoesOn) {
  TempFolder home;
  TempFolder noModules;
  const DataFolder folder{home.path()};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");
  const auto voice = home / "note.wav";
  const auto picture = home / "blank.png";
  runTool("flite", {"-voice", "kal", "-t", "buy milk", "-o", voice.string()});
  runTool("convert", {"-size", "60x40", "xc:white", picture.string()});
  const std::string marker = "📓";

  QuenboProgram program(home.path(), home / "quenbo.log", {"--headless", "--handle", "me@example.com"},
                  {"QUENBO_MODULE_DIR=" + noModules.path().string()});
  waitUntilRunningWithRepliesOn(program, phone);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  // A voice note, and a second apart a picture and another voice note (their
  // failure replies are held back as repeats: the messages' own dates decide
  // that, not how fast this machine writes them), then a command: it is
  // answered once they are all handled.
  const Date sent = SystemClock::shared().now();
  phone.sendAttachmentAt(sent, voice, true);
  phone.sendAttachmentAt(sent.adding(1), picture, false);
  phone.sendAttachmentAt(sent.adding(2), voice, true);
  const std::string todos = phone.send("todos");
  ASSERT_TRUE(eventually([&] {
    const std::string chat = phone.show();
    const auto asked = chat.find(todos);
    return asked != std::string::npos && chat.find(marker, asked) != std::string::npos;
  })) << phone.show()
      << program.log();
  const std::string voiceReply =
      "🎙 Couldn't transcribe that voice message (speech recognition isn't installed). "
      "Try again or type it.";
  EXPECT_EQ(occurrences(phone.show(), voiceReply), 1) << phone.show();
  EXPECT_EQ(occurrences(phone.show(), marker), 3) << phone.show();
  EXPECT_EQ(occurrences(program.log(), "load speech module failed"), 1) << program.log();
  EXPECT_EQ(occurrences(program.log(), "load vision module failed"), 1) << program.log();
  EXPECT_EQ(program.terminate(), 0) << program.log();
}

}  // namespace
}  // namespace pavisk::testing
