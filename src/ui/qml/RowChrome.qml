import QtQuick
import "kit.js" as Kit

// The chrome every entry row wears: while the pointer is over the row, a
// highlight of the primary colour with rounded corners that reaches 6 points
// past the row on each side. The hover area is the row itself, not the
// highlight. Put it first in the row, so that it lies under the content.
Item {
    id: chrome
    property var colors
    readonly property alias hovered: hover.hovered
    anchors.fill: parent
    HoverHandler { id: hover }
    Rectangle {
        objectName: "rowHighlight"
        anchors.fill: parent
        anchors.leftMargin: -6
        anchors.rightMargin: -6
        radius: 7
        color: hover.hovered ? Kit.alpha(chrome.colors.primary, 0.06) : "transparent"
    }
}
