import QtQuick
import QtQuick.Controls

// One saved link: the site's icon (loaded over the web only; a tile with a
// link symbol until it loads, or when it cannot), the title and the site line.
// Clicking anywhere on the row opens the link.
Item {
    id: linkRow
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
    Accessible.role: Accessible.Link
    Accessible.name: row.accessibleName || row.title
    Accessible.onPressAction: linkRow.activated(linkRow.row.id)

    // The row chrome: a highlight reaching 6 points past the row while hovered.
    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: -6
        anchors.rightMargin: -6
        radius: 7
        color: hover.hovered ? linkRow.alpha(linkRow.colors.primary, 0.06) : "transparent"
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: linkRow.activated(linkRow.row.id) }
    ToolTip.text: row.tooltip || ""
    ToolTip.visible: hover.hovered
    ToolTip.delay: 600

    // The site icon's tile.
    Rectangle {
        id: tile
        y: 4
        width: 20
        height: 20
        radius: 5.5
        readonly property bool loaded: favicon.status === Image.Ready
        color: loaded ? linkRow.colors.pill : linkRow.alpha(linkRow.colors.primary, 0.06)
        border.width: loaded ? 1 : 0
        border.color: linkRow.alpha(linkRow.colors.primary, 0.1)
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
            width: parent.width
            text: linkRow.row.title || ""
            font.pixelSize: 13
            font.weight: Font.Medium
            color: linkRow.colors.primary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            width: parent.width
            text: linkRow.row.subtitle || ""
            font.pixelSize: 11
            color: linkRow.colors.secondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
