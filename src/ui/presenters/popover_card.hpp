#pragma once

// The popover is a card with two faces: the front (the walkthrough while it
// is due, the main face otherwise) and the settings face on the back. These
// are the rules of the turn between them and of the first-run gate. Plain
// rules, no Qt.

#include <map>
#include <string>
#include <string_view>

#include "app/app_model.hpp"

namespace pavisk::ui {

// The card's angle at rest: 180 degrees while the settings face is wanted.
double cardAngle(bool showingSettings);

// How far one face is turned about the vertical axis at the card's angle:
// the back face is drawn 180 degrees behind the front, so at rest it is
// upright rather than mirrored.
double faceTurn(double angle, bool isBack);

// Whether a face shows at the card's angle. The front shows below 90
// degrees, the back from 90 on, so exactly one face shows at every angle,
// including the edge-on one. A face that does not show is transparent, takes
// no clicks and no keys.
bool faceShowing(double angle, bool isBack);

// The five required checks pass (the on-device model is optional).
bool setupComplete(const AppModel::HealthMap& health);

// What the front of the card is.
enum class FrontFace { walkthrough, main };
FrontFace frontFace(bool onboarded, bool setupComplete);

// The event recorded when the walkthrough's finish button is pressed, and
// its one property: whether setup was complete at that moment.
inline constexpr std::string_view kOnboardingCompletedEvent = "Onboarding Completed";
std::map<std::string, std::string> onboardingCompletedProperties(bool setupComplete);

}  // namespace pavisk::ui
