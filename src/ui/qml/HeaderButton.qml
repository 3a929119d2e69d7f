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
    // Under the pointer a faint circle comes up, easing out over 0.12 s.
    color: Kit.faint(colors, hover.hovered ? 0.09 : 0)
    Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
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
        tint: hover.hovered ? button.colors.primary : button.colors.secondary
        size: 14
    }
}
