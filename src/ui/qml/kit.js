.pragma library

// Shared helpers of the views.

// The primary colour at a low opacity: the faint fills and borders.
function faint(colors, opacity) {
    const f = colors && colors.fill === "#ffffff" ? 1 : 0
    return Qt.rgba(f, f, f, opacity)
}

// A "#rrggbb" colour at an opacity.
function alpha(hex, opacity) {
    const c = Qt.color(hex)
    return Qt.rgba(c.r, c.g, c.b, opacity)
}

// The springs of the views are given as the time of one swing (the response,
// in seconds) and how much of each swing is damped away (the damping
// fraction, 1 for no overshoot). SpringAnimation moves its value in steps of
// 16 ms, each adding `spring` times the distance left to the velocity and
// taking `damping` times the velocity away, so a spring of response r and
// damping fraction f, with mass 1 (stiffness (2π/r)², friction 4πf/r), is
// `spring` (2π/r)² × 0.016 and `damping` 4πf/r × 0.016.
const springStep = 0.016

function springStiffness(response) {
    const w = 2 * Math.PI / response
    return w * w * springStep
}

function springDamping(response, fraction) {
    return 4 * Math.PI * fraction / response * springStep
}

// A colour between two colours ("#rrggbb" or colour values): `a` at 0, `b` at 1.
function mix(a, b, t) {
    const ca = typeof a === "string" ? Qt.color(a) : a
    const cb = typeof b === "string" ? Qt.color(b) : b
    const u = Math.max(0, Math.min(1, t))
    return Qt.rgba(ca.r + (cb.r - ca.r) * u, ca.g + (cb.g - ca.g) * u,
                   ca.b + (cb.b - ca.b) * u, ca.a + (cb.a - ca.a) * u)
}
