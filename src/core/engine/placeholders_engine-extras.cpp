// Stand-ins for engine members that other files have not built yet. Each is
// weak, so the real definition wins wherever both are linked; each is deleted
// once the real one is here.

#include <stdexcept>

#include "core/engine/engine.hpp"

namespace pavisk {

[[gnu::weak]] EngineReply Engine::removeMerge(const EngineRef&) {
  throw std::logic_error("removeMerge is not built yet");
}

[[gnu::weak]] EngineReply Engine::save(const ResolvedCapture&, const std::string&,
                                       const std::optional<std::string>&) {
  throw std::logic_error("save is not built yet");
}

[[gnu::weak]] void Engine::noteCompleted(const std::string&) {
  throw std::logic_error("noteCompleted is not built yet");
}

[[gnu::weak]] ResolvedDate Engine::keepTimeOfDay(const ResolvedDate&, const PavItem&) const {
  throw std::logic_error("keepTimeOfDay is not built yet");
}

}  // namespace pavisk
