import QtQuick

// A settings row with a borderless text field at its trailing end. Every
// keystroke goes to `edited` (the owner keeps it as the field's value);
// Return hands the text to `committed`, once per press, and leaving the
// field (another field, a click elsewhere, the window closing) reports `fieldLeft`.
SettingsRow {
    id: row
    property string prompt
    property string value
    property alias fieldName: input.objectName
    signal edited(string text)
    signal committed(string text)
    signal fieldLeft()

    TextInput {
        id: input
        width: Math.min(150, Math.max(contentWidth, placeholder.implicitWidth) + 2)
        horizontalAlignment: TextInput.AlignRight
        font.pixelSize: 13
        color: row.colors.secondary
        clip: true
        text: row.value
        Accessible.name: row.label
        onTextEdited: row.edited(text)
        onActiveFocusChanged: if (!activeFocus) row.fieldLeft()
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
    // The value read back from the owner (the typing itself, a refused or a
    // committed name) is what the field shows.
    onValueChanged: if (input.text !== value) input.text = value
    function reset() { if (input.text !== value) input.text = value }
}
