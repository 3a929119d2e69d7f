import QtQuick
import QtQuick.Controls

// A tooltip whose text is shown as it stands, never read as markup: the
// tooltips that show a link, a handle or another text of the model's.
ToolTip {
    id: tip
    delay: 600
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
