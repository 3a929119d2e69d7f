import QtQuick
import QtQuick.Controls

// The quick-add composer at the foot of the main face: the reply line of the
// last action, then the card with the field, the preview line, the tag menu
// and the send button.
Column {
    id: composerView
    objectName: "composer"
    property var composer
    property var colors
    property bool dark: false
    readonly property bool focused: field.activeFocus
    readonly property color controlBackground: dark ? "#2c2c2e" : "#ffffff"
    spacing: 6

    function alpha(c, a) {
        const col = Qt.lighter(c, 1.0)
        return Qt.rgba(col.r, col.g, col.b, a)
    }

    // The reply line.
    Item {
        id: replyLine
        objectName: "replyLine"
        visible: composerView.composer.reply.length > 0
        width: parent.width
        height: visible ? Math.max(replyText.implicitHeight, undoButton.implicitHeight) : 0
        opacity: visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        TextEdit {
            id: replyText
            objectName: "replyText"
            x: 4
            width: parent.width - 8 - (undoButton.visible ? undoButton.width + 8 : 0)
            text: composerView.composer.reply
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 11
            color: composerView.colors.secondary
        }
        Text {
            id: undoButton
            objectName: "undoButton"
            visible: composerView.composer.offersUndo
            anchors.right: parent.right
            anchors.rightMargin: 4
            text: "Undo"
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: composerView.colors.accent
            HoverHandler { id: undoHover }
            ToolTip.text: "Undo"
            ToolTip.visible: undoHover.hovered
            ToolTip.delay: 600
            TapHandler { onTapped: composerView.composer.undo() }
        }
    }

    // The card.
    Rectangle {
        id: card
        readonly property real padding: composerView.focused ? 8 : 5
        width: parent.width
        height: cardColumn.implicitHeight + 2 * padding
        radius: 14
        color: composerView.controlBackground
        border.width: 1
        border.color: composerView.alpha(composerView.colors.primary, composerView.focused ? 0.18 : 0.1)

        // The shadow below the card.
        Rectangle {
            z: -1
            x: 0
            y: 2
            width: parent.width
            height: parent.height
            radius: parent.radius
            color: Qt.rgba(0, 0, 0, composerView.focused ? 0.08 : 0.04)
        }

        Column {
            id: cardColumn
            x: 12
            y: card.padding
            width: card.width - 18
            spacing: 8

            Row {
                width: parent.width
                spacing: 8
                Item {
                    id: fieldBox
                    readonly property real lineHeight: 17
                    width: parent.width - (sendSmall.visible ? sendSmall.width + 8 : 0)
                    height: composerView.focused
                            ? Math.min(Math.max(field.contentHeight, 2 * lineHeight), 6 * lineHeight)
                            : lineHeight
                    anchors.verticalCenter: parent.verticalCenter
                    clip: true
                    Flickable {
                        id: fieldScroll
                        anchors.fill: parent
                        contentHeight: field.contentHeight
                        contentWidth: width
                        boundsBehavior: Flickable.StopAtBounds
                        interactive: composerView.focused
                        TextEdit {
                            id: field
                            objectName: "composerField"
                            width: fieldScroll.width
                            font.pixelSize: 13
                            color: composerView.colors.primary
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            readOnly: composerView.composer.sending
                            selectByMouse: true
                            text: composerView.composer.draft
                            onTextChanged: {
                                if (text !== composerView.composer.draft)
                                    composerView.composer.draft = text
                            }
                            onActiveFocusChanged: composerView.composer.focused = activeFocus
                            onCursorRectangleChanged: {
                                if (cursorRectangle.y + cursorRectangle.height > fieldScroll.contentY + fieldScroll.height)
                                    fieldScroll.contentY = cursorRectangle.y + cursorRectangle.height - fieldScroll.height
                                else if (cursorRectangle.y < fieldScroll.contentY)
                                    fieldScroll.contentY = cursorRectangle.y
                            }
                            Keys.onReturnPressed: event => {
                                event.accepted = true
                                composerView.composer.submit()
                            }
                            Keys.onEnterPressed: event => {
                                event.accepted = true
                                composerView.composer.submit()
                            }
                            Text {
                                visible: field.text.length === 0
                                text: "What's on your mind?"
                                font: field.font
                                color: composerView.colors.tertiary
                            }
                        }
                    }
                }
                SendButton {
                    id: sendSmall
                    objectName: "sendButtonSmall"
                    visible: !composerView.focused
                    anchors.verticalCenter: parent.verticalCenter
                    size: 22
                    composer: composerView.composer
                    colors: composerView.colors
                    cutOut: composerView.controlBackground
                }
            }

            // The preview line: how the rules would file the draft.
            Row {
                objectName: "previewLine"
                visible: composerView.focused && composerView.composer.preview.text !== undefined
                width: parent.width
                height: visible ? implicitHeight : 0
                spacing: 5
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: composerView.composer.preview.symbol || ""
                    tint: composerView.composer.preview.tint || "#888888"
                    size: 10
                }
                Text {
                    objectName: "previewText"
                    width: parent.width - 15
                    textFormat: Text.PlainText
                    text: composerView.composer.preview.text || ""
                    font.pixelSize: 11
                    color: composerView.colors.secondary
                    elide: Text.ElideRight
                }
            }

            // The tools row: the tag menu, the hint and the send button.
            Item {
                visible: composerView.focused
                width: parent.width
                height: visible ? 24 : 0
                TagMenu {
                    id: tagMenu
                    anchors.verticalCenter: parent.verticalCenter
                    tags: composerView.composer.tags
                    colors: composerView.colors
                    onInserted: text => composerView.composer.insert(text)
                }
                Text {
                    anchors.right: sendLarge.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: composerView.composer.hint
                    font.pixelSize: 11
                    color: composerView.colors.tertiary
                }
                SendButton {
                    id: sendLarge
                    objectName: "sendButtonLarge"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    size: 24
                    composer: composerView.composer
                    colors: composerView.colors
                    cutOut: composerView.controlBackground
                }
            }
        }
    }

    Connections {
        target: composerView.composer
        function onChanged() {
            if (field.text !== composerView.composer.draft)
                field.text = composerView.composer.draft
        }
        function onFocusRequested() {
            settle.stop()
            field.forceActiveFocus()
            field.cursorPosition = field.length
        }
    }

    // The field does not keep a focus the window gave it on appearing.
    Timer {
        id: settle
        interval: 30
        running: true
        onTriggered: field.focus = false
    }
}
