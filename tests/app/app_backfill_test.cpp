#include <gtest/gtest.h>

#include <fstream>

#include "core/store/app_store.hpp"
#include "fakes/manual_executor.hpp"
#include "platform/messages/messages_database.hpp"
#include "support/app_fixture.hpp"

namespace pavisk::testing {
namespace {

// The listener start hands the recording of earlier pictures to the
// background and goes on; the test runs that work when it chooses.
class ListenerBackfillTest : public AppFixture {
 protected:
  AppModel& makeWithBackground() {
    AppEnvironment env = environment();
    env.background = &background;
    model = AppModel::make(std::move(env), loop);
    return *model;
  }

  // A picture message from the phone in the self-chat, already processed
  // before pictures were recorded.
  WrittenMessage processedPicture(AppModel& model) {
    const auto file = temp.path() / "receipt.jpg";
    std::ofstream(file, std::ios::binary) << "jpeg";
    auto writer = MessagesDatabase::open(folder.chatDB());
    NewMessage message;
    message.dateNanos = 700'000'000'000'000'000;
    message.attachments.push_back({.source = file,
                                   .mimeType = "image/jpeg",
                                   .uti = "",
                                   .transferName = "",
                                   .isSticker = false});
    const WrittenMessage written = writer->append(writer->ensureChat("me@example.com"), message);
    model.store().recordProcessed(written.rowID, written.guid, start(), "[image]", "Saved.",
                                  std::nullopt, true);
    return written;
  }

  ManualExecutor background;
};

TEST_F(ListenerBackfillTest, TheStartGoesOnAndThePicturesAreRecordedInTheBackground) {
  initChat("me@example.com");
  AppModel& model = makeWithBackground();
  const WrittenMessage picture = processedPicture(model);
  model.handle = "me@example.com";

  model.startListener();
  ASSERT_TRUE(model.listenerRunning);
  EXPECT_EQ(background.pending(), 1u);
  EXPECT_EQ(model.store().sourceImagePath(picture.guid), std::nullopt)
      << "the start did not do the work itself";

  EXPECT_EQ(background.runAll(), 1);
  ASSERT_EQ(picture.attachmentPaths.size(), 1u);
  EXPECT_EQ(model.store().sourceImagePath(picture.guid), picture.attachmentPaths[0]);
}

TEST_F(ListenerBackfillTest, AFailedBackfillChangesNothingElse) {
  initChat("me@example.com");
  AppModel& model = makeWithBackground();
  processedPicture(model);
  model.handle = "me@example.com";
  model.store().database().write(
      [](Connection& db) { db.execute("ALTER TABLE source_images RENAME TO pictures_elsewhere"); });

  model.startListener();
  EXPECT_NO_THROW(background.runAll());
  EXPECT_TRUE(model.listenerRunning);
  EXPECT_TRUE(model.health->at(Check::chatDB));
  EXPECT_EQ(model.healthNote->count(Check::chatDB), 0u);
}

TEST_F(ListenerBackfillTest, NoStartWithoutAPipelineRunsIt) {
  initChat("me@example.com");
  AppModel& model = makeWithBackground();
  processedPicture(model);
  model.handle = "someone@example.com";
  model.startListener();
  EXPECT_EQ(background.pending(), 0u);
}

// Without a background executor the model runs the pass on a thread of its
// own; ending the model while the pass may still run must be clean.
TEST_F(ListenerBackfillTest, TheModelsOwnBackfillThreadEndsWithTheModel) {
  initChat("me@example.com");
  AppModel& model = make();
  processedPicture(model);
  model.handle = "me@example.com";
  for (int i = 0; i < 3; ++i)
    model.startListener();
  ASSERT_TRUE(model.listenerRunning);
  this->model.reset();
}

}  // namespace
}  // namespace pavisk::testing
