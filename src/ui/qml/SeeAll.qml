import QtQuick

// "See all ›": switches the popover to a section's tab.
Row {
    id: seeAll
    property var colors
    signal activated()
    spacing: 2
    Accessible.role: Accessible.Button
    Accessible.name: "See all"
    Accessible.onPressAction: seeAll.activated()
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: seeAll.activated() }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "See all"
        font.pixelSize: 11
        font.weight: Font.Medium
        color: hover.hovered ? seeAll.colors.primary : seeAll.colors.secondary
    }
    Icon {
        anchors.verticalCenter: parent.verticalCenter
        symbol: "chevron.right"
        tint: hover.hovered ? seeAll.colors.primary : seeAll.colors.secondary
        size: 8
    }
}
