import QtQuick
import QtQuick.Controls
import "kit.js" as Kit

// One saved note: the note tile, tilted a little, then the title over a
// two-line preview, or the preview alone in the title's place. A click
// anywhere on the row opens the note in the dashboard; a secondary click asks
// for the row's menu.
Item {
    id: noteRow
    objectName: "row-" + row.id
    property var row
    property var colors
    signal activated(string rowId)
    signal menuRequested(string rowId, var item, real x, real y)
    width: parent ? parent.width : 300
    implicitHeight: Math.max(texts.implicitHeight + 2, 20) + 8
    Accessible.role: Accessible.Button
    Accessible.name: row.accessibleName || ""
    Accessible.onPressAction: noteRow.activated(noteRow.row.id)

    RowChrome { id: chrome; colors: noteRow.colors }
    TapHandler { onTapped: noteRow.activated(noteRow.row.id) }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => noteRow.menuRequested(noteRow.row.id, noteRow,
                                                      eventPoint.position.x, eventPoint.position.y)
    }
    // The tooltip is made when the pointer comes, not with the row.
    Loader {
        active: chrome.hovered && (noteRow.row.tooltip || "").length > 0
        sourceComponent: HelpTip {
            parent: noteRow
            text: noteRow.row.tooltip || ""
            shown: true
        }
    }

    // The note kind's tile, turned 6 degrees counter-clockwise about its
    // centre; the turn changes the drawing only.
    Rectangle {
        id: tile
        objectName: "noteTile"
        y: 4
        width: 20
        height: 20
        radius: 5.5
        rotation: -6
        color: Kit.alpha(noteRow.row.kindColor || "#888888", 0.16)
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
            textFormat: Text.PlainText
            text: noteRow.row.title || ""
            font.pixelSize: 13
            font.weight: Font.Medium
            color: noteRow.colors.primary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: noteRow.row.preview || ""
            font.pixelSize: noteRow.row.hasTitle ? 11 : 13
            color: noteRow.row.hasTitle ? noteRow.colors.secondary : noteRow.colors.primary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
