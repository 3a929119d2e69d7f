import QtQuick
import QtQuick.Controls
import "kit.js" as Kit

// The first-run walkthrough: a welcome, five step cards of which the one
// needing attention is open with its action, "Check again" and the finish button.
Face {
    id: face
    objectName: "onboardingFace"
    property var settings
    colors: settings.palette
    readonly property var walk: settings.onboarding
    width: 330
    // The finish button ends the walkthrough, unless a host ends it (the
    // popover card, which fades the walkthrough away as it ends it): the
    // button then asks the host through `finishRequested`.
    property bool hostFinishes: false
    signal finishRequested()

    // The re-check runs while the walkthrough is on screen: shown on its
    // face of the card, in a window that is shown. A closed popover keeps the
    // face but hides its window.
    readonly property bool onScreen: visible && Window.visibility !== Window.Hidden
    Component.onCompleted: settings.setWalkthroughShown(onScreen)
    onOnScreenChanged: settings.setWalkthroughShown(onScreen)
    Component.onDestruction: settings.setWalkthroughShown(false)

    Column {
        id: header
        x: 20
        y: 22
        width: parent.width - 40
        spacing: 6
        Sticker { art: "mascot"; size: 64; tilt: -5 }
        Text {
            text: "Welcome to Quenbo"
            font.pixelSize: 22
            font.weight: Font.DemiBold
            font.family: "serif"
            color: face.colors.primary
        }
        Text {
            width: parent.width
            text: "Text yourself anything and it lands in the right place. Four quick permissions first."
            font.pixelSize: 12
            color: face.colors.secondary
            wrapMode: Text.Wrap
        }
    }

    Flickable {
        id: steps
        objectName: "onboardingSteps"
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.bottom: footer.top
        width: parent.width
        contentHeight: cards.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: cards
            x: 14
            width: steps.width - 28
            spacing: 8
            // The five cards stay the same items while the model changes:
            // a card takes its step's state anew at every change, so the
            // handle field keeps its focus and what is being typed in it.
            Repeater {
                model: face.walk.steps.length
                delegate: Rectangle {
                    id: card
                    required property int index
                    readonly property var step: face.walk.steps[index]
                    // Open and done as drawn, 0 to 1: each follows its state
                    // with a spring of response 0.25 s and damping fraction
                    // 0.85, which carries the card's fill, outline, circle
                    // and title colours and the opening of its text and action.
                    property real openness: step.open ? 1 : 0
                    Behavior on openness { Spring { objectName: "openSpring"; response: 0.25; epsilon: 0.002 } }
                    property real doneness: step.done ? 1 : 0
                    Behavior on doneness { Spring { objectName: "doneSpring"; response: 0.25; epsilon: 0.002 } }
                    readonly property real opened: Math.max(0, Math.min(1, openness))
                    readonly property real finished: Math.max(0, Math.min(1, doneness))
                    // The text and action show on the open card and on a
                    // card while it closes.
                    readonly property bool bodyShown: step.open || openness > 0.002
                    objectName: "step-" + step.number
                    width: cards.width
                    height: 12 + cardHead.height + (bodyShown ? (8 + body.height) * opened : 0) + 12
                    clip: true
                    radius: 10
                    color: Kit.faint(face.colors, 0.025 + 0.025 * opened)
                    border.width: 1
                    border.color: Kit.mix(Kit.faint(face.colors, 0.06), Kit.alpha(face.colors.accent, 0.35), opened)
                    Item {
                        id: cardHead
                        x: 12
                        y: 12
                        width: parent.width - 24
                        height: 22
                        Rectangle {
                            objectName: "stepCircle"
                            width: 22
                            height: 22
                            radius: 11
                            color: Kit.mix(Kit.mix(Kit.faint(face.colors, 0.08), face.colors.accent, card.opened),
                                           face.walk.green, card.finished)
                            Icon {
                                opacity: card.finished
                                anchors.centerIn: parent
                                symbol: "checkmark"
                                tint: "#ffffff"
                                size: 10
                            }
                            Text {
                                opacity: 1 - card.finished
                                anchors.centerIn: parent
                                textFormat: Text.PlainText
                                text: card.step.number
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: Kit.mix(face.colors.secondary, "#ffffff", card.opened)
                            }
                        }
                        Row {
                            x: 32
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            Text {
                                id: stepTitle
                                textFormat: Text.PlainText
                                text: card.step.title
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: Kit.mix(face.colors.secondary, face.colors.primary,
                                               Math.max(card.opened, card.finished))
                            }
                            Text {
                                visible: card.step.optional
                                anchors.baseline: stepTitle.baseline
                                text: "Optional"
                                font.pixelSize: 10
                                color: face.colors.tertiary
                            }
                        }
                        Icon {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: card.step.symbol
                            tint: face.colors.tertiary
                            size: 14
                        }
                    }
                    // The step's text and action, taking no input on a
                    // card that closes.
                    Column {
                        id: body
                        objectName: "stepBody"
                        x: 12
                        y: cardHead.y + cardHead.height + 8
                        width: parent.width - 24
                        spacing: 8
                        visible: card.bodyShown
                        enabled: card.step.open
                        opacity: card.opened
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            text: card.step.text
                            font.pixelSize: 12
                            color: face.colors.secondary
                            wrapMode: Text.Wrap
                        }
                        Column {
                            visible: card.step.step === 0
                            width: parent.width
                            spacing: 6
                            Row {
                                spacing: 6
                                TextField {
                                    id: handleField
                                    objectName: "onboardingHandle"
                                    width: body.width - saveButton.width - 6
                                    placeholderText: "+977 98…, or e-mail address"
                                    font.pixelSize: 12
                                    // The stored handle as the walkthrough came
                                    // on screen, or what the user typed since.
                                    text: face.walk.handle
                                    onTextEdited: face.settings.editOnboardingHandle(text)
                                    onAccepted: face.settings.saveOnboardingHandle(text)
                                }
                                Button {
                                    id: saveButton
                                    text: "Save"
                                    font.pixelSize: 11
                                    enabled: face.settings.canSaveOnboardingHandle(handleField.text)
                                    onClicked: face.settings.saveOnboardingHandle(handleField.text)
                                }
                            }
                            Text {
                                visible: face.walk.note.length > 0
                                width: parent.width
                                textFormat: Text.PlainText
                                text: face.walk.note
                                font.pixelSize: 11
                                color: face.settings.general.tints.orange
                                wrapMode: Text.Wrap
                            }
                        }
                        TextButton {
                            objectName: "stepAction-" + card.step.number
                            visible: card.step.step > 0
                            text: card.step.action
                            font.pixelSize: 11
                            onClicked: face.settings.openStepAction(card.step.step)
                        }
                    }
                }
            }
        }
    }

    Item {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width
        height: 14 + finish.height + 14
        Row {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Icon { anchors.verticalCenter: parent.verticalCenter; symbol: "arrow.clockwise"; tint: face.colors.secondary; size: 11 }
            Text { text: "Check again"; font.pixelSize: 11; font.weight: Font.Medium; color: face.colors.secondary }
            TapHandler { onTapped: face.settings.checkAgain() }
        }
        TextButton {
            id: finish
            objectName: "finishButton"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: face.walk.finishLabel
            // Filled with its tint: the accent once the required steps are
            // done, gray while the user would skip them.
            tint: face.walk.finishAccent ? face.colors.accent : face.walk.gray
            onClicked: face.hostFinishes ? face.finishRequested() : face.settings.finishOnboarding()
        }
    }
}
