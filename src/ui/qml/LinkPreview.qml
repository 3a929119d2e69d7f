import QtQuick
import "kit.js" as Kit

// The preview card of a link row: the page's picture (a faint tile until it
// loads, or when it cannot) beside the summary or the address.
Row {
    id: card
    property var row
    property var colors
    spacing: 8
    Rectangle {
        id: thumb
        visible: (card.row.thumbnail || "").length > 0
        anchors.verticalCenter: parent.verticalCenter
        width: 52
        height: 34
        radius: 5
        clip: true
        color: Kit.alpha(card.colors.primary, 0.06)
        Image {
            objectName: "thumbnail"
            anchors.fill: parent
            asynchronous: true
            cache: true
            fillMode: Image.PreserveAspectCrop
            smooth: true
            source: thumb.visible ? card.row.thumbnail : ""
        }
        Rectangle {
            anchors.fill: parent
            radius: 5
            color: "transparent"
            border.width: 1
            border.color: Kit.alpha(card.colors.primary, 0.08)
        }
    }
    Text {
        objectName: "cardText"
        anchors.verticalCenter: parent.verticalCenter
        width: card.width - (thumb.visible ? thumb.width + card.spacing : 0)
        textFormat: Text.PlainText
        text: card.row.cardText || ""
        font.pixelSize: 11
        color: card.colors.secondary
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}
