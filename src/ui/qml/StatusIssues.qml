import QtQuick
import QtQuick.Controls
import "kit.js" as Kit

// The orange card of what needs fixing: the outbox first, then each failing
// check with its fix button. Takes no room when there is nothing to fix.
Rectangle {
    id: card
    property var settings
    property var colors: settings.palette
    readonly property string orange: settings.general.tints.orange
    visible: settings.issues.length > 0
    width: parent ? parent.width : 300
    height: visible ? rows.height : 0
    radius: 10
    color: Kit.alpha(orange, 0.07)
    border.width: 1
    border.color: Kit.alpha(orange, 0.25)

    Column {
        id: rows
        width: parent.width
        Repeater {
            model: card.settings.issues
            delegate: Column {
                required property var modelData
                width: rows.width
                SettingsDivider { visible: modelData.dividerAbove; colors: card.colors; inset: 12 }
                Item {
                    width: parent.width
                    height: Math.max(38, texts.height + 14)
                    Icon {
                        x: 12
                        y: 7 + 2
                        symbol: "exclamationmark.circle.fill"
                        tint: card.orange
                        size: 12
                    }
                    Column {
                        id: texts
                        x: 32
                        y: 7
                        width: parent.width - x - 12 - action.width - 8
                        spacing: 1
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            text: modelData.title
                            font.pixelSize: 13
                            color: card.colors.primary
                            elide: Text.ElideRight
                        }
                        Text {
                            visible: modelData.note.length > 0
                            width: parent.width
                            textFormat: Text.PlainText
                            text: modelData.note
                            font.pixelSize: 11
                            color: card.colors.secondary
                            wrapMode: Text.Wrap
                        }
                    }
                    TextButton {
                        id: action
                        visible: modelData.sendNow || modelData.fixLabel.length > 0
                        width: visible ? implicitWidth : 0
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.sendNow ? "Send now" : modelData.fixLabel
                        font.pixelSize: 11
                        padding: 4
                        // A small button: as wide as its text.
                        implicitWidth: contentItem.implicitWidth + 16
                        implicitHeight: contentItem.implicitHeight + 8
                        onClicked: modelData.sendNow ? card.settings.sendNow() : card.settings.fix(modelData.check)
                    }
                }
            }
        }
    }
}
