import QtQuick

// A settings row with a borderless text field at its trailing end. Typing
// changes only the field; Return hands the text to `committed`, once per press.
SettingsRow {
    id: row
    property string prompt
    property string value
    property alias fieldName: input.objectName
    signal committed(string text)

    TextInput {
        id: input
        width: Math.min(150, Math.max(contentWidth, placeholder.implicitWidth) + 2)
        horizontalAlignment: TextInput.AlignRight
        font.pixelSize: 13
        color: row.colors.secondary
        clip: true
        text: row.value
        Accessible.name: row.label
        Keys.onReturnPressed: event => { row.committed(text); event.accepted = true }
        Keys.onEnterPressed: event => { row.committed(text); event.accepted = true }
        Text {
            id: placeholder
            anchors.right: parent.right
            visible: parent.text.length === 0
            textFormat: Text.PlainText
            text: row.prompt
            font: parent.font
            color: row.colors.tertiary
        }
    }
    // A value read back from the model (a refused or committed name) replaces the typing.
    onValueChanged: input.text = value
    function reset() { input.text = value }
}
