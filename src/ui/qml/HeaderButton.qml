import QtQuick
import QtQuick.Controls
import "kit.js" as Kit

// A round 26-point symbol button of a face's header.
Rectangle {
    id: button
    property string symbol
    property string help
    property var colors
    signal clicked()
    width: 26
    height: 26
    radius: 13
    // Under the pointer a faint circle comes up and the symbol turns from
    // the secondary to the primary colour, easing out over 0.12 s.
    property real lit: hover.hovered ? 1 : 0
    Behavior on lit { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
    color: Kit.faint(colors, 0.09 * lit)
    Accessible.role: Accessible.Button
    Accessible.name: help
    HoverHandler { id: hover }
    TapHandler { onTapped: button.clicked() }
    HelpTip {
        text: help
        shown: hover.hovered
    }
    Icon {
        anchors.centerIn: parent
        symbol: button.symbol
        tint: button.colors.secondary
        size: 14
        opacity: 1 - button.lit
    }
    Icon {
        objectName: "litSymbol"
        anchors.centerIn: parent
        symbol: button.symbol
        tint: button.colors.primary
        size: 14
        opacity: button.lit
    }
}
