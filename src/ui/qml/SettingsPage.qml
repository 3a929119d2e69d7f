import QtQuick

// The page of a settings tab; both the settings face and the Settings window
// show the pages through this one switch. A new tab builds its page afresh.
// A tab picked in a tab bar cross-fades with the bar's spring (response
// 0.25 s, damping fraction 0.85): the old page fades out over the new one
// fading in, and is let go once faded. A tab changed otherwise (the status
// line, the jump to General, the other window) shows its page at once.
Item {
    id: holder
    property var settings
    property string tab: "general"
    // Set by the host while a tab bar's pick changes the tab.
    property bool picking: false
    width: parent ? parent.width : 300
    height: current && current.item ? current.item.height : 0

    // Two places for pages: the current one, and the one fading out.
    property Item current: first
    readonly property var pages: ({general: generalPage, alerts: alertsPage,
                                   lists: listsPage, activity: activityPage})
    SettingsPageSlot {
        id: first
        width: holder.width
        isCurrent: holder.current === first
        pages: holder.pages
    }
    SettingsPageSlot {
        id: second
        width: holder.width
        isCurrent: holder.current === second
        pages: holder.pages
    }

    function showTab() {
        const incoming = holder.current === first ? second : first
        const outgoing = holder.current
        // A page still fading out from an earlier change goes at once; the
        // new page is always made afresh.
        incoming.fading = false
        incoming.shown = 0
        incoming.page = ""
        incoming.page = holder.tab
        holder.current = incoming
        outgoing.fading = holder.picking
        incoming.fading = holder.picking
        outgoing.shown = 0
        incoming.shown = 1
        if (!holder.picking)
            outgoing.page = ""
    }
    property bool ready: false
    onTabChanged: if (ready) showTab()
    Component.onCompleted: {
        first.page = holder.tab
        first.shown = 1
        ready = true
    }

    Component { id: generalPage; GeneralPage { objectName: "page-general"; width: holder.width; settings: holder.settings } }
    Component { id: alertsPage; AlertsPage { objectName: "page-alerts"; width: holder.width; settings: holder.settings } }
    Component { id: listsPage; ListsPage { objectName: "page-lists"; width: holder.width; settings: holder.settings } }
    Component { id: activityPage; ActivityPage { objectName: "page-activity"; width: holder.width; settings: holder.settings } }
}
