import QtQuick

// The head of a list section: a sticker or a symbol, the title and a count
// (shown from 1 up, as the controller hands it). Kept on one line at its
// natural width.
Row {
    id: header
    property string text
    property string count
    property string sticker
    property string symbol
    property string tint
    // How much of the tint shows, on the title and the symbol.
    property real tintOpacity: 1
    property var colors
    spacing: 6
    Accessible.role: Accessible.Heading
    Accessible.name: count.length > 0 ? text + ", " + count : text

    Sticker {
        visible: header.sticker.length > 0
        anchors.verticalCenter: parent.verticalCenter
        art: header.sticker
        size: 15
        tilt: -6
    }
    Icon {
        objectName: "sectionSymbol"
        visible: header.sticker.length === 0 && header.symbol.length > 0
        anchors.verticalCenter: parent.verticalCenter
        symbol: header.symbol
        tint: header.tint.length > 0 ? header.tint : header.colors.secondary
        opacity: header.tint.length > 0 ? header.tintOpacity : 1.0
        size: 11
    }
    Text {
        objectName: "sectionTitle"
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: header.text
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: header.tint.length > 0 ? header.tint : header.colors.primary
        opacity: header.tint.length > 0 ? header.tintOpacity : 0.75
        wrapMode: Text.NoWrap
    }
    Text {
        visible: header.count.length > 0
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: header.count
        font.pixelSize: 11
        font.weight: Font.Medium
        color: header.colors.tertiary
    }
}
