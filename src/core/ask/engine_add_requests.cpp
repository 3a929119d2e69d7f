// Additions asked for in words ("remind me to call mom", "add milk to my todo
// list"): classified, resolved and saved like a captured message, of the kind
// the request named, at once (no confirmation, no merge), and answered in the
// words of an addition.

#include "core/capture/capture_classifier.hpp"
#include "core/engine/engine.hpp"
#include "core/engine/reply_formatter.hpp"
#include "core/store/app_store.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// How many of the user's kind corrections guide the classification.
constexpr int kAddCorrectionsRead = 8;

// The text the classifier reads: the request's text behind the prefix that
// forces its kind, when it names one.
std::string classified(const CommandParser::AddRequest& request) {
  if (!request.kind)
    return request.text;
  if (const auto letter = prefix(*request.kind))
    return std::string(*letter) + " " + request.text;
  return "note: " + request.text;
}

// What the source list calls a saved entry of this kind.
std::string_view savedWord(ItemKind kind) {
  return kind == ItemKind::bookmark ? "link" : rawValue(kind);
}

}  // namespace

EngineReply Engine::create(const CommandParser::AddRequest& request) {
  const std::string message = classified(request);
  const Date now = clock_.now();
  const std::vector<Correction> corrections = store_.recentCorrections(kAddCorrectionsRead);
  const CaptureGuess guess = classifier_.classify(message, now, corrections);
  ResolvedCapture capture = ResolvedCapture::resolve(guess, now, calendar_);
  if (request.kind && capture.guess.kind != *request.kind)
    capture.guess.kind = *request.kind;

  EngineReply saved = save(capture, message, std::nullopt);
  const ItemKind kind = capture.kind();
  lookups_.addLookup(AskLookup{"Saved a new " + std::string(savedWord(kind)), std::nullopt});

  std::string reply;
  switch (kind) {
    case ItemKind::bookmark:
      reply = std::move(saved.text);
      break;
    case ItemKind::note:
      reply = "📝 Saved a note: " + (capture.title().empty() ? request.text : capture.title());
      break;
    case ItemKind::reminder:
    case ItemKind::todo:
    case ItemKind::task:
    case ItemKind::event: {
      const std::string heading = std::string(emoji(kind)) + " " + std::string(label(kind)) + ":";
      const std::string added =
          std::string(emoji(kind)) + " Added " + std::string(rawValue(kind)) + ":";
      reply = text::replacingAll(ReplyFormatter::describe(capture, now, calendar_), heading, added);
      if (capture.guess.detail && !capture.guess.detail->empty())
        reply += "\n" + *capture.guess.detail;
      break;
    }
  }
  return EngineReply{std::move(reply), std::move(saved.itemID), false, false};
}

}  // namespace pavisk
