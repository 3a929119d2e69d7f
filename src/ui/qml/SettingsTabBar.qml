import QtQuick
import "kit.js" as Kit

// The four settings tabs, icon over title, on a faint track; a raised
// highlight slides to a tab picked here with a spring (response 0.25 s,
// damping fraction 0.85), and goes at once to a tab chosen otherwise (the
// status line, the jump to General, the Settings window).
Rectangle {
    id: bar
    property var colors
    property var tabs: []
    signal picked(string tab)
    property bool picking: false
    // (Here, not in a button: a pick makes the buttons anew.)
    function pick(tab) {
        bar.picking = true
        bar.picked(tab)
        bar.picking = false
    }
    height: 48
    radius: 11
    color: Kit.faint(colors, 0.05)

    Rectangle {
        id: highlight
        property int index: {
            for (let i = 0; i < bar.tabs.length; ++i)
                if (bar.tabs[i].selected)
                    return i
            return 0
        }
        y: 3
        height: bar.height - 6
        width: (bar.width - 6 - 2 * (bar.tabs.length - 1)) / Math.max(1, bar.tabs.length)
        x: 3 + index * (width + 2)
        radius: 8
        color: bar.colors.raised
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.12)
        objectName: "settingsTabHighlight"
        Behavior on x {
            enabled: bar.picking
            Spring { response: 0.25; dampingFraction: 0.85; epsilon: 0.25 }
        }
    }
    Row {
        x: 3
        y: 3
        spacing: 2
        Repeater {
            model: bar.tabs
            delegate: Item {
                id: button
                required property var modelData
                objectName: "settingsTab-" + modelData.tab
                width: highlight.width
                height: bar.height - 6
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title
                Accessible.selected: modelData.selected
                HoverHandler { id: hover }
                TapHandler { onTapped: bar.pick(button.modelData.tab) }
                readonly property string tint: modelData.selected ? bar.colors.accent
                                               : hover.hovered ? bar.colors.primary : bar.colors.secondary
                Column {
                    anchors.centerIn: parent
                    spacing: 3
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        symbol: button.modelData.symbol
                        tint: button.tint
                        size: 15
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        textFormat: Text.PlainText
                        text: button.modelData.title
                        font.pixelSize: 10
                        font.weight: button.modelData.selected ? Font.DemiBold : Font.Medium
                        color: button.tint
                    }
                }
            }
        }
    }
}
