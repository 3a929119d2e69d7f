import QtQuick

// The overdue items of the Today tab under a header that collapses and
// expands them; the choice is stored, so it holds after a restart.
Column {
    id: section
    objectName: "overdueSection"
    property var overdue
    property bool expanded: true
    property var colors
    property var tints
    signal toggle()
    signal rowToggled(string rowId)
    // A row asked for its context menu or its snooze menu.
    signal menuRequested(string rowId, var item, real x, real y)
    signal snoozeRequested(string rowId, var item)
    // The ids of the rows being tidied.
    property var tidyingRows: []
    spacing: 3

    // The header: the whole row, the empty space included, toggles.
    Item {
        id: headerButton
        objectName: "overdueHeader"
        width: section.width
        height: headerRow.implicitHeight + 2
        Accessible.role: Accessible.Button
        Accessible.name: section.overdue.accessibleName || "Overdue"
        Accessible.onPressAction: section.toggle()
        TapHandler { onTapped: section.toggle() }
        Row {
            id: headerRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            SectionHeader {
                anchors.verticalCenter: parent.verticalCenter
                text: "Overdue"
                count: section.overdue.count || ""
                symbol: "exclamationmark.circle.fill"
                tint: section.tints.red
                tintOpacity: 0.85
                colors: section.colors
            }
            // The disclosure chevron: pointing down while expanded.
            Icon {
                objectName: "overdueChevron"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.right"
                tint: section.colors.tertiary
                size: 8.5
                rotation: section.expanded ? 90 : 0
                Behavior on rotation { Spring { response: 0.2; epsilon: 0.1 } }
            }
        }
    }

    // The rows fade in and out with the chevron's spring, and the room they
    // take opens and closes with it (rows on their way out are drawn over what
    // follows as they fade, unclipped: their highlights overhang the column);
    // collapsed, they are not made at all.
    Column {
        id: rows
        objectName: "overdueRows"
        property real shown: section.expanded ? 1 : 0
        Behavior on shown { Spring { objectName: "overdueFade"; response: 0.2; epsilon: 0.002 } }
        readonly property bool present: section.expanded || shown > 0.002
        width: section.width
        visible: present
        enabled: section.expanded
        opacity: shown
        height: present ? implicitHeight * Math.max(0, Math.min(1, shown)) : 0
        Repeater {
            model: rows.present ? section.overdue.rows : []
            delegate: ItemRow {
                required property var modelData
                row: modelData
                colors: section.colors
                tidying: section.tidyingRows.indexOf(modelData.id) >= 0
                onToggled: id => section.rowToggled(id)
                onMenuRequested: (id, item, x, y) => section.menuRequested(id, item, x, y)
                onSnoozeRequested: (id, item) => section.snoozeRequested(id, item)
            }
        }
    }
}
