import QtQuick
import QtQuick.Controls

// One saved note: the note tile, slightly tilted, then the title over a
// two-line preview, or the preview alone in the title's place. Clicking
// anywhere on the row opens the note in the dashboard.
Item {
    id: noteRow
    objectName: "row-" + row.id
    property var row
    property var colors
    signal activated(string rowId)
    function alpha(c, a) {
        const col = Qt.lighter(c, 1.0)
        return Qt.rgba(col.r, col.g, col.b, a)
    }
    width: parent ? parent.width : 300
    implicitHeight: Math.max(texts.implicitHeight + 2, 20) + 8
    Accessible.role: Accessible.Button
    Accessible.name: row.accessibleName || ""
    Accessible.onPressAction: noteRow.activated(noteRow.row.id)

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: -6
        anchors.rightMargin: -6
        radius: 7
        color: hover.hovered ? noteRow.alpha(noteRow.colors.primary, 0.06) : "transparent"
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: noteRow.activated(noteRow.row.id) }
    ToolTip.text: row.tooltip || ""
    ToolTip.visible: hover.hovered
    ToolTip.delay: 600

    Rectangle {
        id: tile
        y: 4
        width: 20
        height: 20
        radius: 5.5
        rotation: -6
        color: noteRow.alpha(noteRow.row.kindColor || "#888888", 0.16)
        Icon {
            anchors.centerIn: parent
            symbol: "note.text"
            tint: noteRow.row.kindColor || "#888888"
            size: 10
        }
    }

    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        y: 6
        spacing: 1
        Text {
            width: parent.width
            visible: noteRow.row.hasTitle === true
            text: noteRow.row.title || ""
            font.pixelSize: 13
            font.weight: Font.Medium
            color: noteRow.colors.primary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            width: parent.width
            text: noteRow.row.preview || ""
            font.pixelSize: noteRow.row.hasTitle ? 11 : 13
            color: noteRow.row.hasTitle ? noteRow.colors.secondary : noteRow.colors.primary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
