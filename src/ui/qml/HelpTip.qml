import QtQuick
import QtQuick.Controls

// A tooltip whose text is shown as it stands, never read as markup: the
// tooltips that show a link, a handle or another text of the model's.
// `shown` says that the pointer is on its item: the tip opens a moment later,
// and only while its item is in a window. The wait is a timer of the view's
// own rather than the tooltip's delay: an item taken out of the window under
// the pointer (a row deleted or filtered out, whose tip is let go with it)
// takes its wait along, where the tooltip's delay would still go off and try
// to open the tip with no window to open in.
ToolTip {
    id: tip
    property bool shown: false
    delay: 0
    onShownChanged: if (!shown) tip.close()
    Timer {
        interval: 600
        running: tip.shown
        onTriggered: {
            if (tip.parent && tip.parent.Window.window)
                tip.open()
        }
    }
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
