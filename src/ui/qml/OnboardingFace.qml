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
            Repeater {
                model: face.walk.steps
                delegate: Rectangle {
                    id: card
                    required property var modelData
                    objectName: "step-" + modelData.number
                    width: cards.width
                    height: cardColumn.height + 24
                    radius: 10
                    color: Kit.faint(face.colors, modelData.open ? 0.05 : 0.025)
                    border.width: 1
                    border.color: modelData.open ? Kit.alpha(face.colors.accent, 0.35)
                                                 : Kit.faint(face.colors, 0.06)
                    Column {
                        id: cardColumn
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 8
                        Item {
                            width: parent.width
                            height: 22
                            Rectangle {
                                width: 22
                                height: 22
                                radius: 11
                                color: card.modelData.done ? face.walk.green
                                       : card.modelData.open ? face.colors.accent : Kit.faint(face.colors, 0.08)
                                Icon {
                                    visible: card.modelData.done
                                    anchors.centerIn: parent
                                    symbol: "checkmark"
                                    tint: "#ffffff"
                                    size: 10
                                }
                                Text {
                                    visible: !card.modelData.done
                                    anchors.centerIn: parent
                                    textFormat: Text.PlainText
                                    text: card.modelData.number
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                    color: card.modelData.open ? "#ffffff" : face.colors.secondary
                                }
                            }
                            Row {
                                x: 32
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                Text {
                                    textFormat: Text.PlainText
                                    text: card.modelData.title
                                    font.pixelSize: 13
                                    font.weight: Font.DemiBold
                                    color: card.modelData.done || card.modelData.open ? face.colors.primary
                                                                                      : face.colors.secondary
                                }
                                Text {
                                    visible: card.modelData.optional
                                    anchors.baseline: parent.children[0].baseline
                                    text: "Optional"
                                    font.pixelSize: 10
                                    color: face.colors.tertiary
                                }
                            }
                            Icon {
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: card.modelData.symbol
                                tint: face.colors.tertiary
                                size: 14
                            }
                        }
                        Text {
                            visible: card.modelData.open
                            width: parent.width
                            textFormat: Text.PlainText
                            text: card.modelData.text
                            font.pixelSize: 12
                            color: face.colors.secondary
                            wrapMode: Text.Wrap
                        }
                        // The step's action, on the open card only.
                        Column {
                            visible: card.modelData.open && card.modelData.step === 0
                            width: parent.width
                            spacing: 6
                            Row {
                                spacing: 6
                                TextField {
                                    id: handleField
                                    objectName: "onboardingHandle"
                                    width: cardColumn.width - saveButton.width - 6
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
                            objectName: "stepAction-" + card.modelData.number
                            visible: card.modelData.open && card.modelData.step > 0
                            text: card.modelData.action
                            font.pixelSize: 11
                            onClicked: face.settings.openStepAction(card.modelData.step)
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
            highlighted: face.walk.finishAccent
            onClicked: face.settings.finishOnboarding()
        }
    }
}
