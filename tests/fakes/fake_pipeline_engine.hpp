#pragma once

// An engine for the message pipeline's tests: it records every call and
// answers with what the test scripts (by default "ok: " and the text). A
// paged answer longer than a page is cut as the engine cuts it: the first
// page with "\n(more)" goes back, the other pages are kept for takePages().

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/reply_formatter.hpp"
#include "core/messages/pipeline_engine.hpp"

namespace pavisk::testing {

class FakePipelineEngine final : public PipelineEngine {
 public:
  struct Call {
    std::string kind;  // "handle", "tapback" or "captureImages"
    std::string text;  // the text, the tapback's target or the caption
    std::optional<std::string> sourceGUID;
    std::optional<std::string> replyToItemID;
    std::optional<TapbackAction> action;
    std::vector<SeenImage> images;
    std::optional<std::int64_t> change;  // a tapback's: the change its reply confirms
    bool operator==(const Call&) const = default;

    static Call handle(std::string text, std::optional<std::string> sourceGUID,
                       std::optional<std::string> replyToItemID) {
      Call call;
      call.kind = "handle";
      call.text = std::move(text);
      call.sourceGUID = std::move(sourceGUID);
      call.replyToItemID = std::move(replyToItemID);
      return call;
    }
    static Call tapback(TapbackAction action, std::string target,
                        std::optional<std::int64_t> change = std::nullopt) {
      Call call;
      call.kind = "tapback";
      call.text = std::move(target);
      call.action = action;
      call.change = change;
      return call;
    }
    static Call captureImages(std::vector<SeenImage> images, std::string caption,
                              std::optional<std::string> sourceGUID) {
      Call call;
      call.kind = "captureImages";
      call.text = std::move(caption);
      call.sourceGUID = std::move(sourceGUID);
      call.images = std::move(images);
      return call;
    }
  };
  using Script = std::function<EngineReply(const Call&)>;

  EngineReply handle(const std::string& text, const std::optional<std::string>& sourceGUID,
                     const std::optional<std::string>& replyToItemID, bool paged) override {
    return answer(Call::handle(text, sourceGUID, replyToItemID), paged);
  }
  Engine::TakenPages takePages(std::size_t count) override {
    std::lock_guard lock(mutex_);
    Engine::TakenPages taken;
    while (taken.pages.size() < count && !pages_.empty()) {
      taken.pages.push_back(pages_.front());
      pages_.erase(pages_.begin());
    }
    taken.more = !pages_.empty();
    return taken;
  }
  EngineReply tapback(TapbackAction action, const std::string& target,
                      std::optional<std::int64_t> change) override {
    return answer(Call::tapback(action, target, change), false);
  }
  EngineReply captureImages(const std::vector<SeenImage>& images,
                            const std::optional<std::string>& caption,
                            const std::optional<std::string>& sourceGUID) override {
    return answer(Call::captureImages(images, caption.value_or(""), sourceGUID), true);
  }
  // A fake has no notices to give; it tells whether they are held.
  void holdNotices() override {
    std::lock_guard lock(mutex_);
    noticesHeld_ = true;
  }
  void releaseNotices() override {
    std::lock_guard lock(mutex_);
    noticesHeld_ = false;
  }
  bool noticesHeld() const {
    std::lock_guard lock(mutex_);
    return noticesHeld_;
  }

  // An answer with these fields.
  static EngineReply replying(std::string text, std::optional<std::string> itemID = std::nullopt,
                              bool isCapture = false, bool merged = false) {
    EngineReply reply;
    reply.text = std::move(text);
    reply.itemID = std::move(itemID);
    reply.isCapture = isCapture;
    reply.merged = merged;
    return reply;
  }

  void script(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> keptPages() const {
    std::lock_guard lock(mutex_);
    return pages_;
  }

 private:
  EngineReply answer(const Call& call, bool paged) {
    Script script;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
      script = script_;
    }
    EngineReply reply = script ? script(call) : replying("ok: " + call.text);
    if (paged) {
      auto cut = ReplyFormatter::paged(reply.text);
      reply.text = std::move(cut.now);
      std::lock_guard lock(mutex_);
      pages_ = std::move(cut.kept);
    }
    return reply;
  }

  mutable std::mutex mutex_;
  Script script_;
  std::vector<Call> calls_;
  std::vector<std::string> pages_;
  bool noticesHeld_ = false;
};

}  // namespace pavisk::testing
