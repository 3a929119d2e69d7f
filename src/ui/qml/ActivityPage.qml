import QtQuick
import "kit.js" as Kit

// The Activity page: what became of the latest messages sent to the
// self-chat, as outcome chips and rows grouped by day.
Column {
    id: page
    property var settings
    readonly property var colors: settings.palette
    readonly property var activity: settings.activity
    spacing: 16

    Column {
        visible: page.activity.empty
        width: page.width
        topPadding: 40
        bottomPadding: 40
        spacing: 8
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: "bubble.left.and.text.bubble.right"
            tint: page.colors.tertiary
            size: 26
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No activity yet"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: page.colors.primary
        }
        Text {
            x: 20
            width: parent.width - 40
            horizontalAlignment: Text.AlignHCenter
            text: "Messages you send yourself show up here, with what Quenbo did with each."
            font.pixelSize: 11
            color: page.colors.secondary
            wrapMode: Text.Wrap
        }
    }

    Flow {
        visible: !page.activity.empty
        width: page.width
        spacing: 6
        Repeater {
            model: page.activity.chips
            delegate: Rectangle {
                required property var modelData
                width: chipRow.implicitWidth + 16
                height: chipRow.implicitHeight + 6
                radius: height / 2
                color: Kit.alpha(modelData.color, 0.12)
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 4
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: modelData.symbol
                        tint: modelData.color
                        size: 8
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: modelData.text
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: modelData.color
                    }
                }
            }
        }
    }

    Repeater {
        model: page.activity.empty ? [] : page.activity.groups
        delegate: Column {
            id: day
            required property var modelData
            width: page.width
            spacing: 8
            Text {
                x: 4
                textFormat: Text.PlainText
                text: day.modelData.title
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: page.colors.secondary
            }
            Column {
                x: 4
                width: parent.width - 8
                Repeater {
                    model: day.modelData.rows
                    delegate: Item {
                        id: row
                        required property var modelData
                        width: parent.width
                        height: Math.max(22, lines.height + 2) + (modelData.isLast ? 0 : 14)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.first + " " + modelData.second + " " + modelData.time
                        Rectangle {
                            visible: !row.modelData.isLast
                            x: 10.25
                            y: 26
                            width: 1.5
                            height: row.height - 26 - 2
                            color: Kit.faint(page.colors, 0.1)
                        }
                        Rectangle {
                            width: 22
                            height: 22
                            radius: 11
                            color: Kit.alpha(row.modelData.color, 0.14)
                            Icon { anchors.centerIn: parent; symbol: row.modelData.symbol; tint: row.modelData.color; size: 9 }
                        }
                        Column {
                            id: lines
                            x: 32
                            y: 2
                            width: parent.width - 32 - time.width - 10
                            spacing: 2
                            Text {
                                width: parent.width
                                textFormat: Text.PlainText
                                text: row.modelData.first
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: page.colors.primary
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Text {
                                visible: row.modelData.second.length > 0
                                width: parent.width
                                textFormat: Text.PlainText
                                text: row.modelData.second
                                font.pixelSize: 11
                                color: page.colors.secondary
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                        }
                        Text {
                            id: time
                            anchors.right: parent.right
                            y: 4
                            textFormat: Text.PlainText
                            text: row.modelData.time
                            font.pixelSize: 10
                            color: page.colors.tertiary
                        }
                    }
                }
            }
        }
    }
}
