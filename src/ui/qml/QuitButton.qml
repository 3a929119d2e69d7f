import QtQuick
import "kit.js" as Kit

// "Quit Quenbo": red over a faint red capsule while hovered.
Rectangle {
    id: button
    objectName: "quitButton"
    property var colors
    property string red: "#ff3b30"
    signal clicked()
    width: label.implicitWidth + 16
    height: label.implicitHeight + 6
    radius: height / 2
    color: hover.hovered ? Kit.alpha(red, 0.12) : Kit.faint(colors, 0.0001)
    Accessible.role: Accessible.Button
    Accessible.name: "Quit Quenbo"
    HoverHandler { id: hover }
    TapHandler { onTapped: button.clicked() }
    Row {
        id: label
        anchors.centerIn: parent
        spacing: 4
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "power"
            tint: hover.hovered ? button.red : button.colors.secondary
            size: 10
        }
        Text {
            text: "Quit Quenbo"
            font.pixelSize: 11
            font.weight: Font.Medium
            color: hover.hovered ? button.red : button.colors.secondary
        }
    }
}
