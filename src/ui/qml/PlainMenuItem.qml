import QtQuick
import QtQuick.Controls

// A menu entry whose text is shown as it stands, never read as markup, after
// its symbol when it has one.
MenuItem {
    id: entry
    contentItem: Row {
        leftPadding: entry.checkable && entry.indicator ? entry.indicator.width + entry.spacing : 0
        spacing: entry.spacing
        Image {
            visible: entry.icon.source.toString().length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: entry.icon.width
            height: entry.icon.height
            sourceSize.width: width * 2
            sourceSize.height: height * 2
            fillMode: Image.PreserveAspectFit
            source: entry.icon.source
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            textFormat: Text.PlainText
            font: entry.font
            color: entry.highlighted ? entry.palette.highlightedText : entry.palette.text
        }
    }
}
