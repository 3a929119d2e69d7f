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
    implicitHeight: 30

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Kit.faint(colors, 0.055)
    }

    Rectangle {
        id: pill
        property Item target: null
        radius: height / 2
        color: bar.colors.pill
        border.color: bar.colors.pillBorder
        border.width: 0.5
        x: target ? row.x + target.x : 0
        y: target ? row.y + target.y : 0
        width: target ? target.width : 0
        height: target ? target.height : 0
        Behavior on x { NumberAnimation { duration: 280; easing.type: Easing.OutCubic } }
        Behavior on width { NumberAnimation { duration: 280; easing.type: Easing.OutCubic } }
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
                    color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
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
                TapHandler { onTapped: bar.picked(chip.modelData.tab) }
                HelpTip {
                    text: modelData.title
                    shown: hover.hovered
                }
            }
        }
    }
}
