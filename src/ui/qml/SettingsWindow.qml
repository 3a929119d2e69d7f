import QtQuick
import QtQuick.Controls

// The Settings window's content: one tab per settings page, 440 by 520; a
// longer page scrolls inside it.
Face {
    id: window
    objectName: "settingsWindow"
    colors: settings.palette
    width: 440
    height: 520

    Row {
        id: bar
        anchors.horizontalCenter: parent.horizontalCenter
        y: 10
        spacing: 4
        Repeater {
            model: settings.tabs
            delegate: Rectangle {
                required property var modelData
                objectName: "windowTab-" + modelData.tab
                width: 64
                height: 46
                radius: 7
                color: modelData.selected ? Qt.rgba(0.5, 0.5, 0.5, 0.16) : "transparent"
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title
                Accessible.selected: modelData.selected
                TapHandler { onTapped: window.pick(modelData.tab) }
                Column {
                    anchors.centerIn: parent
                    spacing: 3
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        symbol: modelData.symbol
                        tint: modelData.selected ? window.colors.accent : window.colors.secondary
                        size: 18
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        textFormat: Text.PlainText
                        text: modelData.title
                        font.pixelSize: 11
                        color: modelData.selected ? window.colors.accent : window.colors.primary
                    }
                }
            }
        }
    }
    Rectangle {
        id: rule
        anchors.top: bar.bottom
        anchors.topMargin: 8
        width: parent.width
        height: 1
        color: window.colors.primary
        opacity: 0.08
    }
    Flickable {
        id: scroller
        anchors.top: rule.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: page.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        SettingsPage {
            id: page
            x: 20
            y: 20
            width: scroller.width - 40
            settings: window.settingsObject
            tab: settings.tab
        }
    }
    readonly property var settingsObject: settings
    // A tab picked here cross-fades its page, as in the settings face. (Here,
    // not in a tab: a pick makes the tabs anew.)
    function pick(tab) {
        page.picking = true
        settings.tab = tab
        page.picking = false
    }
}
