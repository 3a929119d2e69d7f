import QtQuick
import QtQuick.Controls

// A push button whose label is shown as it stands, never read as markup. A
// highlighted one is drawn in the face's selection colour.
Button {
    id: button
    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 40
        visible: !button.flat || button.down || button.checked || button.highlighted
        color: Qt.darker(button.checked || button.highlighted ? button.palette.highlight : button.palette.button,
                         button.down ? 1.12 : 1.0)
        border.color: button.palette.highlight
        border.width: button.visualFocus ? 2 : 0
    }
    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: button.highlighted ? button.palette.highlightedText : button.palette.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
