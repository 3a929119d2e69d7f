/*
 * Gives the popover card's turn and picks its front face from onboarding and health; at 180
 * degrees the back's own turn is 180 - 180 = 0.
 */
#include "ui/presenters/popover_card.hpp"

#include "ui/presenters/settings_status.hpp"

namespace pavisk::ui {

double cardAngle(bool showingSettings) {
  return showingSettings ? 180 : 0;
}

double faceTurn(double angle, bool isBack) {
  return isBack ? angle - 180 : angle;
}

bool faceShowing(double angle, bool isBack) {
  return isBack ? angle >= 90 : angle < 90;
}

bool setupComplete(const AppModel::HealthMap& health) {
  return settingsProblems(health).empty();
}

FrontFace frontFace(bool onboarded, bool complete) {
  // Either flag alone is enough to bring up the main face.
  return !onboarded && !complete ? FrontFace::walkthrough : FrontFace::main;
}

std::map<std::string, std::string> onboardingCompletedProperties(bool complete) {
  return {{"healthy", complete ? "true" : "false"}};
}

}  // namespace pavisk::ui
