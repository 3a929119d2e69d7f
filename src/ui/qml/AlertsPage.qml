import QtQuick

// The Alerts page: what raises alerts in the chat, when, and when not.
Column {
    id: page
    property var settings
    readonly property var colors: settings.palette
    readonly property var alerts: settings.alerts
    readonly property var tints: settings.general.tints
    spacing: 18

    SettingsGroup {
        colors: page.colors
        title: "Chat alerts"
        footer: page.alerts.footer
        SettingsRow {
            colors: page.colors
            label: "Alert me about"
            icon: "bell.fill"
            tint: page.tints.red
            ChipMenu {
                objectName: "alertModeChip"
                colors: page.colors
                title: "Alert me about"
                text: page.alerts.modeText
                options: page.alerts.modeOptions
                onPicked: index => page.settings.pickAlertMode(index)
            }
        }
        SettingsDivider { colors: page.colors }
        SettingsRow {
            colors: page.colors
            label: "Before events"
            icon: "calendar"
            tint: page.tints.orange
            objectName: "leadRow"
            usable: page.alerts.leadEditable
            help: "For events without an alarm of their own."
            ChipMenu {
                colors: page.colors
                title: "Before events"
                text: page.alerts.leadText
                options: page.alerts.leadOptions
                onPicked: index => page.settings.pickLead(index)
            }
        }
        SettingsDivider { colors: page.colors }
        SettingsRow {
            colors: page.colors
            label: "From other devices"
            icon: "iphone"
            tint: page.tints.teal
            help: "Reminders and events added on your phone, with khal or todoman, or in a shared list."
            ChipMenu {
                colors: page.colors
                title: "From other devices"
                text: page.alerts.announceText
                options: page.alerts.announceOptions
                onPicked: index => page.settings.pickAnnounce(index)
            }
        }
    }
    Text { objectName: "alarmPath"; x: 4; width: page.width - 8; text: page.alerts.alarmPath; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pixelSize: 11; color: page.colors.secondary }

    SettingsGroup {
        colors: page.colors
        title: "Schedule"
        SettingsRow {
            colors: page.colors
            label: "Quiet hours"
            icon: "moon.fill"
            tint: page.tints.indigo
            hasDetail: page.alerts.quiet
            detail: Row {
                spacing: 5
                ChipMenu {
                    objectName: "quietStartChip"
                    colors: page.colors
                    title: "Start"
                    text: page.alerts.startText || ""
                    options: page.alerts.startOptions || []
                    onPicked: index => page.settings.pickQuietHour(true, index)
                }
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "arrow.right"
                    tint: page.colors.tertiary
                    size: 9
                }
                ChipMenu {
                    objectName: "quietEndChip"
                    colors: page.colors
                    title: "End"
                    text: page.alerts.endText || ""
                    options: page.alerts.endOptions || []
                    onPicked: index => page.settings.pickQuietHour(false, index)
                }
            }
            PillSwitch {
                objectName: "quietSwitch"
                colors: page.colors
                accessibleName: "Quiet hours"
                checked: page.alerts.quiet
                onToggled: on => page.settings.setQuiet(on)
            }
        }
        SettingsDivider { colors: page.colors }
        SettingsRow {
            colors: page.colors
            label: "Morning digest"
            icon: "sun.max.fill"
            tint: page.tints.yellow
            hasDetail: page.alerts.digest
            detail: ChipMenu {
                objectName: "digestChip"
                colors: page.colors
                title: "Digest time"
                text: page.alerts.digestText
                options: page.alerts.digestOptions
                onPicked: index => page.settings.pickDigest(index)
            }
            PillSwitch {
                objectName: "digestSwitch"
                colors: page.colors
                accessibleName: "Morning digest"
                checked: page.alerts.digest
                onToggled: on => page.settings.setDigest(on)
            }
        }
    }
}
