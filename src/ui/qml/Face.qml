import QtQuick
import QtQuick.Controls

// A face of the popover card or the Settings window: its background, and the
// colours every control on it takes, light or dark (buttons, fields, menus,
// tooltips, scroll bars; menus and tooltips opened from the face inherit
// them). `colors` is the face palette of the controllers.
Rectangle {
    property var colors
    color: colors.window
    palette.window: colors.raised
    palette.windowText: colors.primary
    palette.base: colors.raised
    palette.alternateBase: colors.raised
    palette.text: colors.primary
    palette.button: colors.raised
    palette.buttonText: colors.primary
    palette.brightText: colors.onSelection
    palette.highlight: colors.selection
    palette.highlightedText: colors.onSelection
    palette.placeholderText: colors.tertiary
    palette.link: colors.accent
    // A menu's entry under the pointer, and a pressed one.
    palette.light: colors.selection
    palette.midlight: colors.selection
    // Separators and scroll bars; the outline of menus and tooltips.
    palette.mid: colors.separator
    palette.dark: colors.border
    palette.shadow: "#000000"
    palette.toolTipBase: colors.raised
    palette.toolTipText: colors.primary
}
