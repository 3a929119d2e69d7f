#pragma once

// The colours of the popover's faces and of the Settings window, light or
// dark: what the views draw with, and what their controls (buttons, fields,
// menus, tooltips, scroll bars) take from the face they are on.

#include <string_view>

namespace pavisk::ui {

// Each colour "#rrggbb".
struct FacePalette {
  std::string_view window;     // the face's background
  std::string_view primary;    // text, most to least prominent
  std::string_view secondary;
  std::string_view tertiary;   // hints and placeholders
  std::string_view fill;       // faint fills and lines are this at a low opacity
  std::string_view raised;     // what stands on the face: pills, fields, buttons, menus
  std::string_view separator;  // lines between a menu's entries, scroll bars
  std::string_view border;     // the outline of menus and tooltips
  std::string_view accent;     // marks, icons and switches of the chosen state
  std::string_view selection;  // behind text: a menu's entry under the pointer, a default button
  std::string_view onSelection;  // the text drawn on `selection`
  std::string_view field;      // the composer's field and the cut-outs of its buttons
  std::string_view success;    // "All done"
  // The selected tab chip and its outline, "#aarrggbb": see-through in the
  // dark appearance.
  std::string_view pill;
  std::string_view pillBorder;
};

FacePalette facePalette(bool dark);

// The contrast of two "#rrggbb" colours as the accessibility guidelines
// measure it: from 1 (the same luminance) to 21 (black on white). A colour
// that cannot be read counts as black.
double contrastRatio(std::string_view a, std::string_view b);

// Whether the desktop's appearance is dark, from the colour of its windows'
// background (each channel 0 to 255): dark when its lightness is below the
// middle.
bool appearanceIsDark(int red, int green, int blue);

}  // namespace pavisk::ui
