import QtQuick
import QtQuick.Controls

// The card at the top of the Today tab: a ring of what was ticked off today,
// a headline, the counts and the streak chip. One accessibility element.
Rectangle {
    id: card
    objectName: "daySummary"
    property var summary
    property var colors
    property var tints
    function alpha(c, a) {
        const col = Qt.lighter(c, 1.0)
        return Qt.rgba(col.r, col.g, col.b, a)
    }
    implicitHeight: content.implicitHeight + 14
    radius: 11
    color: alpha(colors.primary, 0.035)
    border.width: 0.5
    border.color: alpha(colors.primary, 0.07)
    Accessible.role: Accessible.StaticText
    Accessible.name: summary.accessibleName || ""

    property real progress: summary.progress || 0
    Behavior on progress { Spring { response: 0.5; dampingFraction: 1; epsilon: 0.001 } }
    onProgressChanged: ring.requestPaint()

    Row {
        id: content
        x: 10
        y: 7
        width: parent.width - 20
        spacing: 10

        Item {
            width: 30
            height: 30
            anchors.verticalCenter: parent.verticalCenter
            Canvas {
                id: ring
                anchors.fill: parent
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    const r = (width - 3.5) / 2
                    ctx.lineWidth = 3.5
                    ctx.strokeStyle = card.alpha(card.colors.primary, 0.09)
                    ctx.beginPath()
                    ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
                    ctx.stroke()
                    if (card.progress > 0) {
                        ctx.strokeStyle = card.tints.green
                        ctx.lineCap = "round"
                        ctx.beginPath()
                        ctx.arc(width / 2, height / 2, r, -Math.PI / 2,
                                -Math.PI / 2 + 2 * Math.PI * Math.min(card.progress, 1))
                        ctx.stroke()
                    }
                }
            }
            Icon {
                anchors.centerIn: parent
                visible: card.summary.allDone === true
                symbol: "checkmark"
                tint: card.tints.green
                size: 11
            }
            Text {
                anchors.centerIn: parent
                visible: card.summary.allDone !== true
                textFormat: Text.PlainText
                text: card.summary.done || "0"
                font.pixelSize: 11
                font.bold: true
                color: card.summary.doneActive ? card.colors.primary : card.colors.tertiary
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - 40 - (chip.visible ? chip.width + 10 : 0)
            spacing: 1
            Text {
                objectName: "summaryHeadline"
                width: parent.width
                textFormat: Text.PlainText
                text: card.summary.headline || ""
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: card.colors.primary
                elide: Text.ElideRight
            }
            Row {
                Text {
                    textFormat: Text.PlainText
                    text: card.summary.counts || ""
                    font.pixelSize: 11
                    color: card.colors.secondary
                }
                Text {
                    visible: (card.summary.late || "").length > 0
                    text: " \u00b7 "
                    font.pixelSize: 11
                    color: card.colors.tertiary
                }
                Text {
                    visible: (card.summary.late || "").length > 0
                    textFormat: Text.PlainText
                    text: card.summary.late || ""
                    font.pixelSize: 11
                    color: card.alpha(card.tints.red, 0.85)
                }
            }
        }

        // The streak chip.
        Rectangle {
            id: chip
            objectName: "streakChip"
            visible: (card.summary.streak || "").length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: chipRow.implicitWidth + 14
            height: chipRow.implicitHeight + 6
            radius: height / 2
            color: card.alpha(card.tints.orange, 0.12)
            HoverHandler { id: chipHover }
            HelpTip {
                text: card.summary.streakTooltip || ""
                shown: chipHover.hovered
            }
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 3
                Icon { anchors.verticalCenter: parent.verticalCenter; symbol: "flame.fill"; size: 10 }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: card.summary.streak || ""
                    font.pixelSize: 11
                    font.bold: true
                    color: card.colors.primary
                }
            }
        }
    }
}
