import QtQuick
import QtQuick.Controls

// "Finish setup": every failing setup check with its explanation and fix,
// and Retry. Stands on the main face while a required check fails.
Column {
    id: section
    objectName: "setupChecklist"
    property var settings
    readonly property var colors: settings.palette
    visible: settings.checklist.shows
    width: parent ? parent.width : 330
    height: visible ? implicitHeight : 0

    Rectangle { width: parent.width; height: 1; color: section.colors.primary; opacity: 0.08 }
    Column {
        x: 14
        width: parent.width - 28
        topPadding: 10
        bottomPadding: 10
        spacing: 8
        Item {
            width: parent.width
            height: 18
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Finish setup"
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: section.colors.primary
            }
            Text {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "Retry"
                font.pixelSize: 11
                font.weight: Font.Medium
                color: section.colors.secondary
                TapHandler { onTapped: section.settings.checkAgain() }
            }
        }
        Repeater {
            model: section.settings.checklist.rows
            delegate: Item {
                required property var modelData
                width: parent.width
                height: Math.max(texts.height, fixButton.visible ? fixButton.height : 0)
                Icon {
                    y: 2
                    symbol: modelData.mark
                    tint: modelData.markColor
                    size: 12
                }
                Column {
                    id: texts
                    x: 20
                    width: parent.width - 20 - (fixButton.visible ? fixButton.width + 8 : 0)
                    spacing: 1
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        text: modelData.label
                        font.pixelSize: 12
                        color: section.colors.primary
                        elide: Text.ElideRight
                    }
                    Text {
                        visible: modelData.note.length > 0
                        width: parent.width
                        textFormat: Text.PlainText
                        text: modelData.note
                        font.pixelSize: 10
                        color: section.colors.secondary
                        wrapMode: Text.Wrap
                    }
                }
                TextButton {
                    id: fixButton
                    visible: modelData.fixLabel.length > 0
                    anchors.right: parent.right
                    text: modelData.fixLabel
                    font.pixelSize: 11
                    padding: 3
                    // A small button: as wide as its text.
                    implicitWidth: contentItem.implicitWidth + 16
                    implicitHeight: contentItem.implicitHeight + 8
                    onClicked: section.settings.fix(modelData.check)
                }
            }
        }
    }
}
