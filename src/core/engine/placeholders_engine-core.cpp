// Stand-ins for engine members that are not built yet. Each is weak, so the
// real definition wins wherever both are linked; each is deleted once the real
// one is here.

#include <stdexcept>

#include "core/engine/engine.hpp"

namespace pavisk {

[[gnu::weak]] EngineReply Engine::run(const Command&, const std::optional<std::string>&) {
  throw std::logic_error("run is not built yet");
}

}  // namespace pavisk
