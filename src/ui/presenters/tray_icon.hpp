#pragma once

// What the tray icon shows: the menu-bar label of the model (its count, its
// symbol and its colour) drawn into one icon, and the status report as the
// icon's tooltip.

#include <optional>
#include <string>

#include "app/app_model.hpp"

namespace pavisk::ui {

struct TrayIconFace {
  std::string symbol;  // a symbol of the resources
  std::string color;   // "#rrggbb"
  // The label's own colour (kept on any panel), or the plain colour of the
  // panel's text when the label has none.
  bool tinted = false;
  std::string count;  // drawn with the symbol; empty: the symbol alone
  std::string toolTip;
  bool operator==(const TrayIconFace&) const = default;
};

// What the model says for the label and the tooltip.
struct TrayLabel {
  std::string label;  // the count, or empty
  std::string symbol;
  std::optional<LabelColor> color;
  std::string status;  // the status report
  bool operator==(const TrayLabel&) const = default;
};

// `dark`: the panel is dark, so the plain colour is light.
TrayIconFace trayIconFace(const TrayLabel& label, bool dark);

}  // namespace pavisk::ui
