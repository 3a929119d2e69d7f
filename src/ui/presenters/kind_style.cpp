/*
 * Maps each kind of entry to a symbol name and a Tint, and each Tint to a hex text for the light
 * or dark appearance. A caller gets a kind's colour in two steps, tint() and then colorHex(), so
 * it can also choose a Tint by a rule of its own, as a late item's row does with red.
 */
#include "ui/presenters/kind_style.hpp"

namespace pavisk::ui {

std::string_view symbol(ItemKind kind) {
  switch (kind) {
    case ItemKind::reminder:
      return "bell.fill";
    case ItemKind::todo:
      return "checklist";
    case ItemKind::task:
      return "folder.fill";
    case ItemKind::event:
      return "calendar";
    case ItemKind::bookmark:
      return "bookmark.fill";
    case ItemKind::note:
      return "note.text";
  }
  // Reached only by a value that is no enumerator; without a default label, compilers can warn
  // about a kind left out above.
  return "";
}

Tint tint(ItemKind kind) {
  switch (kind) {
    case ItemKind::reminder:
      return Tint::orange;
    case ItemKind::todo:
      return Tint::blue;
    case ItemKind::task:
      return Tint::purple;
    case ItemKind::event:
      return Tint::red;
    case ItemKind::bookmark:
      return Tint::green;
    case ItemKind::note:
      return Tint::yellow;
  }
  return Tint::accent;
}

std::string_view colorHex(Tint tint, bool dark) {
  switch (tint) {
    case Tint::accent:
      return dark ? "#0a84ff" : "#0a85ff";
    case Tint::red:
      return dark ? "#ff453a" : "#ff3b30";
    case Tint::orange:
      return dark ? "#ff9f0a" : "#ff9500";
    case Tint::yellow:
      return dark ? "#ffd60a" : "#ffcc00";
    case Tint::green:
      return dark ? "#30d158" : "#34c759";
    case Tint::blue:
      return dark ? "#0a84ff" : "#007aff";
    case Tint::purple:
      return dark ? "#bf5af2" : "#af52de";
  }
  return "#000000";
}

}  // namespace pavisk::ui
