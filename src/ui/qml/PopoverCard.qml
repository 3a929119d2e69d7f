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
    // The turn is animated unless `animated` is off (tests look at the faces
    // at rest), or the popover is closed: a card turned back as it closes is
    // on its front at once, for the next opening.
    property bool animated: true
    Behavior on angle {
        enabled: card.animated && card.Window.visibility !== Window.Hidden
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
        // The walkthrough, or the main face. Finishing the walkthrough with
        // its button fades it out over the main face fading in, on a spring
        // (response 0.5 s, damping fraction 1); the main face that comes
        // because setup got complete shows at once.
        Loader {
            id: mainFaceLoader
            objectName: "mainFacePlace"
            anchors.fill: parent
            active: card.settings.front !== "walkthrough"
            opacity: card.frontBlend
            sourceComponent: mainFace
        }
        Loader {
            objectName: "walkthroughPlace"
            anchors.fill: parent
            readonly property bool isFront: card.settings.front === "walkthrough"
            active: isFront || card.frontBlend < 1
            enabled: isFront
            opacity: isFront ? 1 : 1 - card.frontBlend
            sourceComponent: walkthrough
        }
    }
    // 1 while one front shows alone; from 0 to 1 as the walkthrough finishes.
    property real frontBlend: 1
    Spring {
        id: frontFade
        target: card
        property: "frontBlend"
        to: 1
        response: 0.5
        dampingFraction: 1
        epsilon: 0.002
    }
    function finishWalkthrough() {
        card.frontBlend = 0
        frontFade.restart()
        card.settings.finishOnboarding()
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
    Component {
        id: walkthrough
        OnboardingFace {
            settings: card.settings
            hostFinishes: true
            onFinishRequested: card.finishWalkthrough()
        }
    }
    Component { id: mainFace; PopoverFace {} }
}
