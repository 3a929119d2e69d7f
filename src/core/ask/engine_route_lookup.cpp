// The route look-up: runs the deterministic look-up a routed question names.

#include <exception>
#include <stdexcept>
#include <string>

#include "core/ask/question_router.hpp"
#include "core/engine/engine.hpp"

namespace pavisk {

std::string Engine::lookup(const AskRoute& route) {
  try {
    throw std::logic_error("lookup of " + route.target + " is not built yet");
  } catch (const std::exception& error) {
    return std::string("Error: ") + error.what();
  }
}

}  // namespace pavisk
