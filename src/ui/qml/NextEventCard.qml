import QtQuick
import QtQuick.Controls

// "Up next": the next event's title, its place (or calendar) and a red
// countdown that is worked out anew every 30 seconds. Clicking anywhere on
// the card opens the event.
Rectangle {
    id: card
    objectName: "nextEventCard"
    property var event
    property var colors
    property var tints
    signal activated()
    signal tick()
    function alpha(c, a) {
        const col = Qt.lighter(c, 1.0)
        return Qt.rgba(col.r, col.g, col.b, a)
    }
    implicitHeight: row.implicitHeight + 14
    radius: 11
    color: alpha(colors.primary, hover.hovered ? 0.06 : 0.035)
    Accessible.role: Accessible.Button
    Accessible.name: event.accessibleName || ""
    Accessible.onPressAction: card.activated()
    HoverHandler { id: hover }
    TapHandler { onTapped: card.activated() }
    ToolTip.text: "Open in Calendar"
    ToolTip.visible: hover.hovered
    ToolTip.delay: 600

    Timer {
        interval: 30000
        repeat: true
        running: card.visible
        onTriggered: card.tick()
    }

    Row {
        id: row
        x: 9
        y: 7
        width: parent.width - 18
        spacing: 10
        Rectangle {
            width: 3
            height: texts.height - 2
            y: 1
            radius: 1.5
            color: card.alpha(card.tints.red, 0.85)
        }
        Column {
            id: texts
            width: row.width - 13 - pill.width - 14
            spacing: 2
            Text {
                text: "Up next"
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: card.colors.tertiary
            }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: card.event.title || ""
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: card.colors.primary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                width: parent.width
                visible: text.length > 0
                textFormat: Text.PlainText
                text: card.event.detail || ""
                font.pixelSize: 11
                color: card.colors.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Rectangle {
            id: pill
            anchors.verticalCenter: parent.verticalCenter
            width: countdown.implicitWidth + 16
            height: Math.max(countdown.implicitHeight, 13) + 6
            radius: height / 2
            color: card.alpha(card.tints.red, 0.1)
            Text {
                id: countdown
                objectName: "countdown"
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: card.event.countdown || ""
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: card.tints.red
            }
        }
    }
}
