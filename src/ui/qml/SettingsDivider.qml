import QtQuick
import "kit.js" as Kit

// The hairline between two rows of a card, starting `inset` from the leading edge.
Item {
    property var colors
    property real inset: 44
    width: parent ? parent.width : 0
    height: 1
    Rectangle {
        x: parent.inset
        width: parent.width - parent.inset
        height: 1
        color: Kit.faint(parent.colors, 0.1)
    }
}
