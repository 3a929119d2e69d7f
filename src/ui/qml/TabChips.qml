import QtQuick
import QtQuick.Controls
import "kit.js" as Kit

// The row of tab chips; the selected chip sits on a pill that slides to it.
Item {
    id: bar
    property var chips: []
    property var colors
    signal picked(string tab)
    // The width the selected chip keeps; the others share the rest.
    property real selectedWidth: 0
    // The pill slides to the selected chip with the spring of the change
    // that selected it: a chip's click (response 0.3 s, damping fraction
    // 0.86), "See all" and "Back to Today" (0.2 s, 0.85, through `moveWith`),
    // the keys and any other change (0.32 s, 0.82). The chips are placed
    // anew when the window next draws, and the pill follows them with the
    // spring of the last change.
    property real response: 0.32
    property real dampingFraction: 0.82
    property var coming: null
    readonly property string selectedTab: {
        for (let i = 0; i < chips.length; ++i)
            if (chips[i].selected)
                return chips[i].tab
        return ""
    }
    onSelectedTabChanged: {
        bar.response = bar.coming ? bar.coming.response : 0.32
        bar.dampingFraction = bar.coming ? bar.coming.dampingFraction : 0.82
    }
    // Makes `change` (a function that selects a tab) move the pill with the
    // spring of that response and damping fraction.
    function moveWith(response, dampingFraction, change) {
        bar.coming = {response: response, dampingFraction: dampingFraction}
        change()
        bar.coming = null
    }
    implicitHeight: 30

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Kit.faint(colors, 0.055)
    }

    Rectangle {
        id: pill
        objectName: "tabPill"
        property Item target: null
        radius: height / 2
        color: bar.colors.pill
        border.color: bar.colors.pillBorder
        border.width: 0.5
        x: target ? row.x + target.x : 0
        y: target ? row.y + target.y : 0
        width: target ? target.width : 0
        height: target ? target.height : 0
        Behavior on x {
            Spring { response: bar.response; dampingFraction: bar.dampingFraction; epsilon: 0.25 }
        }
        Behavior on width {
            Spring { response: bar.response; dampingFraction: bar.dampingFraction; epsilon: 0.25 }
        }
    }

    Row {
        id: row
        anchors.fill: parent
        anchors.margins: 2
        Repeater {
            id: repeater
            // Counted, not listed: the chips stay in place while their
            // contents change, so the pill slides instead of starting over.
            model: bar.chips.length
            delegate: Item {
                id: chip
                required property int index
                readonly property var modelData: bar.chips[index]
                readonly property real idealWidth: content.implicitWidth + (modelData.selected ? 20 : 8)
                width: modelData.selected ? idealWidth
                                          : (row.width - bar.selectedWidth) / (bar.chips.length - 1)
                Binding {
                    target: bar
                    property: "selectedWidth"
                    value: chip.idealWidth
                    when: chip.modelData.selected
                    restoreMode: Binding.RestoreNone
                }
                height: row.height
                opacity: modelData.opacity
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.accessibleName
                Accessible.selected: modelData.selected
                Binding {
                    target: pill
                    property: "target"
                    value: chip
                    when: chip.modelData.selected
                    restoreMode: Binding.RestoreNone
                }
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    visible: !chip.modelData.selected && hover.hovered
                    color: Kit.faint(bar.colors, 0.05)
                }
                Row {
                    id: content
                    anchors.centerIn: parent
                    spacing: 4
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: chip.modelData.symbol
                        size: 11
                        tint: chip.modelData.selected ? chip.modelData.tint : bar.colors.secondary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: chip.modelData.showsTitle || chip.modelData.count.length > 0
                        textFormat: Text.PlainText
                        text: chip.modelData.showsTitle ? chip.modelData.title : chip.modelData.count
                        font.pixelSize: chip.modelData.showsTitle ? 12 : 11
                        font.weight: chip.modelData.showsTitle ? Font.DemiBold : Font.Medium
                        color: chip.modelData.showsTitle ? bar.colors.primary : bar.colors.secondary
                    }
                }
                HoverHandler { id: hover }
                TapHandler {
                    onTapped: bar.moveWith(0.3, 0.86, () => bar.picked(chip.modelData.tab))
                }
                HelpTip {
                    text: modelData.title
                    shown: hover.hovered
                }
            }
        }
    }
}
