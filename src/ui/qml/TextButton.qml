import QtQuick
import QtQuick.Controls

// A push button whose label is shown as it stands, never read as markup.
Button {
    id: button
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
