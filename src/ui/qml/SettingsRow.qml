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
    // Whether the detail shows now: a row whose detail comes and goes (the
    // Alerts page's hour chips) says so here. The detail's own `visible` is
    // never asked: it reads false whenever the row is out of sight (its page
    // built on the face turned away, a group hidden for a while), and a row
    // that hid its detail for that would never show it again.
    property bool hasDetail: true
    // Whether the row can be used; a row that cannot is dimmed and takes no
    // input, but still shows its help under the pointer (the help often says
    // why it cannot be used). Its control dims itself.
    property bool usable: true
    width: parent ? parent.width : 300
    height: Math.max(38, Math.max(texts.height, controlSlot.childrenRect.height) + 14)

    HoverHandler { id: hover }
    HelpTip {
        text: row.help
        shown: row.help.length > 0 && hover.hovered
    }

    IconTile {
        id: tile
        visible: row.icon.length > 0
        opacity: row.usable ? 1 : 0.45
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        symbol: row.icon
        tint: row.tint
    }
    Column {
        id: texts
        enabled: row.usable
        opacity: row.usable ? 1 : 0.45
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
            readonly property bool shown: row.hasDetail && children.length > 0
            objectName: "detail"
            width: childrenRect.width
            height: shown ? childrenRect.height : 0
            visible: shown
        }
    }
    Item {
        id: controlSlot
        objectName: "control"
        enabled: row.usable
        // At the trailing end, at least 8 after the label and its detail:
        // in a row too narrow for both the label keeps its width and the
        // control is pushed on, past the end if need be.
        x: Math.max(row.width - 12 - width, texts.x + texts.width + 8)
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
