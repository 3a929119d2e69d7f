#pragma once

// The presenters' UTF-8 text as Qt's strings.

#include <QString>
#include <string_view>

namespace pavisk::ui {

inline QString q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace pavisk::ui
