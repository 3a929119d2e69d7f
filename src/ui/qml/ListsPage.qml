import QtQuick

// The Lists page: the watched reminder lists and calendars, and the lists
// new todos and tasks are saved to.
Column {
    id: page
    property var settings
    readonly property var colors: settings.palette
    readonly property var lists: settings.lists
    readonly property var tints: settings.general.tints
    spacing: 18

    SettingsGroup {
        visible: page.lists.empty
        colors: page.colors
        SettingsRow {
            colors: page.colors
            label: "No lists yet"
            icon: "lock.fill"
            tint: page.tints.gray
            detail: Text {
                width: page.width - 44 - 24
                text: "Allow Reminders and Calendar access to choose what Quenbo shows."
                font.pixelSize: 11
                color: page.colors.secondary
                wrapMode: Text.Wrap
            }
        }
    }

    // The two groups and their rows stay the same items while the model
    // changes (a row takes its source's state anew at every change), so a
    // clicked switch is still there to slide on its spring.
    Repeater {
        model: ["reminderLists", "calendars"]
        delegate: SettingsGroup {
            id: sourceGroup
            required property string modelData
            readonly property var group: page.lists[modelData]
            visible: group.rows.length > 0
            colors: page.colors
            title: group.title
            Repeater {
                model: sourceGroup.group.rows.length
                delegate: Column {
                    id: sourceRow
                    required property int index
                    // (A row past the end of a list that just got shorter
                    // is let go right after; until then it reads no source.)
                    readonly property var modelData: sourceGroup.group.rows[index]
                                                     || ({id: "", title: "", color: page.tints.gray, watched: false})
                    width: parent ? parent.width : 0
                    SettingsDivider { visible: sourceRow.index > 0; colors: page.colors; inset: 34 }
                    Item {
                        width: parent.width
                        height: 38
                        Rectangle {
                            x: 13
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            radius: 5
                            color: sourceRow.modelData.color
                        }
                        Text {
                            x: 34
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 34 - 52
                            textFormat: Text.PlainText
                            text: sourceRow.modelData.title
                            font.pixelSize: 13
                            color: page.colors.primary
                            elide: Text.ElideRight
                        }
                        PillSwitch {
                            objectName: "watch-" + sourceRow.modelData.id
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            colors: page.colors
                            accessibleName: sourceRow.modelData.title
                            checked: sourceRow.modelData.watched
                            onToggled: on => page.settings.setWatched(sourceRow.modelData.id, on)
                        }
                    }
                }
            }
        }
    }

    SettingsGroup {
        colors: page.colors
        title: "Save new items to"
        footer: page.lists.note.length > 0 ? page.lists.note : "Reminder lists, created if they don't exist."
        LabeledField {
            id: todoField
            colors: page.colors
            label: "Todos"
            icon: "checkmark"
            tint: page.tints.blue
            prompt: "Todos"
            fieldName: "todoListField"
            value: page.lists.todoList
            onEdited: text => page.settings.editListName("todo", text)
            onCommitted: text => { page.settings.commitListName("todo", text); reset() }
            onFieldLeft: page.settings.leaveListName("todo")
        }
        SettingsDivider { colors: page.colors }
        LabeledField {
            id: taskField
            colors: page.colors
            label: "Tasks"
            icon: "folder.fill"
            tint: page.tints.purple
            prompt: "Tasks"
            fieldName: "taskListField"
            value: page.lists.taskList
            onEdited: text => page.settings.editListName("task", text)
            onCommitted: text => { page.settings.commitListName("task", text); reset() }
            onFieldLeft: page.settings.leaveListName("task")
        }
    }
}
