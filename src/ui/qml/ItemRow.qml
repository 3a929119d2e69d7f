import QtQuick
import QtQuick.Controls

// One row of the entry lists: a reminder, todo, task or event.
Item {
    id: rowItem
    property var row
    property var colors
    signal toggled(string rowId)
    // Row menus: the context menu at a point of the row, the snooze menu
    // under its button.
    property bool tidying: false
    signal menuRequested(string rowId, var item, real x, real y)
    signal snoozeRequested(string rowId, var item)
    function alpha(c, a) {
        const col = Qt.lighter(c, 1.0)
        return Qt.rgba(col.r, col.g, col.b, a)
    }
    width: parent ? parent.width : 300
    implicitHeight: Math.max(textColumn.implicitHeight + 10, 28)

    RowChrome { id: hover; colors: rowItem.colors }

    // The leading element: a coloured bar for events, the check for others.
    Item {
        id: leading
        x: 0
        y: 4
        width: 20
        height: 20
        Rectangle {
            visible: rowItem.row.kind === "item" && rowItem.row.isEvent
            anchors.horizontalCenter: parent.horizontalCenter
            y: 3
            width: 3
            height: rowItem.row.barHeight || 14
            radius: 1.5
            color: rowItem.row.kindColor
            opacity: 0.8
        }
        Item {
            id: check
            objectName: "check-" + rowItem.row.id
            visible: rowItem.row.kind === "item" && !rowItem.row.isEvent
            anchors.fill: parent
            Accessible.role: Accessible.CheckBox
            Accessible.name: rowItem.row.checkAccessibleName || ""
            Rectangle {
                anchors.centerIn: parent
                width: 15
                height: 15
                radius: 7.5
                color: rowItem.row.done ? rowItem.row.kindColor : "transparent"
                border.width: 1.5
                border.color: rowItem.alpha(rowItem.row.ringColor || "#888888", rowItem.row.ringOpacity || 1)
                Icon {
                    anchors.centerIn: parent
                    visible: rowItem.row.done === true
                    symbol: visible ? "checkmark" : ""
                    tint: "#ffffff"
                    size: 9
                }
            }
            TapHandler { onTapped: rowItem.toggled(rowItem.row.id) }
            HoverHandler { id: checkHover }
            // The tooltip is made when the pointer comes, not with the row.
            Loader {
                objectName: "checkTip"
                active: checkHover.hovered
                sourceComponent: HelpTip {
                    parent: check
                    text: rowItem.row.checkTooltip || ""
                    visible: true
                }
            }
        }
    }

    Column {
        id: textColumn
        anchors.left: leading.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        y: 6
        spacing: 1
        Text {
            width: parent.width
            visible: text.length > 0
            textFormat: Text.PlainText
            text: rowItem.row.title
            font.pixelSize: 13
            font.weight: Font.Medium
            font.strikeout: rowItem.row.done === true
            color: rowItem.row.done ? rowItem.colors.secondary : rowItem.colors.primary
            wrapMode: Text.Wrap
            maximumLineCount: rowItem.row.titleLines || 2
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            visible: text.length > 0
            textFormat: Text.PlainText
            text: rowItem.row.detail || ""
            font.pixelSize: 11
            color: rowItem.colors.secondary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            visible: text.length > 0
            textFormat: Text.PlainText
            text: rowItem.row.subtitle || ""
            font.pixelSize: 10
            color: rowItem.colors.tertiary
            elide: Text.ElideRight
        }
    }

    // Row menus.
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => rowItem.menuRequested(rowItem.row.id, rowItem,
                                                      eventPoint.position.x, eventPoint.position.y)
    }
    // The snooze button, made while the pointer is over the row.
    Loader {
        id: snoozeSlot
        active: hover.hovered && rowItem.row.kind === "item" && !rowItem.row.isEvent
                && rowItem.row.done !== true
        anchors.right: parent.right
        y: 2
        sourceComponent: Rectangle {
            id: snoozeButton
            objectName: "snooze-" + rowItem.row.id
            width: 22
            height: 18
            radius: 5
            color: rowItem.colors.raised
            border.width: 0.5
            border.color: Qt.rgba(0.5, 0.5, 0.5, 0.25)
            Icon {
                anchors.centerIn: parent
                symbol: "moon.zzz.fill"
                tint: rowItem.colors.secondary
                size: 10
            }
            HoverHandler { id: snoozeHover }
            ToolTip.text: "Snooze"
            ToolTip.visible: snoozeHover.hovered
            ToolTip.delay: 600
            TapHandler { onTapped: rowItem.snoozeRequested(rowItem.row.id, snoozeButton) }
        }
    }
    // The tidying mark, made while the row is being tidied.
    Loader {
        active: rowItem.tidying
        anchors.right: parent.right
        anchors.rightMargin: snoozeSlot.active ? 26 : 0
        y: 5
        sourceComponent: Icon {
            objectName: "tidying-" + rowItem.row.id
            symbol: "sparkles"
            tint: rowItem.colors.purple || "#af52de"
            size: 10
            SequentialAnimation on opacity {
                running: true
                loops: Animation.Infinite
                NumberAnimation { to: 0.35; duration: 600 }
                NumberAnimation { to: 1; duration: 600 }
            }
        }
    }
}
