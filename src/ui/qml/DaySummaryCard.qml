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

    // What changes along with the progress moves on one spring (response
    // 0.5 s, damping fraction 1): the arc grows or shrinks, the headline
    // blends, the number rolls. Other changes show at once.
    property real progress: summary.progress || 0
    Behavior on progress { Spring { response: 0.5; dampingFraction: 1; epsilon: 0.001 } }
    onProgressChanged: ring.requestPaint()

    // The numbers as the card first showed them stand still.
    property bool settled: false
    function showNumbers() {
        const moving = card.settled && card.summary.moves === true
        headline.show(card.summary.headline || "", moving)
        doneNumber.show(card.summary.done || "0", moving)
        // The checkmark bounces when everything gets done.
        const allDone = card.summary.allDone === true
        if (allDone && !checkmark.shown && card.settled)
            bounce.restart()
        checkmark.shown = allDone
    }
    onSummaryChanged: showNumbers()
    Component.onCompleted: {
        showNumbers()
        settled = true
    }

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
                id: checkmark
                objectName: "summaryCheckmark"
                property bool shown: false
                anchors.centerIn: parent
                visible: shown
                symbol: "checkmark"
                tint: card.tints.green
                size: 11
                SequentialAnimation {
                    id: bounce
                    NumberAnimation {
                        target: checkmark; property: "scale"; to: 1.3; duration: 120
                        easing.type: Easing.OutQuad
                    }
                    NumberAnimation {
                        target: checkmark; property: "scale"; to: 1; duration: 280
                        easing.type: Easing.OutBack
                    }
                }
            }
            RollingNumber {
                id: doneNumber
                objectName: "summaryDone"
                anchors.centerIn: parent
                visible: !checkmark.shown
                pixelSize: 11
                bold: true
                color: card.summary.doneActive ? card.colors.primary : card.colors.tertiary
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - 40 - (chip.visible ? chip.width + 10 : 0)
            spacing: 1
            // The headline: a new one blends in as the old one fades out.
            Item {
                id: headline
                width: parent.width
                height: current.implicitHeight
                // 0 as the new headline starts to come, 1 when it alone shows.
                property real blend: 1
                function show(text, moving) {
                    if (text === current.text)
                        return
                    if (moving === true) {
                        leaving.text = current.text
                        current.text = text
                        headline.blend = 0
                        blending.restart()
                    } else {
                        blending.stop()
                        leaving.text = ""
                        current.text = text
                        headline.blend = 1
                    }
                }
                Spring {
                    id: blending
                    target: headline
                    property: "blend"
                    to: 1
                    response: 0.5
                    dampingFraction: 1
                    epsilon: 0.002
                }
                Text {
                    id: leaving
                    objectName: "summaryHeadlineLeaving"
                    width: parent.width
                    visible: headline.blend < 1 && text.length > 0
                    opacity: 1 - headline.blend
                    textFormat: Text.PlainText
                    font: current.font
                    color: card.colors.primary
                    elide: Text.ElideRight
                }
                Text {
                    id: current
                    objectName: "summaryHeadline"
                    width: parent.width
                    opacity: headline.blend
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: card.colors.primary
                    elide: Text.ElideRight
                }
            }
            Row {
                Text {
                    textFormat: Text.PlainText
                    objectName: "summaryCounts"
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
