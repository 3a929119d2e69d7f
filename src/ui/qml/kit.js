.pragma library

// Shared helpers of the settings views.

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
