#pragma once

#include <string_view>

namespace pavisk {

// What a tapback on one of the program's replies asks for.
enum class TapbackAction { undoCapture, undoMerge, important };

std::string_view caseName(TapbackAction action);

}  // namespace pavisk
