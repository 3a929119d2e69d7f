import QtQuick

// A number whose digits roll when it changes, counting upwards: each digit
// that changed leaves upwards, fading, as the new one comes up from below
// into its place, on a spring (response 0.5 s, damping fraction 1); digits
// that stay, stay. `show` sets the number, rolling or at once.
Item {
    id: number
    property string text: ""
    property color color
    property real pixelSize: 11
    property bool bold: true
    // The number before the last change.
    property string before: ""
    property bool rolls: false
    implicitWidth: digits.implicitWidth
    implicitHeight: probe.implicitHeight
    width: implicitWidth
    height: implicitHeight
    clip: true

    function show(value, rolling) {
        if (value === number.text)
            return
        number.rolls = rolling
        number.before = number.text
        number.text = value
    }

    // The digit `fromRight` places from the right of `value`; "" past its start.
    function digitOf(value, fromRight) {
        return fromRight < value.length ? value.charAt(value.length - 1 - fromRight) : ""
    }

    Text {
        id: probe
        visible: false
        text: "0"
        font.pixelSize: number.pixelSize
        font.bold: number.bold
    }

    Row {
        id: digits
        Repeater {
            model: number.text.length
            delegate: Item {
                id: slot
                required property int index
                readonly property string digit: number.digitOf(number.text, number.text.length - 1 - index)
                property string leaving: ""
                // 0 as the digit starts to roll in, 1 in place.
                property real roll: 1
                width: Math.max(incoming.implicitWidth, roll < 1 ? outgoing.implicitWidth : 0)
                height: number.height

                function start() {
                    const was = number.digitOf(number.before, number.text.length - 1 - slot.index)
                    if (number.rolls && was !== slot.digit) {
                        slot.leaving = was
                        slot.roll = 0
                        rolling.restart()
                    } else {
                        rolling.stop()
                        slot.leaving = ""
                        slot.roll = 1
                    }
                }
                onDigitChanged: start()
                Component.onCompleted: start()

                Spring {
                    id: rolling
                    target: slot
                    property: "roll"
                    to: 1
                    response: 0.5
                    dampingFraction: 1
                    epsilon: 0.002
                }
                Text {
                    id: outgoing
                    visible: slot.roll < 1 && slot.leaving.length > 0
                    y: -slot.height * slot.roll
                    opacity: 1 - slot.roll
                    textFormat: Text.PlainText
                    text: slot.leaving
                    font: probe.font
                    color: number.color
                }
                Text {
                    id: incoming
                    objectName: "rollingDigit"
                    y: slot.height * (1 - slot.roll)
                    opacity: slot.roll
                    textFormat: Text.PlainText
                    text: slot.digit
                    font: probe.font
                    color: number.color
                }
            }
        }
    }
}
