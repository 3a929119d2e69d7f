import QtQuick
import QtQuick.Controls

// The General page: the issues, the handles listened to, replies and the
// application's own options.
Column {
    id: page
    property var settings
    readonly property var colors: settings.palette
    readonly property var general: settings.general
    readonly property var tints: general.tints
    property bool adding: false
    spacing: 18

    StatusIssues { settings: page.settings }

    SettingsGroup {
        colors: page.colors
        title: "Your self-chat"
        footer: "Quenbo only reads your own 1:1 chat with these."
        Repeater {
            model: page.general.handles
            delegate: Column {
                id: handleRow
                required property var modelData
                required property int index
                width: parent ? parent.width : 0
                SettingsDivider { visible: handleRow.index > 0; colors: page.colors }
                Item {
                    width: parent.width
                    height: 42
                    HoverHandler { id: rowHover }
                    IconTile {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: handleRow.modelData.symbol
                        tint: handleRow.modelData.tint
                    }
                    Column {
                        x: 44
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 44 - 40
                        spacing: 1
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            text: handleRow.modelData.handle
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: page.colors.primary
                            elide: Text.ElideMiddle
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: handleRow.modelData.kind
                            font.pixelSize: 11
                            color: page.colors.secondary
                        }
                    }
                    Icon {
                        objectName: "removeHandle-" + handleRow.modelData.handle
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "minus.circle.fill"
                        tint: page.colors.secondary
                        size: 14
                        opacity: rowHover.hovered ? 1 : 0
                        Accessible.role: Accessible.Button
                        Accessible.name: handleRow.modelData.removeName
                        HelpTip {
                            text: handleRow.modelData.removeHelp
                            shown: removeHover.hovered
                        }
                        HoverHandler { id: removeHover }
                        TapHandler { onTapped: page.settings.removeHandle(handleRow.modelData.handle) }
                    }
                }
            }
        }
        SettingsDivider { visible: page.general.handles.length > 0; colors: page.colors }
        // The add row, or the inline editor.
        Item {
            objectName: "addHandleRow"
            width: parent ? parent.width : 0
            height: 38
            visible: !(page.adding || page.general.handles.length === 0)
            Row {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Item {
                    width: 22
                    height: 15
                    Icon { anchors.centerIn: parent; symbol: "plus.circle.fill"; tint: page.colors.accent; size: 15 }
                }
                Text { text: "Add number or e-mail address"; font.pixelSize: 13; color: page.colors.accent }
            }
            TapHandler {
                onTapped: {
                    page.adding = true
                    draftInput.forceActiveFocus()
                }
            }
        }
        Item {
            width: parent ? parent.width : 0
            height: 38
            visible: page.adding || page.general.handles.length === 0
            IconTile { x: 12; anchors.verticalCenter: parent.verticalCenter; symbol: "plus"; tint: page.tints.gray }
            TextInput {
                id: draftInput
                objectName: "handleDraft"
                x: 44
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x - 12 - (addButton.visible ? addButton.width + 8 : 0)
                font.pixelSize: 13
                color: page.colors.primary
                clip: true
                Accessible.name: "Number or e-mail address"
                function add() {
                    if (page.settings.addHandles(text)) {
                        text = ""
                        page.adding = false
                    }
                }
                Keys.onReturnPressed: add()
                Keys.onEnterPressed: add()
                // Esc belongs to the editor while it is open, not to the face's Back.
                Keys.onShortcutOverride: event => {
                    if (event.key === Qt.Key_Escape && (page.adding || text.length > 0))
                        event.accepted = true
                }
                Keys.onEscapePressed: event => {
                    text = ""
                    page.adding = false
                    event.accepted = true
                }
                Text {
                    visible: parent.text.length === 0
                    text: "+1 555 123 4567 or name@example.com"
                    font: parent.font
                    color: page.colors.tertiary
                }
            }
            Button {
                id: addButton
                visible: page.settings.showsAddButton(draftInput.text)
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: "Add"
                font.pixelSize: 11
                padding: 4
                highlighted: true
                onClicked: draftInput.add()
            }
        }
    }

    SettingsGroup {
        colors: page.colors
        title: "Replies"
        SettingsRow {
            colors: page.colors
            label: "Reply to every capture"
            icon: "arrowshape.turn.up.left.fill"
            tint: page.tints.blue
            PillSwitch {
                objectName: "repliesSwitch"
                colors: page.colors
                accessibleName: "Reply to every capture"
                checked: page.general.replies
                onToggled: on => page.settings.setReplies(on)
            }
        }
        SettingsDivider { colors: page.colors }
        SettingsRow {
            colors: page.colors
            label: "Ask before saving"
            icon: "questionmark.bubble.fill"
            tint: page.tints.purple
            objectName: "askRow"
            usable: page.general.replies
            help: "Asks before saving when Quenbo AI and the rules disagree (Often: also on close calls like todo or task). Needs replies on."
            ChipMenu {
                objectName: "askChip"
                colors: page.colors
                title: "Ask before saving"
                text: page.general.askText
                options: page.general.askOptions
                onPicked: index => page.settings.pickAskThreshold(index)
            }
        }
    }

    SettingsGroup {
        colors: page.colors
        title: "Calendars"
        footer: "Events and reminders are saved here. Start Quenbo with --calendars FOLDER (or QUENBO_CALENDARS) to use another folder."
        SettingsRow {
            objectName: "calendarFolderRow"
            colors: page.colors
            label: "Calendar folder"
            icon: "folder.fill"
            tint: page.tints.teal
            help: page.general.calendarFolder
            detail: Text {
                width: page.width - 68
                textFormat: Text.PlainText
                text: page.general.calendarFolder
                font.pixelSize: 11
                color: page.colors.secondary
                elide: Text.ElideMiddle
            }
        }
    }

    SettingsGroup {
        colors: page.colors
        title: "App"
        SettingsRow {
            colors: page.colors
            label: "Launch at login"
            icon: "power"
            tint: page.tints.green
            PillSwitch {
                colors: page.colors
                accessibleName: "Launch at login"
                checked: page.general.launchAtLogin
                onToggled: on => page.settings.setLaunchAtLogin(on)
            }
        }
        SettingsDivider { colors: page.colors }
        SettingsRow {
            colors: page.colors
            label: "Tray icon count"
            icon: "menubar.rectangle"
            tint: page.tints.indigo
            ChipMenu {
                colors: page.colors
                title: "Tray icon count"
                text: page.general.menuBarText
                options: page.general.menuBarOptions
                onPicked: index => page.settings.pickMenuBarCount(index)
            }
        }
        SettingsDivider { colors: page.colors }
        SettingsRow {
            colors: page.colors
            label: "Stay awake on power"
            icon: "bolt.fill"
            tint: page.tints.orange
            help: "Keeps this computer awake while plugged in, so messages are caught right away."
            PillSwitch {
                colors: page.colors
                accessibleName: "Stay awake on power"
                checked: page.general.stayAwake
                onToggled: on => page.settings.setStayAwake(on)
            }
        }
    }
}
