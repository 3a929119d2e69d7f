import QtQuick

// One line on the setup state with a coloured dot: orange while something
// needs attention, green otherwise.
Row {
    property var colors
    property var status
    spacing: 5
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 6
        height: 6
        radius: 3
        color: parent.status.dot
    }
    Text {
        objectName: "statusText"
        textFormat: Text.PlainText
        text: parent.status.text
        font.pixelSize: 11
        color: parent.colors.secondary
        elide: Text.ElideRight
    }
}
