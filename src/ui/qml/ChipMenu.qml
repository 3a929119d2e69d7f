import QtQuick
import "kit.js" as Kit
import QtQuick.Controls

// A chip showing the current choice that opens a menu of all choices, with a
// mark at the chosen one. `picked` gives the position of the choice in `options`.
Rectangle {
    id: chip
    property var colors
    property string title
    property string text
    property var options: []
    signal picked(int index)
    implicitWidth: chipRow.implicitWidth + 18
    width: implicitWidth
    height: chipRow.implicitHeight + 8
    radius: height / 2
    color: Kit.faint(colors, hover.hovered && enabled ? 0.12 : 0.07)
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.ComboBox
    Accessible.name: title
    Accessible.description: text

    Row {
        id: chipRow
        anchors.centerIn: parent
        spacing: 4
        Text {
            textFormat: Text.PlainText
            text: chip.text
            font.pixelSize: 12
            font.weight: Font.Medium
            color: chip.colors.primary
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.up.chevron.down"
            tint: chip.colors.secondary
            size: 8
        }
    }
    HoverHandler { id: hover }
    TapHandler {
        enabled: chip.enabled
        onTapped: menu.popup(chip, 0, chip.height)
    }
    Menu {
        id: menu
        Instantiator {
            model: chip.options
            delegate: PlainMenuItem {
                objectName: chip.objectName.length > 0 ? chip.objectName + "-" + index : ""
                text: modelData.text
                checkable: true
                checked: modelData.selected
                onTriggered: chip.picked(index)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
