import QtQuick
import QtQuick.Controls

// The composer's round send button: dimmed while nothing can be sent, an
// hourglass while a save runs.
Rectangle {
    id: button
    property var composer
    property var colors
    property real size: 22
    property color cutOut: "#ffffff"
    width: size
    height: size
    radius: size / 2
    color: {
        const c = Qt.lighter(colors.primary, 1.0)
        return Qt.rgba(c.r, c.g, c.b, composer.canSend ? 0.9 : 0.25)
    }
    Accessible.role: Accessible.Button
    Accessible.name: "Save"
    Icon {
        anchors.centerIn: parent
        symbol: button.composer.sending ? "hourglass" : "arrow.up"
        tint: button.cutOut.toString()
        size: button.size * 0.45
    }
    HoverHandler { id: hover }
    ToolTip.text: "Save (Return)"
    ToolTip.visible: hover.hovered
    ToolTip.delay: 600
    TapHandler {
        enabled: button.composer.canSend
        onTapped: button.composer.submit()
    }
}
