import QtQuick

// A white symbol on a rounded square of one colour.
Rectangle {
    property string symbol
    property string tint: "#8e8e93"
    property real size: 22
    width: size
    height: size
    radius: size * 0.27
    gradient: Gradient {
        GradientStop { position: 0; color: Qt.lighter(tint, 1.12) }
        GradientStop { position: 1; color: tint }
    }
    Icon { anchors.centerIn: parent; symbol: parent.symbol; tint: "#ffffff"; size: parent.size * 0.5 }
}
