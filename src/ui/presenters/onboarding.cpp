/*
 * Works out what the walkthrough shows and does next from an OnboardingState snapshot. isDone()
 * reads the saved handles and health checks; currentStep() finds the first required step not done,
 * and isOpen(), stepCircle() and finishButton() follow from those answers. pollAction() reads the
 * same snapshot but decides separately what the model is asked to do. No result is kept, so a step
 * that was done can open again when its check fails.
 */
#include "ui/presenters/onboarding.hpp"

#include "support/text.hpp"
#include "support/url.hpp"
#include "ui/presenters/settings_status.hpp"

namespace pavisk::ui {

const StepFace& stepFace(OnboardingStep step) {
  // The entries must stay in the order of OnboardingStep, since the enumerator's value is the
  // index. Static storage keeps the returned reference valid.
  static constexpr std::array<StepFace, 5> kFaces = {{
      {"Your number or address", "person.crop.circle",
       "The phone number or e-mail address you text yourself from. Only that 1:1 chat is ever "
       "read."},
      {"Read your self-chat", "message",
       "Quenbo reads new messages in that chat from Messages' database, Messages/chat.db in its "
       "data folder. Run quenbo-messages init with your number, then come back."},
      {"Reminders and Calendar", "checklist",
       "Things you text become reminders, todos, tasks and events in your calendar folder, so "
       "khal, todoman and vdirsyncer see them."},
      {"Reply through Messages", "paperplane",
       "Replies and alerts are sent by asking Messages to send them, through quenbo-messages "
       "beside Quenbo or on your PATH."},
      {"Quenbo AI", "sparkles",
       "Optional. With it, you can text naturally and get clean titles; without it, rules and "
       "prefixes still work."},
  }};
  return kFaces[static_cast<std::size_t>(step)];
}

std::string stepText(OnboardingStep step, const SetupFolders& folders) {
  std::string text(stepFace(step).text);
  static constexpr std::string_view kStandIn = "quenbo-messages";
  // Only the messages step is rewritten, and only the first mention of the name; the automation
  // text keeps it as written. An empty command leaves the text alone.
  if (step == OnboardingStep::messages && !folders.messagesCommand.empty())
    if (const auto at = text.find(kStandIn); at != std::string::npos)
      text.replace(at, kStandIn.size(), folders.messagesCommand);
  return text;
}

StepAction stepAction(OnboardingStep step, const SetupFolders& folders) {
  switch (step) {
    case OnboardingStep::handle:
      return {};
    case OnboardingStep::messages:
      return {"Open Messages folder", StepActionKind::openFolder,
              fileURL(folders.messages.string())};
    case OnboardingStep::reminders:
      return {"Allow access", StepActionKind::retry, {}};
    case OnboardingStep::automation:
      return {"Allow", StepActionKind::askAutomation, {}};
    case OnboardingStep::intelligence:
      return {"Check again", StepActionKind::checkAgain, {}};
  }
  return {};
}

int stepNumber(OnboardingStep step) {
  return static_cast<int>(step) + 1;
}

bool isOptional(OnboardingStep step) {
  return step == OnboardingStep::intelligence;
}

// The handle step depends on two checks: with a handle saved, it stays undone only while the
// database check passes and the self-chat check does not.
bool isDone(OnboardingStep step, const OnboardingState& state) {
  const auto healthy = [&](Check check) { return isHealthy(state.health, check); };
  switch (step) {
    case OnboardingStep::handle:
      // While the Messages database cannot be read, a saved handle is enough.
      return !state.handles.empty() && (healthy(Check::selfChat) || !healthy(Check::chatDB));
    case OnboardingStep::messages:
      return healthy(Check::chatDB);
    case OnboardingStep::reminders:
      return healthy(Check::reminders) && healthy(Check::calendars);
    case OnboardingStep::automation:
      return healthy(Check::messages);
    case OnboardingStep::intelligence:
      return healthy(Check::intelligence);
  }
  return false;
}

std::optional<OnboardingStep> currentStep(const OnboardingState& state) {
  // Order matters: while the handle step is undone it is returned, even when later steps are done.
  for (OnboardingStep step : kAllOnboardingSteps)
    if (!isOptional(step) && !isDone(step, state))
      return step;
  return std::nullopt;
}

bool isOpen(OnboardingStep step, const OnboardingState& state) {
  // While a required step is left, the optional one stays closed even if it is undone.
  if (auto current = currentStep(state))
    return *current == step;
  return isOptional(step) && !isDone(step, state);
}

StepCircle stepCircle(OnboardingStep step, const OnboardingState& state) {
  if (isDone(step, state))
    return StepCircle::check;
  return isOpen(step, state) ? StepCircle::openNumber : StepCircle::number;
}

FinishButton finishButton(const OnboardingState& state) {
  if (!currentStep(state))
    return {"Start using Quenbo", true};
  return {"Skip for now", false};
}

PollAction pollAction(const OnboardingState& state) {
  if (state.listenerRunning)
    return PollAction::checkPermissions;
  // The order of these tests decides. A listener that is not running is started while the database
  // check fails, or while self-chat fails with a handle saved. With the database passing,
  // self-chat failing and no handle, only permissions are checked.
  if (!isHealthy(state.health, Check::chatDB))
    return PollAction::startListener;
  if (isHealthy(state.health, Check::selfChat))
    return PollAction::checkPermissions;
  if (!state.handles.empty())
    return PollAction::startListener;
  return PollAction::checkPermissions;
}

std::optional<std::string> selfChatNote(const OnboardingState& state) {
  if (state.handles.empty())
    return std::nullopt;
  auto it = state.healthNote.find(Check::selfChat);
  if (it == state.healthNote.end())
    return std::nullopt;
  return it->second;
}

std::optional<std::string> submittedHandle(std::string_view fieldText) {
  // Trimming serves the test only: " ab " is returned with its spaces.
  if (text::trimSpacesAndTabs(fieldText).empty())
    return std::nullopt;
  return std::string(fieldText);
}

}  // namespace pavisk::ui
