import QtQuick
import QtQuick.Controls

// The menus of a row: its context menu (secondary click) and the hover
// snooze menu. The entries come from the controller as
// {title, symbol, action, divider, destructive}.
Menu {
    id: rowMenu
    objectName: "rowMenu"
    property var colors
    property string rowId
    signal chosen(string rowId, string action)

    // Opens with the given entries for a row, at a point of `item`.
    function show(rowId, entries, item, x, y) {
        if (entries.length === 0)
            return
        while (count > 0)
            removeItem(itemAt(0))
        rowMenu.rowId = rowId
        for (const e of entries) {
            if (e.divider)
                addItem(separator.createObject(rowMenu.contentItem))
            else
                addItem(entry.createObject(rowMenu.contentItem, {text: e.title, symbolName: e.symbol,
                                                     rowAction: e.action, destructive: e.destructive}))
        }
        popup(item, x, y)
    }

    Component {
        id: entry
        PlainMenuItem {
            id: menuItem
            property string symbolName
            property string rowAction
            property bool destructive: false
            objectName: "menu-" + rowAction
            icon.source: symbolName.length > 0
                         ? "image://icon/" + symbolName + "/" + (destructive ? "ff3b30" : rowMenu.colors.secondary.replace("#", ""))
                         : ""
            icon.width: 13
            icon.height: 13
            icon.color: "transparent"
            onTriggered: rowMenu.chosen(rowMenu.rowId, rowAction)
        }
    }
    Component {
        id: separator
        MenuSeparator {}
    }
}
