/*
 * Checks how the engine turns pictures sent in one message into entries and a single reply. Tests
 * queue scripted readings in the fake interpreter and, for lists, a guess per line in the
 * classifier, then send pictures and compare the reply with what the stores hold. Both queues must
 * be filled in the order the engine reads pictures and lines. A reading may be a list, a receipt,
 * a note, a link or nothing. Captions that are commands or questions, failing pictures, empty
 * messages and overlong replies are covered as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_image_interpreting.hpp"
#include "support/engine_fixture.hpp"

namespace pavisk::testing {
namespace {

constexpr const char* kMilk = "\u2610 Todo: Milk. Reply k if it's a task.";
constexpr const char* kEggs = "\u2610 Todo: Eggs. Reply k if it's a task.";
constexpr const char* kNothing = "\U0001F5BC Nothing to save in that image.";

// The phone engine, reading pictures with scripted answers.
class EngineImagesTest : public EngineTest {
 protected:
  // Replaces the engine of the base fixture with one that has the picture interpreter. The hooks
  // belong to an engine object, so they must be set again here, or changes and usage would stay
  // empty.
  EngineImagesTest() {
    engine = std::make_unique<Engine>(*store, items, classifier, &links, &summarizer, &answerer,
                                      pictures, &merger, EngineOptions{},
                                      ConversationChannel::phone, clock, newYork());
    engine->setHooks({}, {}, [this] { ++changes; });
    engine->setUsageHook([this](const UsageEvent& event) { usage.push_back(event); });
  }
  // The interpreter is a member of this class and is destroyed before the members of the base,
  // including the engine that was handed it. Dropping the engine first keeps it from outliving the
  // interpreter.
  ~EngineImagesTest() override { engine.reset(); }

  static SeenImage seen(std::string text = "") {
    SeenImage image;
    image.text = std::move(text);
    return image;
  }

  EngineReply send(std::vector<SeenImage> images, std::optional<std::string> caption = {},
                   std::optional<std::string> guid = std::string("G")) {
    return engine->captureImages(images, caption, guid);
  }

  // Queues one list picture whose lines the classifier reads as these todos.
  void listOf(std::vector<std::string> titles, std::optional<std::string> detail = {}) {
    std::vector<std::string> lines;
    for (const auto& title : titles) {
      lines.push_back(title);
      // A certainty of 1.0 has the line saved at once instead of raising a question. The guesses
      // carry no link to their lines, so their order alone matches them up.
      classifier.queue(guess(ItemKind::todo, title, 1.0));
    }
    pictures.queue(ImageIntent::capture(lines, std::move(detail)));
  }

  std::vector<UsageEvent> imageEvents() const {
    std::vector<UsageEvent> found;
    for (const auto& event : usage) {
      // Other usage events are filtered out, so a test can compare the picture events exactly.
      if (event.name == "Image Captured")
        found.push_back(event);
    }
    return found;
  }

  FakeImageInterpreting pictures;
};

TEST_F(EngineImagesTest, ACaptionThatIsACommandQuestionOrAssistantMessageIsHandledAsText) {
  const std::vector<std::string> captions = {"undo", "  help \n", "what's due today?",
                                             "@quenai hello"};
  for (const auto& caption : captions) {
    const EngineReply reply = send({seen()}, caption);
    // The same caption sent as plain text with the same guid must give an equal reply, which shows
    // that the caption takes the ordinary text path.
    EXPECT_EQ(reply, engine->handle(caption, std::string("G"), std::nullopt, true)) << caption;
  }
  // The picture is not even read in these cases, and no picture event is reported.
  EXPECT_TRUE(pictures.calls().empty());
  EXPECT_TRUE(imageEvents().empty());
}

TEST_F(EngineImagesTest, OnlyTheFirstPictureGetsTheTrimmedCaption) {
  send({seen("one"), seen("two")}, std::string("  groceries for sunday \n"));
  // A caption of nothing but white space becomes no caption at all after trimming, rather than an
  // empty one.
  send({seen("three")}, std::string(" \n "));
  const auto calls = pictures.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].caption, "groceries for sunday");
  EXPECT_EQ(calls[0].image.text, "one");
  EXPECT_EQ(calls[0].now, clock.now());
  EXPECT_EQ(calls[1].caption, std::nullopt);
  EXPECT_EQ(calls[2].caption, std::nullopt);
  // One event is reported per message, with the number of pictures in it, not one per picture.
  EXPECT_EQ(imageEvents(), (std::vector<UsageEvent>{{"Image Captured", {{"count", "2"}}},
                                                    {"Image Captured", {{"count", "1"}}}}));
}

TEST_F(EngineImagesTest, EntriesCarryThePictureAndLineInTheirSource) {
  listOf({"Milk", "Eggs"});
  listOf({"Bread", "Jam"});
  const EngineReply reply = send({seen(), seen()});
  // Pictures and lines are counted from zero and a zero is left out. The first line of the first
  // picture is plain "G", its second line "G/1", the first line of the second picture "G#1" and
  // its second "G#1/1".
  for (const std::string source : {"G", "G/1", "G#1", "G#1/1"})
    EXPECT_TRUE(store->itemIDForSourceGUID(source)) << source;
  // One reply can name one entry, and it names the last one saved.
  EXPECT_EQ(reply.itemID, store->itemIDForSourceGUID("G#1/1"));
  EXPECT_TRUE(reply.isCapture);
  EXPECT_FALSE(reply.merged);
  // Lines of one picture are joined by a single line break, and the replies of two pictures by a
  // blank line.
  EXPECT_EQ(reply.text, "\U0001F5BC 2 items from the list:\n" + std::string(kMilk) + "\n" + kEggs +
                            "\n\n\U0001F5BC 2 items from the list:\n"
                            "\u2610 Todo: Bread. Reply k if it's a task.\n"
                            "\u2610 Todo: Jam. Reply k if it's a task.");
}

TEST_F(EngineImagesTest, ListReplies) {
  struct Case {
    const char* name;
    std::vector<std::string> titles;  // "  " is a line the classifier finds no title in
    std::string text;
  };
  // The header counts the lines read, not the entries saved: three lines with one skipped still
  // say 3. It appears only when there is more than one line, so a single line gets just the
  // picture sign.
  const std::vector<Case> cases = {
      {"three lines, one skipped, counted all the same",
       {"Milk", "  ", "Eggs"},
       "\U0001F5BC 3 items from the list:\n" + std::string(kMilk) + "\n" + kEggs},
      {"one line: no header", {"Milk"}, "\U0001F5BC " + std::string(kMilk)},
      {"every line skipped", {"", " "}, kNothing},
      {"no lines", {}, kNothing},
  };
  for (const auto& c : cases) {
    listOf(c.titles);
    // The cases share the guid "G", and yet the later ones are read and answered afresh, not as
    // already saved.
    EXPECT_EQ(send({seen()}).text, c.text) << c.name;
  }
}

TEST_F(EngineImagesTest, ALinesOwnDetailStaysOnlyWhenItSaysMore) {
  struct Case {
    std::optional<std::string> own;
    std::string notes;
  };
  // The line's own detail is compared with the picture's by words, ignoring case and punctuation.
  // "FRIDGE, door" adds nothing to "From the fridge door" and is dropped, while "shelf" is new, so
  // that detail is kept above the picture's, with a blank line between.
  const std::vector<Case> cases = {
      {std::nullopt, "From the fridge door"},
      {"FRIDGE, door", "From the fridge door"},
      {"fridge shelf", "fridge shelf\n\nFrom the fridge door"},
  };
  for (const auto& c : cases) {
    CaptureGuess line = guess(ItemKind::todo, "Milk", 1.0);
    line.detail = c.own;
    classifier.queue(line);
    pictures.queue(ImageIntent::capture({"milk"}, "From the fridge door"));
    const EngineReply reply = send({seen()});
    // The id is dereferenced next, so the test has to stop here if there is none.
    ASSERT_TRUE(reply.itemID);
    EXPECT_EQ(items.at(*reply.itemID).notes, c.notes) << c.own.value_or("(none)");
  }
}

TEST_F(EngineImagesTest, ReceiptsBecomeNotes) {
  struct Case {
    Receipt receipt;
    std::string reply;
    std::string title;
  };
  Receipt full;
  full.merchant = "Cafe Luna";
  full.total = "$12.50";
  full.date = "3/9/2026";
  full.items = {"Latte"};
  const std::vector<Case> cases = {
      {Receipt{}, "\U0001F9FE Receipt from an unknown shop. Saved to notes.",
       "Receipt \u00B7 Unknown shop"},
      {full, "\U0001F9FE Receipt from Cafe Luna: $12.50 on 3/9/2026. Saved to notes.",
       "Receipt \u00B7 Cafe Luna"},
  };
  for (const auto& c : cases) {
    pictures.queue(ImageIntent::receipt(c.receipt));
    const EngineReply reply = send({seen("CAFE LUNA\nLatte 12.50")});
    EXPECT_EQ(reply.text, c.reply);
    EXPECT_TRUE(reply.isCapture);
    // A limit of one returns the newest note, which is the one this round has just saved.
    const auto notes = store->notes(std::nullopt, 1);
    ASSERT_EQ(notes.size(), 1u);
    const InboxNote& note = notes[0];
    EXPECT_EQ(reply.itemID, "note:" + std::to_string(note.id));
    EXPECT_EQ(note.title, c.title);
    // The text seen in the picture is passed on to the note as well, so it is kept even when the
    // receipt has no fields.
    EXPECT_EQ(note.text, c.receipt.markdown("CAFE LUNA\nLatte 12.50"));
  }
}

TEST_F(EngineImagesTest, NotesLinksAndNothing) {
  struct Case {
    ImageIntent intent;
    std::string text;
    bool isCapture;
  };
  // The saved link takes its title and site name from this scripted page, not from the picture.
  links.answer("https://example.com/menu",
               {"Menu", "example.com", std::nullopt, std::nullopt, std::nullopt});
  const std::vector<Case> cases = {
      {ImageIntent::note("Wifi", "Network: home\nPassword: 1234"),
       "\U0001F5BC \U0001F4DD Noted: Wifi. Reply t to make it a todo.", true},
      {ImageIntent::link(*Url::parse("https://example.com/menu")),
       "\U0001F5BC \U0001F516 Saved: Menu (example.com).", true},
      {ImageIntent::nothing(), kNothing, false},
      {ImageIntent::nothing("a cat"),
       "\U0001F5BC Nothing to save in that image (looks like a cat).", false},
  };
  for (const auto& c : cases) {
    pictures.queue(c.intent);
    const EngineReply reply = send({seen()});
    EXPECT_EQ(reply.text, c.text);
    EXPECT_EQ(reply.isCapture, c.isCapture) << c.text;
    // An entry id is present exactly when the reply is a capture; a picture with nothing to save
    // has neither.
    EXPECT_EQ(reply.itemID.has_value(), c.isCapture) << c.text;
  }
  const auto notes = store->notes(std::nullopt, 5);
  // The link is saved elsewhere and the empty pictures save nothing, so one note is left from the
  // four cases.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].title, "Wifi");
  EXPECT_EQ(notes[0].text, "Network: home\nPassword: 1234");
}

TEST_F(EngineImagesTest, AFailingPictureGetsAWarningLineAndTheNextIsStillRead) {
  classifier.queue(guess(ItemKind::todo, "Milk", 1.0));
  classifier.queue(guess(ItemKind::event, "Party", 1.0));  // no date: refused by the store
  classifier.queue(guess(ItemKind::todo, "Never tried", 1.0));
  pictures.queue(ImageIntent::capture({"milk", "party", "later"}));
  pictures.queue(ImageIntent::note("Wifi", "pw"));
  const EngineReply reply = send({seen(), seen()});
  // The warning replaces the whole reply of the first picture, so Milk is not mentioned even
  // though it was saved. The second picture then gets its usual reply.
  EXPECT_EQ(reply.text,
            "\u26A0\uFE0F An event needs a date.\n\n"
            "\U0001F5BC \U0001F4DD Noted: Wifi. Reply t to make it a todo.");
  // The line before the failure stays saved; the one after it is not tried.
  EXPECT_TRUE(store->itemIDForSourceGUID("G"));
  EXPECT_FALSE(store->itemIDForSourceGUID("G/2"));
}

TEST_F(EngineImagesTest, NoPicturesGiveAnEmptyReply) {
  const EngineReply reply = send({});
  EXPECT_EQ(reply, textReply(""));
  // The event is sent even for a message without pictures, with a count of zero.
  EXPECT_EQ(imageEvents(), (std::vector<UsageEvent>{{"Image Captured", {{"count", "0"}}}}));
}

TEST_F(EngineImagesTest, ALongReplyIsPaged) {
  // Twelve descriptions of 150 letters come to at least 1,800 characters, enough to need a second
  // page.
  for (int k = 0; k < 12; ++k)
    pictures.queue(ImageIntent::nothing(std::string(150, 'x')));
  const EngineReply reply = send(std::vector<SeenImage>(12, seen()));
  // The next line subtracts 7, the length of the "(more)" mark with its line break. On a shorter
  // text the unsigned subtraction would wrap around.
  ASSERT_GT(reply.text.size(), 7u);
  EXPECT_EQ(reply.text.substr(reply.text.size() - 7), "\n(more)");
  EXPECT_FALSE(engine->storedPages().empty());
}

}  // namespace
}  // namespace pavisk::testing
