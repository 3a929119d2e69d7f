import QtQuick
import QtQuick.Controls

// The standard row: an optional icon tile, the label with an optional
// detail under it, and a control at the trailing end. At least 38 high.
Item {
    id: row
    property var colors
    property string label
    property string icon: ""
    property string tint: "#8e8e93"
    property string help: ""
    default property alias control: controlSlot.data
    property alias detail: detailSlot.data
    width: parent ? parent.width : 300
    height: Math.max(38, Math.max(texts.height, controlSlot.childrenRect.height) + 14)
    opacity: enabled ? 1 : 0.45

    HoverHandler { id: hover }
    HelpTip {
        text: row.help
        shown: row.help.length > 0 && hover.hovered
    }

    IconTile {
        id: tile
        visible: row.icon.length > 0
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        symbol: row.icon
        tint: row.tint
    }
    Column {
        id: texts
        x: row.icon.length > 0 ? 44 : 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            textFormat: Text.PlainText
            text: row.label
            font.pixelSize: 13
            color: row.colors.primary
        }
        Item {
            id: detailSlot
            width: childrenRect.width
            height: visible ? childrenRect.height : 0
            visible: children.length > 0 && children[0].visible
        }
    }
    Item {
        id: controlSlot
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
