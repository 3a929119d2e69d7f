// The start-up both programs share, over the test's environment.

#include "app/launch.hpp"

#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace pavisk::testing {
namespace {

// --handle saves the handle and the listener starts once, with the model.
TEST_F(AppFixture, TheHandleOfTheCommandLineStartsTheListenerOnce) {
  initChat();
  LaunchOptions options;
  options.handle = "me@example.com";
  Launched launched = launchApplication("quenbo", options, loop, environment());
  ASSERT_TRUE(launched.model);
  model = launched.model;
  EXPECT_EQ(model->store().setting("allowlist_handle"), "me@example.com");
  EXPECT_FALSE(model->listenerRunning.get());
  loop.runPending();
  EXPECT_TRUE(model->listenerRunning.get());
  int senders = 0;
  for (const std::string& event : journal.events())
    senders += event.rfind("sender ", 0) == 0;
  EXPECT_EQ(senders, 1);
}

}  // namespace
}  // namespace pavisk::testing
