import QtQuick
import QtQuick.Controls
import "kit.js" as Kit

// What an empty tab shows: the tab's sticker, its headline, a line of
// explanation and examples.
Column {
    id: emptyState
    objectName: "emptyState"
    property var content
    property var colors
    signal backToToday()
    // An example card was clicked: its text goes into the composer.
    signal examplePicked(string text)
    spacing: 0
    topPadding: 14
    bottomPadding: 10

    // The tab's sticker, tilted, with room below it.
    Item {
        width: emptyState.width
        height: emptySticker.height + 10
        Sticker {
            id: emptySticker
            anchors.horizontalCenter: parent.horizontalCenter
            art: emptyState.content.sticker || ""
            size: 52
            tilt: -8
        }
    }
    Text {
        width: emptyState.width
        textFormat: Text.PlainText
        text: emptyState.content.headline
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.family: "DejaVu Serif"
        font.pixelSize: 18
        color: emptyState.colors.primary
    }
    Text {
        width: emptyState.width
        leftPadding: 20
        rightPadding: 20
        topPadding: 8
        textFormat: Text.PlainText
        text: emptyState.content.detail
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        lineHeight: 1.1
        font.pixelSize: 12
        color: emptyState.colors.secondary
    }
    Column {
        width: emptyState.width
        topPadding: 18
        leftPadding: 4
        rightPadding: 4
        Text {
            leftPadding: 10
            bottomPadding: 2
            text: "Try"
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: emptyState.colors.tertiary
        }
        Repeater {
            model: emptyState.content.examples
            delegate: Column {
                id: example
                required property var modelData
                required property int index
                width: emptyState.width - 8
                Rectangle {
                    visible: example.index > 0
                    x: 36
                    width: parent.width - 46
                    height: 1
                    color: emptyState.colors.tertiary
                    opacity: 0.35
                }
                // The card: the whole of it takes the pointer and the click.
                // Under the pointer its background shows and its arrow
                // slides 3 points right into place and lights up, all with
                // one spring.
                Rectangle {
                    id: exampleCard
                    objectName: "example-" + example.index
                    // 0 at rest, 1 under the pointer; the spring's value.
                    property real lit: cardHover.hovered ? 1 : 0
                    Behavior on lit { Spring { objectName: "exampleHover"; response: 0.18; epsilon: 0.002 } }
                    width: parent.width
                    height: 36
                    radius: 8
                    color: Kit.faint(emptyState.colors, 0.05 * Math.max(0, Math.min(1, lit)))
                    HoverHandler { id: cardHover }
                    HelpTip {
                        text: "Use this example"
                        shown: cardHover.hovered
                    }
                    TapHandler { onTapped: emptyState.examplePicked(example.modelData.text) }
                    Row {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        spacing: 10
                        Item {
                            width: 16
                            height: parent.height
                            Icon {
                                anchors.centerIn: parent
                                symbol: example.modelData.symbol
                                tint: example.modelData.tint
                                opacity: 0.85
                                size: 11
                            }
                        }
                        Text {
                            width: parent.width - 52
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: example.modelData.text
                            font.family: "DejaVu Serif"
                            font.pixelSize: 14
                            color: emptyState.colors.primary
                            elide: Text.ElideRight
                        }
                        // The arrow, at rest in the faintest text colour 3
                        // points left of its place; under the pointer in the
                        // accent colour, in place.
                        Item {
                            id: arrow
                            objectName: "exampleArrow-" + example.index
                            readonly property real shift: -3 * (1 - exampleCard.lit)
                            width: 10
                            height: 10
                            anchors.verticalCenter: parent.verticalCenter
                            transform: Translate { x: arrow.shift }
                            Icon {
                                symbol: "arrow.up.left"
                                tint: emptyState.colors.tertiary
                                size: 10
                                opacity: 0.6 * (1 - exampleCard.lit)
                            }
                            Icon {
                                symbol: "arrow.up.left"
                                tint: emptyState.colors.accent
                                size: 10
                                opacity: exampleCard.lit
                            }
                        }
                    }
                }
            }
        }
    }
    Item {
        objectName: "backToToday"
        visible: emptyState.content.backToToday === true
        width: emptyState.width
        height: 36
        Row {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 9
            spacing: 6
            Text {
                text: "Back to Today"
                font.pixelSize: 12
                font.weight: Font.Medium
                color: emptyState.colors.secondary
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "arrow.right"
                tint: emptyState.colors.secondary
                size: 11
            }
            TapHandler { onTapped: emptyState.backToToday() }
        }
    }
}
