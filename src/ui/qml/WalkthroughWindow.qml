import QtQuick

// The walkthrough on its own, for a window without the popover card.
OnboardingFace {
    height: 560
    settings: walkthrough
}
