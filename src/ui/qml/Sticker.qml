import QtQuick

// A small tilted picture with a soft shadow. Under the pointer (its own, or the hover its caller
// hands in) it turns 8 degrees further anticlockwise and grows to 1.1 with a
// quick, bouncy wobble. Decoration only: hidden from accessibility.
Item {
    id: sticker
    property string art
    property real size: 15
    property real tilt: -6
    // Left undefined the sticker follows the pointer over itself.
    property var hovering: undefined
    readonly property bool hot: hovering === undefined ? selfHover.hovered : hovering === true
    width: size
    height: size
    Accessible.ignored: true

    HoverHandler { id: selfHover }

    Item {
        anchors.fill: parent
        rotation: sticker.hot ? sticker.tilt - 8 : sticker.tilt
        scale: sticker.hot ? 1.1 : 1.0
        Behavior on rotation { Spring { response: 0.3; dampingFraction: 0.5; epsilon: 0.05 } }
        Behavior on scale { Spring { response: 0.3; dampingFraction: 0.5; epsilon: 0.002 } }

        // The shadow, drawn under the picture: its picture covers the
        // sticker and `shadowMargin` points around it, where the blur spreads.
        Image {
            objectName: "stickerShadow-" + sticker.art
            readonly property real shadowMargin: 3
            x: -shadowMargin
            y: -shadowMargin
            width: sticker.size + 2 * shadowMargin
            height: width
            source: sticker.art.length > 0
                    ? "image://stickershadow/" + sticker.art + "/" + sticker.size + "/" + shadowMargin : ""
            sourceSize.width: width * 3
            sourceSize.height: width * 3
            smooth: true
        }
        Image {
            id: art
            objectName: "sticker-" + sticker.art
            anchors.fill: parent
            source: sticker.art.length > 0 ? "qrc:/quenbo/stickers/" + sticker.art + ".svg" : ""
            sourceSize.width: sticker.size * 3
            sourceSize.height: sticker.size * 3
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
    }
}
