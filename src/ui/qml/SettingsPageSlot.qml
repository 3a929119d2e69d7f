import QtQuick

// One of the two places of the settings pages (SettingsPage.qml): it holds
// the page of `page` ("" for none), drawn as far as `shown` says; the spring
// of a tab bar's pick moves `shown` while `fading`. Once it is no longer the
// current place and has faded out, it lets its page go.
Loader {
    id: slot
    property string page: ""
    property real shown: 0
    property bool fading: false
    property bool isCurrent: false
    // The page of each tab: {general, alerts, lists, activity}.
    property var pages: ({})
    Behavior on shown {
        enabled: slot.fading
        Spring { response: 0.25; dampingFraction: 0.85; epsilon: 0.002 }
    }
    onShownChanged: if (!slot.isCurrent && slot.shown <= 0.002) slot.page = ""
    visible: page.length > 0
    enabled: isCurrent
    opacity: Math.max(0, Math.min(1, shown))
    z: isCurrent ? 1 : 0
    sourceComponent: page.length === 0 ? null : (pages[page] || pages.general)
}
