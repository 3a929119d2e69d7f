import QtQuick
import "kit.js" as Kit

// An on/off switch shaped like a small pill. A click asks for the opposite
// value through `toggled`; the shown value follows `checked` as the owner sets it.
Rectangle {
    id: pill
    property bool checked: false
    property var colors
    property string accessibleName: ""
    // A click slides the knob and turns the fill on one spring (response
    // 0.18 s, damping fraction 0.85) as the owner takes up the value it asked
    // for, however soon or late that comes; any other change (the model
    // switching it, the accessibility action, the first value) shows at once.
    property bool animated: false
    // The value the last click asked for and the owner has not shown yet:
    // -1 none, 0 off, 1 on.
    property int asked: -1
    signal toggled(bool on)
    // 0 off, 1 on: where the knob is, and how far the fill has turned. Set
    // here rather than bound, so that whether it moves on the spring is
    // decided before it moves.
    property real position: 0
    function settle() {
        const value = pill.checked ? 1 : 0
        pill.animated = pill.asked === value
        pill.asked = -1
        pill.position = value
    }
    onCheckedChanged: settle()
    Component.onCompleted: settle()
    Behavior on position {
        enabled: pill.animated
        Spring { response: 0.18; dampingFraction: 0.85; epsilon: 0.002 }
    }
    width: 32
    height: 19
    radius: height / 2
    opacity: enabled ? 1 : 0.45
    color: Kit.mix(Kit.faint(colors, 0.16), colors.accent, position)
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.description: checked ? "On" : "Off"
    // The default action switches it, as a click does, while it is enabled.
    Accessible.onPressAction: {
        if (!pill.enabled)
            return
        pill.asked = -1
        pill.toggled(!pill.checked)
    }

    Rectangle {
        objectName: "pillKnob"
        width: 15
        height: 15
        radius: 7.5
        y: 2
        x: 2 + (pill.width - width - 4) * pill.position
        color: "#ffffff"
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.12)
    }
    TapHandler {
        enabled: pill.enabled
        onTapped: {
            pill.asked = pill.checked ? 0 : 1
            pill.toggled(!pill.checked)
        }
    }
}
