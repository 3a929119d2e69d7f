import QtQuick

// The Today tab: the day summary, the overdue section, the rest of today's
// events and one short section per tab, under the popover's filter text.
Column {
    id: overview
    objectName: "todayOverview"
    property var today
    property var colors
    signal pickTab(string tab)
    // A row asked for its context menu, or an item row for its snooze menu:
    // the same menus as on the row's own tab.
    signal menuRequested(string rowId, var item, real x, real y)
    signal snoozeRequested(string rowId, var item)
    // The ids of the rows being tidied.
    property var tidyingRows: []
    spacing: 16

    DaySummaryCard {
        visible: overview.today.summary.visible === true
        width: overview.width
        summary: overview.today.summary
        colors: overview.colors
        tints: overview.today.tints
    }

    OverdueSection {
        visible: overview.today.overdue.visible === true
        width: overview.width
        overdue: overview.today.overdue
        expanded: overview.today.showOverdue
        colors: overview.colors
        tints: overview.today.tints
        tidyingRows: overview.tidyingRows
        onToggle: overview.today.toggleOverdue()
        onRowToggled: id => overview.today.toggleRow(id)
        onMenuRequested: (id, item, x, y) => overview.menuRequested(id, item, x, y)
        onSnoozeRequested: (id, item) => overview.snoozeRequested(id, item)
    }

    // The rest of today's events.
    Column {
        objectName: "calendarSection"
        visible: overview.today.calendar.visible === true
        width: overview.width
        spacing: 3
        Item {
            width: parent.width
            height: Math.max(calendarHeader.implicitHeight, calendarSeeAll.implicitHeight)
            SectionHeader {
                id: calendarHeader
                anchors.verticalCenter: parent.verticalCenter
                text: overview.today.calendar.title || ""
                count: overview.today.calendar.count || ""
                sticker: overview.today.calendar.sticker || ""
                colors: overview.colors
            }
            SeeAll {
                id: calendarSeeAll
                objectName: "seeAll-events"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                colors: overview.colors
                onActivated: overview.pickTab("events")
            }
        }
        Column {
            width: parent.width
            Repeater {
                model: overview.today.calendar.rows
                delegate: ItemRow {
                    required property var modelData
                    row: modelData
                    colors: overview.colors
                    tidying: overview.tidyingRows.indexOf(modelData.id) >= 0
                    onMenuRequested: (id, item, x, y) => overview.menuRequested(id, item, x, y)
                    onSnoozeRequested: (id, item) => overview.snoozeRequested(id, item)
                }
            }
        }
        Text {
            objectName: "calendarEmpty"
            visible: (overview.today.calendar.rows || []).length === 0
            leftPadding: 2
            topPadding: 4
            bottomPadding: 4
            textFormat: Text.PlainText
            text: overview.today.calendar.emptyText || ""
            font.pixelSize: 12
            color: overview.colors.tertiary
        }
    }

    // One section per tab with something due or saved today.
    Repeater {
        model: overview.today.sections
        delegate: Column {
            id: section
            required property var modelData
            objectName: "section-" + modelData.tab
            width: overview.width
            spacing: 3
            Item {
                width: parent.width
                height: Math.max(sectionHeader.implicitHeight, sectionSeeAll.implicitHeight)
                SectionHeader {
                    id: sectionHeader
                    anchors.verticalCenter: parent.verticalCenter
                    text: section.modelData.title
                    count: section.modelData.count
                    sticker: section.modelData.sticker
                    colors: overview.colors
                }
                SeeAll {
                    id: sectionSeeAll
                    objectName: "seeAll-" + section.modelData.tab
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    colors: overview.colors
                    onActivated: overview.pickTab(section.modelData.tab)
                }
            }
            Column {
                width: parent.width
                Repeater {
                    model: section.modelData.rows
                    delegate: Loader {
                        id: rowLoader
                        required property var modelData
                        width: parent ? parent.width : 0
                        sourceComponent: modelData.kind === "link" ? linkRow
                                       : modelData.kind === "note" ? noteRow : itemRow
                        Component {
                            id: itemRow
                            ItemRow {
                                row: rowLoader.modelData
                                colors: overview.colors
                                tidying: overview.tidyingRows.indexOf(rowLoader.modelData.id) >= 0
                                onToggled: id => overview.today.toggleRow(id)
                                onMenuRequested: (id, item, x, y) => overview.menuRequested(id, item, x, y)
                                onSnoozeRequested: (id, item) => overview.snoozeRequested(id, item)
                            }
                        }
                        Component {
                            id: linkRow
                            LinkRow {
                                row: rowLoader.modelData
                                colors: overview.colors
                                onActivated: id => overview.today.openRow(id)
                                onMenuRequested: (id, item, x, y) => overview.menuRequested(id, item, x, y)
                            }
                        }
                        Component {
                            id: noteRow
                            NoteRow {
                                row: rowLoader.modelData
                                colors: overview.colors
                                onActivated: id => overview.today.openRow(id)
                                onMenuRequested: (id, item, x, y) => overview.menuRequested(id, item, x, y)
                            }
                        }
                    }
                }
            }
        }
    }

    // The closing line.
    Row {
        objectName: "closingLine"
        visible: overview.today.closing.kind !== "none"
        readonly property bool noMatches: overview.today.closing.kind === "noMatches"
        width: overview.width
        spacing: 6
        topPadding: noMatches ? 24 : 0
        bottomPadding: noMatches ? 24 : 0
        leftPadding: noMatches ? Math.max(0, (width - closingText.implicitWidth - 18) / 2) : 0
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: parent.noMatches ? "magnifyingglass" : "checkmark.circle"
            tint: overview.colors.secondary
            size: 12
        }
        Text {
            id: closingText
            objectName: "closingText"
            width: Math.min(implicitWidth, overview.width - 24)
            textFormat: Text.PlainText
            text: overview.today.closing.text || ""
            font.pixelSize: parent.noMatches ? 13 : 12
            color: overview.colors.secondary
            elide: Text.ElideRight
        }
    }
}
