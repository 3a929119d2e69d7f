import QtQuick
import QtQuick.Controls

// A push button whose label is shown as it stands, never read as markup. A
// highlighted one is drawn in the face's selection colour; a tinted one is
// filled with its tint and labelled in white.
Button {
    id: button
    property color tint: "transparent"
    readonly property bool tinted: tint.a > 0
    background: Rectangle {
        objectName: "buttonFill"
        implicitWidth: 100
        implicitHeight: 40
        visible: !button.flat || button.down || button.checked || button.highlighted || button.tinted
        color: Qt.darker(button.tinted ? button.tint
                         : button.checked || button.highlighted ? button.palette.highlight : button.palette.button,
                         button.down ? 1.12 : 1.0)
        border.color: button.palette.highlight
        border.width: button.visualFocus ? 2 : 0
    }
    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: button.tinted ? "white"
               : button.highlighted ? button.palette.highlightedText : button.palette.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
