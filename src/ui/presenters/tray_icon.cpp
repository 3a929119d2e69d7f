/*
 * Copies the label's texts across and picks the colour: red or orange in the shade for the panel,
 * else near-white on dark and near-black on light.
 */
#include "ui/presenters/tray_icon.hpp"

#include "ui/presenters/kind_style.hpp"

namespace pavisk::ui {

TrayIconFace trayIconFace(const TrayLabel& label, bool dark) {
  TrayIconFace face;
  face.symbol = label.symbol;
  face.count = label.label;
  face.toolTip = label.status;
  if (label.color) {
    face.tinted = true;
    face.color =
        std::string(colorHex(*label.color == LabelColor::red ? Tint::red : Tint::orange, dark));
  } else {
    face.color = dark ? "#f2f2f4" : "#1c1c1e";
  }
  return face;
}

}  // namespace pavisk::ui
