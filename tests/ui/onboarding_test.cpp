/*
 * Checks the decisions behind the setup walkthrough and the handle list as plain calls on values,
 * without a window. The walkthrough tests build an OnboardingState, mostly through with(), and
 * compare what the presenter functions derive from it: step texts and buttons, the current and
 * open step, the finish button and the next poll. HandleFieldText carries state between calls, so
 * its test is one sequence whose order matters. The handle list tests pass stored handles and
 * compare the joined string that results.
 */
#include "ui/presenters/onboarding.hpp"

#include <gtest/gtest.h>

#include "ui/presenters/handle_list.hpp"

namespace pavisk::ui {
namespace {

using Step = OnboardingStep;

// Gives each check an explicit entry, unlike a default OnboardingState, whose health starts
// without entries. Leaving out handles means that none is saved.
OnboardingState with(std::vector<Check> healthy, std::vector<std::string> handles = {}) {
  OnboardingState state;
  state.handles = std::move(handles);
  // The false pass has to run first; after the other loop it would wipe out the healthy checks.
  for (Check check : allChecks())
    state.health[check] = false;
  for (Check check : healthy)
    state.health[check] = true;
  return state;
}

TEST(Onboarding, StepFaces) {
  EXPECT_EQ(stepFace(Step::handle).title, "Your number or address");
  EXPECT_EQ(stepFace(Step::messages).symbol, "message");
  EXPECT_EQ(stepFace(Step::automation).text,
            "Replies and alerts are sent by asking Messages to send them, through quenbo-messages "
            "beside Quenbo or on your PATH.");
  EXPECT_EQ(stepFace(Step::intelligence).title, "Quenbo AI");
  // Numbers are one-based positions in kAllOnboardingSteps, so reordering that array renumbers the
  // steps.
  for (std::size_t i = 0; i < kAllOnboardingSteps.size(); ++i)
    EXPECT_EQ(stepNumber(kAllOnboardingSteps[i]), static_cast<int>(i) + 1);
  EXPECT_TRUE(isOptional(Step::intelligence));
  EXPECT_FALSE(isOptional(Step::handle));
}

// The Messages step names the stand-in as the user's shell runs it: by name
// when it is the one on PATH, by its path when it is not on PATH.
TEST(Onboarding, TheMessagesStepNamesTheCommandTheShellRuns) {
  // The last command arrives already quoted because its path has a space. The quotes must reach
  // the text unchanged, or a shell would split the command there.
  const std::pair<std::string, std::string> table[] = {
      {"quenbo-messages", "Run quenbo-messages init with your number"},
      {"/home/me/quenbo/build/quenbo-messages",
       "Run /home/me/quenbo/build/quenbo-messages init with your number"},
      {"'/home/me/my tools/quenbo-messages'",
       "Run '/home/me/my tools/quenbo-messages' init with your number"},
  };
  for (const auto& [command, expected] : table) {
    SCOPED_TRACE(command);
    SetupFolders folders{"/home/me/Pavisk/Messages", "/home/me/Pavisk/calendars", command};
    EXPECT_NE(stepText(Step::messages, folders).find(expected), std::string::npos)
        << stepText(Step::messages, folders);
  }
  // The automation text stays the same whatever the folders and command are.
  const SetupFolders folders{"/m", "/c", "/opt/q/quenbo-messages"};
  EXPECT_EQ(stepText(Step::automation, folders), stepFace(Step::automation).text);
}

TEST(Onboarding, EachStepsButtonHelpsOnThisSystem) {
  const SetupFolders folders{"/home/me/Pavisk/Messages", "/home/me/Pavisk/calendars"};
  // Only the Messages button carries a target, the messages folder as a file URL. The handle step
  // has no button, hence the empty title and kind none.
  const std::pair<Step, StepAction> table[] = {
      {Step::handle, {"", StepActionKind::none, ""}},
      {Step::messages,
       {"Open Messages folder", StepActionKind::openFolder, "file:///home/me/Pavisk/Messages"}},
      {Step::reminders, {"Allow access", StepActionKind::retry, ""}},
      {Step::automation, {"Allow", StepActionKind::askAutomation, ""}},
      {Step::intelligence, {"Check again", StepActionKind::checkAgain, ""}},
  };
  for (const auto& [step, action] : table)
    EXPECT_EQ(stepAction(step, folders), action) << stepNumber(step);
}

TEST(Onboarding, StepStatesTable) {
  const std::vector<std::string> me = {"+9779800000000"};
  struct Row {
    std::string name;
    OnboardingState state;
    // nullopt once no required step is left, even if the optional intelligence step is not done.
    std::optional<Step> current;
    // Differs from current in one row: with four steps done and no model, current is nullopt while
    // intelligence is still open.
    std::optional<Step> open;
    FinishButton finish;
    // startListener is expected while the database is unreadable, or when it is readable and a
    // handle is saved but the self-chat is missing. A readable database without a handle gives
    // checkPermissions.
    PollAction poll;
  };
  // A missing self-chat leads back to the handle step only once the database is readable: with
  // chatDB false the saved handle is enough to move on to messages. The reminders step needs both
  // the reminders and calendars checks.
  const Row rows[] = {
      {"fresh start",
       with({}),
       Step::handle,
       Step::handle,
       {"Skip for now", false},
       PollAction::startListener},
      {"handle saved, database unreadable",
       with({}, me),
       Step::messages,
       Step::messages,
       {"Skip for now", false},
       PollAction::startListener},
      {"database readable, no self-chat",
       with({Check::chatDB}, me),
       Step::handle,
       Step::handle,
       {"Skip for now", false},
       PollAction::startListener},
      {"database readable, no handle",
       with({Check::chatDB}),
       Step::handle,
       Step::handle,
       {"Skip for now", false},
       PollAction::checkPermissions},
      {"reminders but not calendars",
       with({Check::chatDB, Check::selfChat, Check::reminders}, me),
       Step::reminders,
       Step::reminders,
       {"Skip for now", false},
       PollAction::checkPermissions},
      {"four done, no model",
       with({Check::chatDB, Check::selfChat, Check::reminders, Check::calendars, Check::messages},
            me),
       std::nullopt,
       Step::intelligence,
       {"Start using Quenbo", true},
       PollAction::checkPermissions},
      {"all five done",
       with({Check::chatDB, Check::selfChat, Check::reminders, Check::calendars, Check::messages,
             Check::intelligence},
            me),
       std::nullopt,
       std::nullopt,
       {"Start using Quenbo", true},
       PollAction::checkPermissions},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(currentStep(row.state), row.current);
    for (Step step : kAllOnboardingSteps) {
      // An empty optional equals no step, so the last row expects all steps closed; the other rows
      // expect exactly one open.
      EXPECT_EQ(isOpen(step, row.state), row.open == step) << stepNumber(step);
      if (isDone(step, row.state)) {
        EXPECT_EQ(stepCircle(step, row.state), StepCircle::check);
      }
    }
    EXPECT_EQ(finishButton(row.state), row.finish);
    EXPECT_EQ(pollAction(row.state), row.poll);
  }
}

TEST(Onboarding, MissingHealthCountsAsNotDoneAndListenerRunningOnlyChecks) {
  OnboardingState state;
  for (Step step : kAllOnboardingSteps)
    EXPECT_FALSE(isDone(step, state));
  // Without this flag a state with nothing healthy polls with startListener, as the fresh start
  // row shows.
  state.listenerRunning = true;
  EXPECT_EQ(pollAction(state), PollAction::checkPermissions);
}

TEST(Onboarding, SelfChatNoteNeedsAHandle) {
  OnboardingState state = with({Check::chatDB});
  // The note is present from here on, so the handle added below is what makes it show.
  state.healthNote[Check::selfChat] = "No chat with that handle yet";
  EXPECT_EQ(selfChatNote(state), std::nullopt);
  state.handles = {"me@example.com"};
  EXPECT_EQ(selfChatNote(state), "No chat with that handle yet");
}

TEST(Onboarding, BlankFieldNeverSavesOnSaveOrReturn) {
  for (std::string_view blank : {"", "   ", "\t \t"})
    EXPECT_EQ(submittedHandle(blank), std::nullopt) << "'" << blank << "'";
  EXPECT_EQ(submittedHandle(" +977 98 "), " +977 98 ") << "the model trims";
}

TEST(Onboarding, TheHandleFieldKeepsWhatWasTypedUntilItComesOnScreenAgain) {
  HandleFieldText field;
  EXPECT_EQ(field.text(), "");
  // Until the user types, the field follows the stored handle (the model
  // may read it after the walkthrough showed).
  field.shown("");
  field.stored("+1 555");
  EXPECT_EQ(field.text(), "+1 555");
  // Typed text outlives every report of the model, the stored handle
  // changing included.
  field.typed("+1 5551");
  field.stored("+1 555");
  field.stored("me@example.com");
  EXPECT_EQ(field.text(), "+1 5551");
  // Emptying the field counts as typing: the stored handle must not refill it.
  field.typed("");
  field.stored("me@example.com");
  EXPECT_EQ(field.text(), "");
  // Coming on screen again starts from the stored handle.
  field.shown("me@example.com");
  EXPECT_EQ(field.text(), "me@example.com");
  // shown() also ended the hold of the typed text, so the field follows the stored handle again.
  field.stored("+44 7700");
  EXPECT_EQ(field.text(), "+44 7700");
}

TEST(HandleList, AddingTable) {
  struct Row {
    std::vector<std::string> current;
    std::string draft;
    std::optional<std::string> saved;
  };
  const Row rows[] = {
      {{}, "", std::nullopt},
      {{"+1 555"}, " , \t,", std::nullopt},
      {{}, "+1 555 123 4567", "+1 555 123 4567"},
      {{"+1 555"}, "me@x.com, +1 555", "+1 555, me@x.com"},
      {{"+1 555"}, "+1 555", "+1 555"},  // nothing new still saves the list unchanged
      {{}, "me@x.com, ME@X.com", "me@x.com"},
      {{"Me@X.com"}, "me@x.com", "Me@X.com"},
      {{}, "+1 555,+1 555, +1 555 ", "+1 555"},
      {{}, "a@x.com,b@x.com", "a@x.com, b@x.com"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.draft);
    EXPECT_EQ(addingHandles(row.current, row.draft), row.saved);
  }
}

TEST(HandleList, RemovingAndKinds) {
  // Both copies of the address go, not just the first.
  EXPECT_EQ(removingHandle({"a@x.com", "+1 555", "a@x.com"}, "a@x.com"), "+1 555");
  // Removing the last handle gives an empty string, not nullopt.
  EXPECT_EQ(removingHandle({"+1 555"}, "+1 555"), "");
  EXPECT_TRUE(isAppleID("a@x.com"));
  EXPECT_FALSE(isAppleID("+1 555"));
}

}  // namespace
}  // namespace pavisk::ui
