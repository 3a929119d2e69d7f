import QtQuick
import QtQuick.Controls
import "kit.js" as Kit

// The popover's main face: the header, the tab chips, the filter and the
// entry list of the selected tab.
Face {
    id: face
    objectName: "popoverFace"
    colors: popover.palette
    width: 330
    height: popover.height

    Shortcut { sequence: "Ctrl+1"; onActivated: popover.selectTabAt(0) }
    Shortcut { sequence: "Ctrl+2"; onActivated: popover.selectTabAt(1) }
    Shortcut { sequence: "Ctrl+3"; onActivated: popover.selectTabAt(2) }
    Shortcut { sequence: "Ctrl+4"; onActivated: popover.selectTabAt(3) }
    Shortcut { sequence: "Ctrl+5"; onActivated: popover.selectTabAt(4) }
    Shortcut { sequence: "Ctrl+6"; onActivated: popover.selectTabAt(5) }
    Shortcut { sequence: "Ctrl+7"; onActivated: popover.selectTabAt(6) }
    // Composer: Ctrl+N focuses it, Ctrl+D opens the dashboard's Today page.
    Shortcut { sequence: "Ctrl+N"; onActivated: popover.composer.requestFocus() }
    Shortcut { sequence: "Ctrl+D"; onActivated: popover.composer.openDashboard() }
    Shortcut {
        sequence: "Ctrl+F"
        onActivated: {
            popover.toggleFilter()
            if (popover.filtering)
                filterInput.forceActiveFocus()
        }
    }

    Column {
        id: head
        width: parent.width
        onHeightChanged: popover.headHeight = height

        // Opening and closing the filter: 0 closed, 1 open, on a spring
        // (response 0.2 s, damping fraction 0.85). The field fades in and
        // out moving down from under the chips and back, and the room it
        // takes opens and closes with it.
        property real filterShown: popover.filtering ? 1 : 0
        Behavior on filterShown { Spring { objectName: "filterSpring"; response: 0.2; epsilon: 0.002 } }
        readonly property real filterOpened: Math.max(0, Math.min(1, filterShown))

        // Header: greeting, date and the two round buttons.
        Item {
            width: parent.width
            height: 60
            Row {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: 1
                spacing: 9
                Sticker { art: "mascot"; size: 34; tilt: -6 }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        text: popover.greeting
                        font.pixelSize: 15
                        font.bold: true
                        color: face.colors.primary
                        width: 200
                        elide: Text.ElideRight
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: popover.dateLine
                        font.pixelSize: 11
                        color: face.colors.secondary
                        width: 200
                        elide: Text.ElideRight
                    }
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0
                HeaderButton {
                    objectName: "dashboardButton"
                    symbol: "compass"
                    help: "Open dashboard in your browser (Ctrl+D)"
                    colors: face.colors
                    onClicked: popover.composer.openDashboard()
                }
                // Settings and onboarding: the gear turns the card to the settings face.
                HeaderButton {
                    objectName: "settingsButton"
                    symbol: "gearshape"
                    help: "Settings"
                    colors: face.colors
                    onClicked: popover.settings.open()
                }
            }
        }

        // Today overview: the next event's card under the greeting.
        Item {
            visible: popover.today.nextEvent.present === true
            width: parent.width
            height: visible ? nextEventCard.implicitHeight + 8 : 0
            NextEventCard {
                id: nextEventCard
                x: 14
                width: parent.width - 28
                event: popover.today.nextEvent
                colors: face.colors
                tints: popover.today.tints
                onActivated: popover.today.openNextEvent()
                onTick: popover.today.tick()
            }
        }
        // Settings and onboarding: what setup still lacks.
        SetupChecklist { settings: popover.settings }

        TabChips {
            id: chips
            objectName: "tabChips"
            x: 10
            width: parent.width - 20
            chips: popover.chips
            colors: face.colors
            onPicked: tab => popover.tab = tab
        }
        Item { width: 1; height: 2 + 4 * head.filterOpened }

        // The filter field, shown while filtering and while it closes.
        Item {
            objectName: "filterSlot"
            x: 10
            width: parent.width - 20
            height: 26 * head.filterOpened
            visible: popover.filtering || head.filterShown > 0.002
            enabled: popover.filtering
            Rectangle {
                objectName: "filterField"
                width: parent.width
                height: 26
                y: -8 * (1 - head.filterOpened)
                opacity: head.filterOpened
                radius: 8
                color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "magnifyingglass"
                        tint: face.colors.tertiary
                        size: 11
                    }
                    TextInput {
                        id: filterInput
                        objectName: "filterInput"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 40
                        font.pixelSize: 13
                        color: face.colors.primary
                        clip: true
                        onTextEdited: popover.query = text
                        Connections {
                            target: popover
                            function onChanged() {
                                if (filterInput.text !== popover.query)
                                    filterInput.text = popover.query
                            }
                        }
                        Keys.onEscapePressed: popover.closeFilter()
                        Text {
                            visible: parent.text.length === 0
                            text: "Filter"
                            font: parent.font
                            color: face.colors.tertiary
                        }
                    }
                    Icon {
                        objectName: "closeFilter"
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "xmark.circle.fill"
                        tint: face.colors.tertiary
                        size: 11
                        Accessible.role: Accessible.Button
                        Accessible.name: "Close filter"
                        TapHandler { onTapped: popover.closeFilter() }
                        HoverHandler { id: closeHover }
                        HelpTip {
                            objectName: "closeFilterTip"
                            text: "Close filter (Esc)"
                            shown: closeHover.hovered
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 2 * head.filterOpened }
    }

    // The list of the selected tab. Its rows come from the controller's row
    // model and are made as they scroll into view; the other bodies (the
    // Today overview, the empty state, "All done", no matches) stand above
    // them and the completed items below.
    ListView {
        id: list
        objectName: "entryList"
        anchors.top: head.bottom
        anchors.bottom: foot.top
        anchors.bottomMargin: 4
        width: parent.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        currentIndex: -1
        keyNavigationEnabled: false
        cacheBuffer: 0
        // Empty unless the body is "rows": kept set, so that a change of
        // tab resets its rows instead of setting up the view's model anew.
        model: popover.rowModel
        onContentHeightChanged: popover.listHeight = contentHeight

        header: Item {
            width: list.width
            height: bodies.height
            // One body at most shows at a time, 8 points below the top. Its
            // height counts as soon as it changes, not when a column would
            // next place it, so that the list places its rows once.
            Item {
                id: bodies
                x: 14
                width: parent.width - 28
                // (What each body's `shown` says, not `visible`, which also
                // turns false while the face is turned away.)
                height: 8 + (allDone.shown ? allDone.height : 0)
                        + (noMatchesRow.shown ? noMatchesRow.height : 0)
                        + (overview.shown ? overview.height : 0)
                        + (emptyBody.active ? emptyBody.height : 0)
                Row {
                    id: allDone
                    y: 8
                    readonly property bool shown: popover.listBody === "allDone"
                    visible: shown
                    spacing: 6
                    topPadding: 4
                    bottomPadding: 4
                    Icon { symbol: "checkmark.circle.fill"; tint: face.colors.success; size: 13 }
                    Text {
                        text: "All done"
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: face.colors.success
                    }
                }
                Row {
                    id: noMatchesRow
                    y: 8
                    readonly property bool shown: popover.listBody === "noMatches"
                    visible: shown
                    width: parent.width
                    topPadding: 24
                    bottomPadding: 24
                    spacing: 6
                    leftPadding: Math.max(0, (width - noMatches.implicitWidth - 18) / 2)
                    Icon { symbol: "magnifyingglass"; tint: face.colors.secondary; size: 12 }
                    Text {
                        id: noMatches
                        objectName: "noMatches"
                        width: Math.min(implicitWidth, bodies.width - 24)
                        textFormat: Text.PlainText
                        text: popover.noMatchesText
                        font.pixelSize: 13
                        color: face.colors.secondary
                        elide: Text.ElideRight
                    }
                }
                // Today overview.
                TodayOverview {
                    id: overview
                    y: 8
                    readonly property bool shown: popover.listBody === "overview"
                                                  && !popover.today.emptyState
                    visible: shown
                    width: parent.width
                    today: popover.today
                    colors: face.colors
                    tidyingRows: popover.tidyingRows
                    // "See all": the pill slides with a spring of 0.2 s, 0.85.
                    onPickTab: tab => chips.moveWith(0.2, 0.85, () => popover.tab = tab)
                    onMenuRequested: (id, item, x, y) => face.showRowMenu(id, item, x, y)
                    onSnoozeRequested: (id, item) => face.showSnoozeMenu(id, item)
                }
                // Made only while shown: its examples are not remade at
                // every change of a list that does not show it.
                Loader {
                    id: emptyBody
                    y: 8
                    active: popover.listBody === "emptyState"
                            || (popover.listBody === "overview" && popover.today.emptyState)
                    visible: active
                    width: parent.width
                    sourceComponent: EmptyState {
                        width: parent ? parent.width : 0
                        content: popover.empty
                        colors: face.colors
                        onBackToToday: chips.moveWith(0.2, 0.85, () => popover.tab = "today")
                        onExamplePicked: text => popover.composer.useExample(text)
                    }
                }
            }
        }

        // Items, links (with their preview cards) and notes: each row is a
        // loader of one of the three faces below, which read the row from it.
        delegate: Loader {
            required property var row
            x: 14
            width: list.width - 28
            sourceComponent: row.kind === "link" ? linkRowFace
                           : row.kind === "note" ? noteRowFace : itemRowFace
        }
        Component {
            id: itemRowFace
            ItemRow {
                row: parent.row
                colors: face.colors
                onToggled: id => popover.toggleRow(id)
                tidying: popover.tidyingRows.indexOf(row.id) >= 0
                onMenuRequested: (id, item, x, y) => face.showRowMenu(id, item, x, y)
                onSnoozeRequested: (id, item) => face.showSnoozeMenu(id, item)
            }
        }
        Component {
            id: linkRowFace
            LinkRow {
                row: parent.row
                colors: face.colors
                onActivated: id => popover.openRow(id)
                onMenuRequested: (id, item, x, y) => face.showRowMenu(id, item, x, y)
            }
        }
        Component {
            id: noteRowFace
            NoteRow {
                row: parent.row
                colors: face.colors
                onActivated: id => popover.openRow(id)
                onMenuRequested: (id, item, x, y) => face.showRowMenu(id, item, x, y)
            }
        }

        footer: Item {
            width: list.width
            height: completed.height
            Column {
                id: completed
                x: 14
                width: parent.width - 28
                topPadding: popover.doneCount > 0 ? 16 : 0
                bottomPadding: 6
                // The completed items of the tab, under a header that
                // collapses and expands them (the choice is stored).
                Column {
                    id: completedSection
                    visible: popover.doneCount > 0
                    width: parent.width
                    spacing: 3
                    // The header: the whole row, the empty space included,
                    // toggles, on a spring (response 0.2 s, damping fraction
                    // 0.85) that turns the chevron and fades the rows.
                    Item {
                        objectName: "completedHeader"
                        width: parent.width
                        height: completedHeaderRow.implicitHeight
                        Accessible.role: Accessible.Button
                        Accessible.name: "Completed"
                        Accessible.onPressAction: popover.showCompleted = !popover.showCompleted
                        TapHandler { onTapped: popover.showCompleted = !popover.showCompleted }
                        Row {
                            id: completedHeaderRow
                            spacing: 5
                            Icon { symbol: "checkmark.circle"; tint: face.colors.secondary; size: 11 }
                            Text {
                                text: "Completed"
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: face.colors.primary
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: popover.doneCount
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: face.colors.tertiary
                            }
                            Icon {
                                objectName: "completedChevron"
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "chevron.right"
                                tint: face.colors.tertiary
                                size: 8.5
                                rotation: popover.showCompleted ? 90 : 0
                                Behavior on rotation { Spring { response: 0.2; epsilon: 0.1 } }
                            }
                        }
                    }
                    // As the overdue rows: they fade in and out with the
                    // chevron's spring, in a room that opens and closes with
                    // it; collapsed, they are not made at all.
                    Column {
                        id: completedRows
                        objectName: "completedRows"
                        property real shown: popover.showCompleted ? 1 : 0
                        Behavior on shown { Spring { response: 0.2; epsilon: 0.002 } }
                        readonly property bool present: popover.showCompleted || shown > 0.002
                        width: parent.width
                        visible: present
                        enabled: popover.showCompleted
                        opacity: shown
                        height: present ? implicitHeight * Math.max(0, Math.min(1, shown)) : 0
                        Repeater {
                            model: completedRows.present ? popover.doneModel : null
                            delegate: ItemRow {
                                required row
                                colors: face.colors
                                onToggled: id => popover.toggleRow(id)
                                tidying: popover.tidyingRows.indexOf(row.id) >= 0
                                onMenuRequested: (id, item, x, y) => face.showRowMenu(id, item, x, y)
                                onSnoozeRequested: (id, item) => face.showSnoozeMenu(id, item)
                            }
                        }
                    }
                }
                        }
                    }
                    // The list fades out over the top 3 % and the bottom 5 % of its visible
                    // height, into the face's own background.
                    Rectangle {
                        objectName: "listFadeTop"
                        anchors.top: list.top
                        width: list.width
                        height: list.height * 0.03
                        gradient: Gradient {
                GradientStop { position: 0; color: face.colors.window }
                GradientStop { position: 1; color: Kit.alpha(face.colors.window, 0) }
                        }
                    }
                    Rectangle {
                        objectName: "listFadeBottom"
                        anchors.bottom: list.bottom
                        width: list.width
                        height: list.height * 0.05
                        gradient: Gradient {
                GradientStop { position: 0; color: Kit.alpha(face.colors.window, 0) }
                GradientStop { position: 1; color: face.colors.window }
            }
        }
    }

    // The composer at the foot.
    Composer {
        id: foot
        objectName: "composerBlock"
        x: 10
        width: parent.width - 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        composer: popover.composer
        colors: face.colors
        onHeightChanged: popover.footHeight = height + 10
        Component.onCompleted: popover.footHeight = height + 10
    }
    RowMenu {
        id: rowMenu
        colors: face.colors
        onChosen: (id, action) => popover.rowAction(id, action)
    }
    // The context menu of a row, wherever the row is listed.
    function showRowMenu(id, item, x, y) {
        rowMenu.show(id, popover.rowMenu(id), item, x, y)
    }
    // The hover snooze menu of an item row, under its button.
    function showSnoozeMenu(id, item) {
        rowMenu.show(id, popover.snoozeMenu(), item, 0, item.height)
    }
}
