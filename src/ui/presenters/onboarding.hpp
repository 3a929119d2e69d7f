#pragma once

// The first-run walkthrough's rules: its five steps, which are done, which
// one is open, the finish button, what each poll calls, and when the handle
// field may save. Plain rules over the model's values, no Qt.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_model.hpp"
#include "ui/presenters/setup_checklist.hpp"

namespace pavisk::ui {

enum class OnboardingStep { handle, messages, reminders, automation, intelligence };
inline constexpr std::array<OnboardingStep, 5> kAllOnboardingSteps = {
    OnboardingStep::handle, OnboardingStep::messages, OnboardingStep::reminders,
    OnboardingStep::automation, OnboardingStep::intelligence};

// Seconds between two re-checks while the walkthrough is shown.
inline constexpr double kOnboardingPollSeconds = 2;

struct StepFace {
  std::string_view title;
  std::string_view symbol;
  std::string_view text;  // shown on the open card
};
const StepFace& stepFace(OnboardingStep step);
// The open card's text, naming the Messages stand-in as the user's shell
// runs it (by name when it is the one on PATH, else by its path).
std::string stepText(OnboardingStep step, const SetupFolders& folders);
// 1 to 5.
int stepNumber(OnboardingStep step);
// Only the on-device model's step is optional.
bool isOptional(OnboardingStep step);

// The button on a step's open card and what it does.
enum class StepActionKind {
  none,           // the handle step has its field instead
  openFolder,     // opens the folder in the file manager
  retry,          // asks for calendar access again and re-runs the start-up checks
  askAutomation,  // looks for the Messages stand-in again
  checkAgain,     // runs the checks again
};
struct StepAction {
  std::string_view label;
  StepActionKind kind = StepActionKind::none;
  std::string url;  // the folder's file:// address, for openFolder
  bool operator==(const StepAction&) const = default;
};
StepAction stepAction(OnboardingStep step, const SetupFolders& folders);

// The model's values the walkthrough reads.
struct OnboardingState {
  std::vector<std::string> handles;
  AppModel::HealthMap health;
  AppModel::NoteMap healthNote;
  bool listenerRunning = false;
};

bool isDone(OnboardingStep step, const OnboardingState& state);
// The first required step not done; none when all four are.
std::optional<OnboardingStep> currentStep(const OnboardingState& state);
// At most one card is open: the current step's, or the model's while it is
// the only one left.
bool isOpen(OnboardingStep step, const OnboardingState& state);

enum class StepCircle { check, openNumber, number };
StepCircle stepCircle(OnboardingStep step, const OnboardingState& state);

struct FinishButton {
  std::string_view label;  // "Start using Quenbo" or "Skip for now"
  bool accent = false;     // accent tint; gray otherwise
  bool operator==(const FinishButton&) const = default;
};
FinishButton finishButton(const OnboardingState& state);

// What one poll calls on the model.
enum class PollAction { checkPermissions, startListener };
PollAction pollAction(const OnboardingState& state);

// The self-chat explanation shown under the handle field, when there is one.
std::optional<std::string> selfChatNote(const OnboardingState& state);

// The text the handle field saves, on Save and on Return alike; absent while
// the field holds only spaces and tabs, so a blank field never erases the
// stored handle.
std::optional<std::string> submittedHandle(std::string_view fieldText);

// The text of the handle field. It takes the stored handle each time the
// walkthrough comes on screen and follows it while the user has typed
// nothing (the model may read the stored handle after the walkthrough
// showed); once the user typed, the typed text stays, whatever the model
// reports, until the walkthrough comes on screen again.
class HandleFieldText {
 public:
  // The walkthrough came on screen.
  void shown(const std::string& stored) {
    text_ = stored;
    typed_ = false;
  }
  // The model reported its values.
  void stored(const std::string& stored) {
    if (!typed_)
      text_ = stored;
  }
  // The user edited the field.
  void typed(std::string text) {
    text_ = std::move(text);
    typed_ = true;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  bool typed_ = false;
};

}  // namespace pavisk::ui
