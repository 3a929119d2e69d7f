import QtQuick
import QtQuick.Controls

// One row of the entry lists: a reminder, todo, task or event. A list makes
// one for each row in view, so a row holds only what it always shows: the
// check or the event's bar, the texts and one handler each for the pointer's
// taps and hover. What shows on hover or for some rows only (the highlight,
// the tick, the check's tooltip, the snooze button, the tidying mark) is made
// when it shows.
Item {
    id: rowItem
    objectName: "row-" + row.id
    property var row
    property var colors
    signal toggled(string rowId)
    // Row menus: the context menu at a point of the row, the snooze menu
    // under its button.
    property bool tidying: false
    signal menuRequested(string rowId, var item, real x, real y)
    signal snoozeRequested(string rowId, var item)
    readonly property bool checkable: row.kind === "item" && !row.isEvent
    width: parent ? parent.width : 300
    implicitHeight: Math.max(textBottom + 4, 28)

    // The row's chrome; whether the pointer is over the check.
    RowChrome { id: hover; colors: rowItem.colors }
    readonly property bool checkHovered: hover.hovered && rowItem.checkable
                                         && rowItem.overCheck(hover.point.position)
    function overCheck(p) {
        return p.x >= 0 && p.x < 20 && p.y >= 4 && p.y < 24
    }
    function overSnooze(p) {
        return hover.hovered && p.x >= width - 22 && p.x < width && p.y >= 2 && p.y < 20
    }
    // A click on the check ticks the row; a secondary click anywhere asks for
    // its menu.
    TapHandler {
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onTapped: (eventPoint, button) => {
            if (button === Qt.RightButton)
                rowItem.menuRequested(rowItem.row.id, rowItem,
                                      eventPoint.position.x, eventPoint.position.y)
            else if (rowItem.checkable && rowItem.overCheck(eventPoint.position))
                rowItem.toggled(rowItem.row.id)
        }
    }

    // The leading element: a coloured bar for events, the check for others.
    Loader {
        active: rowItem.row.kind === "item" && rowItem.row.isEvent === true
        x: 8
        y: 7
        sourceComponent: Rectangle {
            width: 3
            height: rowItem.row.barHeight || 14
            radius: 1.5
            color: rowItem.row.kindColor
            opacity: 0.8
        }
    }
    Item {
        id: check
        objectName: "check-" + rowItem.row.id
        visible: rowItem.checkable
        y: 4
        width: 20
        height: 20
        Accessible.role: Accessible.CheckBox
        Accessible.name: rowItem.row.checkAccessibleName || ""
        Rectangle {
            x: 2
            y: 2
            width: 15
            height: 15
            radius: 7.5
            color: rowItem.row.done ? rowItem.row.kindColor : "transparent"
            border.width: 1.5
            border.color: rowItem.alpha(rowItem.row.ringColor || "#888888", rowItem.row.ringOpacity || 1)
            // The tick, made for rows that are done.
            Loader {
                active: rowItem.row.done === true
                x: 3
                y: 3
                sourceComponent: Icon {
                    symbol: "checkmark"
                    tint: "#ffffff"
                    size: 9
                }
            }
        }
        // The tooltip is made when the pointer comes, not with the row.
        Loader {
            objectName: "checkTip"
            active: rowItem.checkHovered
            sourceComponent: HelpTip {
                parent: check
                text: rowItem.row.checkTooltip || ""
                shown: true
            }
        }
    }
    function alpha(c, a) {
        const col = Qt.lighter(c, 1.0)
        return Qt.rgba(col.r, col.g, col.b, a)
    }

    // The title, the detail and the subtitle, each shown when it has a text,
    // one under the other. Placed by bindings rather than by a column, so
    // that the row knows its height as soon as it is made.
    Text {
        id: titleText
        x: 28
        y: 6
        width: parent.width - 28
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
        id: detailText
        objectName: "detail-" + rowItem.row.id
        x: 28
        y: titleText.text.length > 0 ? titleText.y + titleText.height + 1 : titleText.y
        width: parent.width - 28
        visible: text.length > 0
        textFormat: Text.PlainText
        text: rowItem.row.detail || ""
        font.pixelSize: 11
        color: rowItem.colors.secondary
        wrapMode: Text.Wrap
        maximumLineCount: rowItem.row.detailLines || 2
        elide: Text.ElideRight
    }
    Text {
        id: subtitleText
        x: 28
        y: detailText.text.length > 0 ? detailText.y + detailText.height + 1 : detailText.y
        width: parent.width - 28
        visible: text.length > 0
        textFormat: Text.PlainText
        text: rowItem.row.subtitle || ""
        font.pixelSize: 10
        color: rowItem.colors.tertiary
        elide: Text.ElideRight
    }
    // Where the last text shown ends. (Their texts tell which show: `visible`
    // also turns false while the row is on a hidden face.)
    readonly property real textBottom: subtitleText.text.length > 0 ? subtitleText.y + subtitleText.height
                                     : detailText.text.length > 0 ? detailText.y + detailText.height
                                     : titleText.text.length > 0 ? titleText.y + titleText.height : 6

    // The snooze button, made while the pointer is over the row. Its menu
    // opens under the slot, which stays when the pointer leaves the row for
    // the menu and the button goes.
    Loader {
        id: snoozeSlot
        active: hover.hovered && rowItem.checkable && rowItem.row.done !== true
        anchors.right: parent.right
        y: 2
        width: 22
        height: 18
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
            // The row's own hover tells whether the pointer is over the
            // button: a hover handler of its own would take the row's hover,
            // and with it the button, away from under the pointer.
            HelpTip {
                text: "Snooze"
                shown: rowItem.overSnooze(hover.point.position)
            }
            TapHandler { onTapped: rowItem.snoozeRequested(rowItem.row.id, snoozeSlot) }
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
