import QtQuick
import "kit.js" as Kit

// A titled card of settings rows with an optional footnote.
Column {
    id: group
    property var colors
    property string title: ""
    property string footer: ""
    default property alias rows: card.data
    spacing: 7
    width: parent ? parent.width : 300

    Text {
        visible: group.title.length > 0
        x: 4
        width: group.width - 8
        textFormat: Text.PlainText
        text: group.title
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: group.colors.secondary
        elide: Text.ElideRight
    }
    Rectangle {
        width: group.width
        height: card.height
        radius: 12
        clip: true
        color: Kit.faint(group.colors, 0.04)
        border.width: 1
        border.color: Kit.faint(group.colors, 0.06)
        Column {
            id: card
            width: parent.width
        }
    }
    Text {
        visible: group.footer.length > 0
        x: 4
        width: group.width - 8
        textFormat: Text.PlainText
        text: group.footer
        font.pixelSize: 11
        color: group.colors.secondary
        wrapMode: Text.Wrap
    }
}
