#include "core/engine/tapback_action.hpp"

namespace pavisk {

std::string_view caseName(TapbackAction action) {
  switch (action) {
    case TapbackAction::undoCapture:
      return "undoCapture";
    case TapbackAction::undoMerge:
      return "undoMerge";
    case TapbackAction::important:
      return "important";
  }
  return "undoCapture";
}

}  // namespace pavisk
