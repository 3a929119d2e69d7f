import QtQuick
import "kit.js" as Kit

// The chrome every entry row wears: while the pointer is over the row, a
// highlight of the primary colour with rounded corners that reaches 6 points
// past the row on each side, made when the pointer comes. The hover area is
// the row itself, not the highlight. Put it first in the row, so that it lies
// under the content. A row taken out of the window (deleted, filtered out)
// is no longer hovered: what the hover made (its tooltip, whose delay may
// still be running, the snooze button) goes with it.
Item {
    id: chrome
    property var colors
    readonly property bool hovered: hover.hovered && chrome.Window.window !== null
    // Where the pointer is, in the row's coordinates.
    readonly property alias point: hover.point
    anchors.fill: parent
    HoverHandler { id: hover }
    Loader {
        active: chrome.hovered
        x: -6
        width: chrome.width + 12
        height: chrome.height
        sourceComponent: Rectangle {
            objectName: "rowHighlight"
            radius: 7
            color: Kit.alpha(chrome.colors.primary, 0.06)
        }
    }
}
