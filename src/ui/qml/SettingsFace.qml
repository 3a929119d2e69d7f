import QtQuick
import QtQuick.Controls

// The back of the popover card: Back, the title with the status line and
// Check again; the tab bar; the selected page; the version and Quit.
Face {
    id: face
    objectName: "settingsFace"
    property var settings
    colors: settings.palette
    width: 330

    // Esc goes back to the main face, as the Back button does.
    Shortcut {
        sequence: "Esc"
        enabled: face.enabled && face.visible
        onActivated: face.settings.back()
    }

    Column {
        id: top
        width: parent.width
        Item {
            width: parent.width
            height: 12 + title.height + 10
            HeaderButton {
                id: backButton
                objectName: "settingsBack"
                x: 16
                anchors.verticalCenter: title.verticalCenter
                symbol: "chevron.left"
                help: "Back"
                colors: face.colors
                onClicked: face.settings.back()
            }
            Column {
                id: title
                x: backButton.x + backButton.width + 10
                y: 12
                spacing: 1
                Text {
                    text: "Settings"
                    font.pixelSize: 15
                    font.bold: true
                    color: face.colors.primary
                }
                StatusLine {
                    objectName: "statusLine"
                    colors: face.colors
                    status: face.settings.status
                    TapHandler { onTapped: face.settings.statusClicked() }
                }
            }
            HeaderButton {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: title.verticalCenter
                symbol: "arrow.clockwise"
                help: "Check again"
                colors: face.colors
                onClicked: face.settings.checkAgain()
            }
        }
        SettingsTabBar {
            x: 14
            width: parent.width - 28
            colors: face.colors
            tabs: face.settings.tabs
            // The page cross-fades with the bar's spring.
            onPicked: tab => {
                page.picking = true
                face.settings.tab = tab
                page.picking = false
            }
        }
        Item { width: 1; height: 10 }
        Rectangle { width: parent.width; height: 1; color: face.colors.primary; opacity: 0.06 }
    }

    Flickable {
        id: scroller
        objectName: "settingsScroller"
        anchors.top: top.bottom
        anchors.bottom: footer.top
        width: parent.width
        contentHeight: page.height + 28
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        SettingsPage {
            id: page
            x: 14
            y: 14
            width: scroller.width - 28
            settings: face.settings
            tab: face.settings.tab
        }
    }

    Column {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width
        Rectangle { width: parent.width; height: 1; color: face.colors.primary; opacity: 0.06 }
        Item {
            width: parent.width
            height: 36
            Text {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                visible: face.settings.version.length > 0
                textFormat: Text.PlainText
                text: face.settings.version
                font.pixelSize: 11
                color: face.colors.tertiary
            }
            QuitButton {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                colors: face.colors
                red: face.settings.general.tints.red
                onClicked: face.settings.quit()
            }
        }
    }
}
