import QtQuick
import QtQuick.Controls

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
    color: hover.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent"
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
