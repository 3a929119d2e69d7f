import QtQuick

// The page of a settings tab; both the settings face and the Settings window
// show the pages through this one switch. A new tab builds its page afresh.
Item {
    id: holder
    property var settings
    property string tab: "general"
    width: parent ? parent.width : 300
    height: loader.item ? loader.item.height : 0

    Loader {
        id: loader
        width: holder.width
        sourceComponent: holder.tab === "alerts" ? alertsPage
                         : holder.tab === "lists" ? listsPage
                         : holder.tab === "activity" ? activityPage : generalPage
        onLoaded: fade.restart()
    }
    NumberAnimation { id: fade; target: loader; property: "opacity"; from: 0; to: 1; duration: 200 }
    Component { id: generalPage; GeneralPage { width: holder.width; settings: holder.settings } }
    Component { id: alertsPage; AlertsPage { width: holder.width; settings: holder.settings } }
    Component { id: listsPage; ListsPage { width: holder.width; settings: holder.settings } }
    Component { id: activityPage; ActivityPage { width: holder.width; settings: holder.settings } }
}
