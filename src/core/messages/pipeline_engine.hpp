#pragma once

// What the message pipeline asks of the phone channel's engine: handling a
// text, taking further reply pages, acting on a tapback and capturing
// pictures. EngineLink forwards each call to a real Engine on the engine's
// own queue (the engine is an actor) and waits for the answer; tests script
// the answers with a fake.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "core/engine/tapback_action.hpp"
#include "core/store/database.hpp"
#include "ports/seen_image.hpp"

namespace pavisk {

class PipelineEngine {
 public:
  virtual ~PipelineEngine() = default;
  // The engine's answer to one text; never throws.
  virtual EngineReply handle(const std::string& text, const std::optional<std::string>& sourceGUID,
                             const std::optional<std::string>& replyToItemID, bool paged) = 0;
  // Removes and returns up to `count` of the pages the engine keeps; `more`
  // tells whether pages are still kept afterwards.
  virtual Engine::TakenPages takePages(std::size_t count) = 0;
  // What a tapback on the entry `target` (reference text) asks for, on a
  // reply that confirms `change` when given; never throws.
  virtual EngineReply tapback(TapbackAction action, const std::string& target,
                              std::optional<std::int64_t> change) = 0;
  // The pictures of one message with its caption; never throws.
  virtual EngineReply captureImages(const std::vector<SeenImage>& images,
                                    const std::optional<std::string>& caption,
                                    const std::optional<std::string>& sourceGUID) = 0;
  // The engine's notices to the application (Engine::holdNotices()) wait
  // from the first call until the second; the pipeline holds them while it
  // answers a batch. Never throw.
  virtual void holdNotices() = 0;
  virtual void releaseNotices() = 0;
};

// A real engine behind the interface. Every call runs as an entry of the
// engine's queue (on the caller's thread when the engine is idle,
// SerialQueue::call()) and blocks its caller until it is done; an exception
// that escapes the engine (it should not) becomes the reply "⚠️ " and its
// description.
//
// Given the app database, the engine's commits during a call skip their own
// sync of the log (Database::DeferredSyncs): the pipeline records every
// call's outcome right after in one synced commit on the same database
// (the record of the message with its reply pages), which makes them durable
// together, and it sends nothing before that. A crash in between keeps a
// prefix of those commits, as a crash between them did before.
class EngineLink final : public PipelineEngine {
 public:
  // `engine` and `database` must outlive the link.
  explicit EngineLink(Engine& engine, Database* database = nullptr)
      : engine_(engine), database_(database) {}

  EngineReply handle(const std::string& text, const std::optional<std::string>& sourceGUID,
                     const std::optional<std::string>& replyToItemID, bool paged) override;
  Engine::TakenPages takePages(std::size_t count) override;
  EngineReply tapback(TapbackAction action, const std::string& target,
                      std::optional<std::int64_t> change) override;
  EngineReply captureImages(const std::vector<SeenImage>& images,
                            const std::optional<std::string>& caption,
                            const std::optional<std::string>& sourceGUID) override;
  void holdNotices() override;
  void releaseNotices() override;

 private:
  template <class F>
  auto onEngine(F work);

  Engine& engine_;
  Database* database_;
};

}  // namespace pavisk
