/*
 * Fails every request for a question line by throwing std::logic_error.
 */
#include <stdexcept>

#include "core/engine/engine.hpp"

namespace pavisk {

std::string Engine::questionLine(std::string_view) {
  throw std::logic_error("questionLine is not built yet");
}

}  // namespace pavisk
