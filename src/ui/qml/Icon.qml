import QtQuick

// One of the popover's symbols, drawn in a colour ("#rrggbb").
Image {
    property string symbol
    property string tint: "#000000"
    property real size: 12
    width: size
    height: size
    sourceSize.width: size * 2
    sourceSize.height: size * 2
    fillMode: Image.PreserveAspectFit
    source: symbol.length > 0 ? "image://icon/" + symbol + "/" + tint.replace("#", "") : ""
}
