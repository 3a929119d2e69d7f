// Stand-ins for engine members that are not built yet. Each is weak, so the
// real definition wins wherever both are linked; each is deleted once the real
// one is here.

#include <stdexcept>

#include "core/engine/engine.hpp"

namespace pavisk {

[[gnu::weak]] EngineReply Engine::run(const Command&, const std::optional<std::string>&) {
  throw std::logic_error("run is not built yet");
}

[[gnu::weak]] EngineReply Engine::capture(const std::string&, const std::optional<std::string>&,
                                          const std::optional<std::string>&) {
  throw std::logic_error("capture is not built yet");
}

[[gnu::weak]] std::optional<EngineReply> Engine::answerPending(const EnginePending&,
                                                               const std::string&) {
  throw std::logic_error("answerPending is not built yet");
}

[[gnu::weak]] EngineReply Engine::saveChecked(const ResolvedCapture&, const std::string&,
                                              const std::optional<std::string>&) {
  throw std::logic_error("saveChecked is not built yet");
}

[[gnu::weak]] EngineReply Engine::unmerge(const EngineUnmerge&) {
  throw std::logic_error("unmerge is not built yet");
}

}  // namespace pavisk
