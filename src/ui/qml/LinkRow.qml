import QtQuick
import QtQuick.Controls
import "kit.js" as Kit

// One saved link: the site's icon (loaded over the web only; a tile with a
// link symbol until it loads, or when it cannot), the title, the site line
// and, where the list allows it, the preview card. A click opens the link;
// a secondary click asks for the row's menu.
Item {
    id: linkRow
    objectName: "row-" + row.id
    property var row
    property var colors
    signal activated(string rowId)
    signal menuRequested(string rowId, var item, real x, real y)
    width: parent ? parent.width : 300
    implicitHeight: Math.max(texts.implicitHeight + 2, 20) + 8
    Accessible.role: Accessible.Link
    Accessible.name: row.accessibleName || row.title
    Accessible.onPressAction: linkRow.activated(linkRow.row.id)

    RowChrome { id: chrome; colors: linkRow.colors }
    TapHandler { onTapped: linkRow.activated(linkRow.row.id) }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => linkRow.menuRequested(linkRow.row.id, linkRow,
                                                      eventPoint.position.x, eventPoint.position.y)
    }
    // The tooltip is made when the pointer comes, not with the row.
    Loader {
        active: chrome.hovered && (linkRow.row.tooltip || "").length > 0
        sourceComponent: HelpTip {
            parent: linkRow
            text: linkRow.row.tooltip || ""
            shown: true
        }
    }

    // The site icon's tile.
    Rectangle {
        id: tile
        objectName: "faviconTile"
        y: 4
        width: 20
        height: 20
        radius: 5.5
        readonly property bool loaded: favicon.status === Image.Ready
        color: loaded ? linkRow.colors.raised : Kit.alpha(linkRow.colors.primary, 0.06)
        border.width: loaded ? 1 : 0
        border.color: Kit.alpha(linkRow.colors.primary, 0.1)
        Image {
            id: favicon
            objectName: "favicon"
            anchors.centerIn: parent
            width: 13
            height: 13
            visible: tile.loaded
            asynchronous: true
            cache: true
            fillMode: Image.PreserveAspectFit
            smooth: true
            source: linkRow.row.favicon || ""
        }
        Icon {
            anchors.centerIn: parent
            visible: !tile.loaded
            symbol: "link"
            tint: linkRow.colors.secondary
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
            objectName: "linkTitle"
            width: parent.width
            textFormat: Text.PlainText
            text: linkRow.row.title || ""
            font.pixelSize: 13
            font.weight: Font.Medium
            color: linkRow.colors.primary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: linkRow.row.subtitle || ""
            font.pixelSize: 11
            color: linkRow.colors.secondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Item {
            visible: linkRow.row.card === true
            width: parent.width
            height: visible ? preview.implicitHeight + 4 : 0
            LinkPreview {
                id: preview
                objectName: "linkPreview"
                y: 4
                width: parent.width
                row: linkRow.row
                colors: linkRow.colors
            }
        }
    }
}
