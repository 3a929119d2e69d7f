import QtQuick

// The popover card: the front (the walkthrough while it is due, the main face
// otherwise) and the settings face on its back. The card turns about its
// vertical axis when the settings face is wanted; each face shows only on
// its own half of the turn and takes no input while turned away.
Item {
    id: card
    objectName: "popoverCard"
    readonly property var settings: popover.settings
    width: 330
    // Every face, the walkthrough included, is as high as the popover.
    height: popover.height
    property real angle: settings.cardAngle()
    // The turn is animated unless `animated` is off (tests look at the faces at rest).
    property bool animated: true
    Behavior on angle {
        enabled: card.animated
        Spring { response: 0.5; dampingFraction: 1; epsilon: 0.5 }
    }
    Connections {
        target: card.settings
        function onChanged() { card.angle = card.settings.cardAngle() }
    }

    Item {
        id: front
        objectName: "cardFront"
        anchors.fill: parent
        readonly property bool showing: card.settings.faceShowing(card.angle, false)
        opacity: showing ? 1 : 0
        enabled: showing
        visible: showing
        transform: Rotation {
            origin.x: front.width / 2
            origin.y: front.height / 2
            axis { x: 0; y: 1; z: 0 }
            angle: card.settings.faceTurn(card.angle, false)
        }
        Loader {
            anchors.fill: parent
            sourceComponent: card.settings.front === "walkthrough" ? walkthrough : mainFace
        }
    }
    Item {
        id: back
        objectName: "cardBack"
        anchors.fill: parent
        readonly property bool showing: card.settings.faceShowing(card.angle, true)
        opacity: showing ? 1 : 0
        enabled: showing
        visible: showing
        transform: Rotation {
            origin.x: back.width / 2
            origin.y: back.height / 2
            axis { x: 0; y: 1; z: 0 }
            angle: card.settings.faceTurn(card.angle, true)
        }
        SettingsFace {
            anchors.fill: parent
            settings: card.settings
        }
    }
    Component { id: walkthrough; OnboardingFace { settings: card.settings } }
    Component { id: mainFace; PopoverFace {} }
}
