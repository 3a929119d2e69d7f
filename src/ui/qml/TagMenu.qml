import QtQuick
import QtQuick.Controls

// The composer's tag control: without known tags a plain button inserting
// "#"; otherwise a menu of the tags, then "New tag…".
Item {
    id: tagMenu
    objectName: "tagMenu"
    property var tags: []
    property var colors
    signal inserted(string text)
    width: 24
    height: 24
    Icon {
        anchors.centerIn: parent
        symbol: "number"
        tint: tagMenu.colors.secondary
        size: 13
    }
    HoverHandler { id: hover }
    ToolTip.text: "Add a tag"
    ToolTip.visible: hover.hovered && !menu.visible
    ToolTip.delay: 600
    TapHandler {
        onTapped: {
            if (tagMenu.tags.length === 0) {
                tagMenu.inserted("#")
                return
            }
            tagMenu.rebuild()
            menu.popup(tagMenu, 0, tagMenu.height)
        }
    }
    // The entries in order; "New tag…" comes last, after a divider.
    function rebuild() {
        while (menu.count > 0)
            menu.removeItem(menu.itemAt(0))
        for (let i = 0; i < tags.length; ++i) {
            if (i === tags.length - 1)
                menu.addItem(separator.createObject(menu.contentItem))
            menu.addItem(entry.createObject(menu.contentItem, {text: tags[i].title, inserted: tags[i].inserted}))
        }
    }
    Menu {
        id: menu
        objectName: "tagMenuPopup"
    }
    Component {
        id: entry
        PlainMenuItem {
            property string inserted
            onTriggered: tagMenu.inserted(inserted)
        }
    }
    Component {
        id: separator
        MenuSeparator {}
    }
}
