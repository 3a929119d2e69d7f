import QtQuick
import "kit.js" as Kit

// A spring given as its response (seconds per swing) and damping fraction,
// as the views' motions are chosen (see kit.js for how they map onto
// SpringAnimation's steps).
SpringAnimation {
    property real response: 0.25
    property real dampingFraction: 0.85
    spring: Kit.springStiffness(response)
    damping: Kit.springDamping(response, dampingFraction)
}
