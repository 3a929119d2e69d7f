// Image captures: the pictures of one message are interpreted one after the
// other and each is acted on (a receipt becomes a note, a list one capture
// per line, a link a typed link, a picture worth keeping as text a note);
// the replies for all pictures are joined into one reply. Everything saved
// goes through the capture road's save step, so it gets the same undo row,
// usage event and change notice as a typed capture.

#include <algorithm>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "core/ask/question_grammar.hpp"
#include "core/capture/capture_classifier.hpp"
#include "core/capture/image_interpreting.hpp"
#include "core/capture/model_output.hpp"
#include "core/commands/command_parser.hpp"
#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "support/core_log.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// How many of the user's kind corrections guide the classification of a line.
constexpr int kImageCorrectionsRead = 8;

// The source identifier of part `index` of the message or picture `base`:
// the base itself for the first part, else the base, the separator and the
// index.
std::optional<std::string> partSource(const std::optional<std::string>& base, std::size_t index,
                                      std::string_view separator) {
  if (!base || index == 0)
    return base;
  return *base + std::string(separator) + std::to_string(index);
}

// Whether every word of `detail` also occurs in `listDetail`.
bool saysNothingMore(std::string_view detail, std::string_view listDetail) {
  const std::vector<std::string> own = model_output::tokens(detail);
  const std::vector<std::string> list = model_output::tokens(listDetail);
  const std::set<std::string> listWords(list.begin(), list.end());
  return std::all_of(own.begin(), own.end(),
                     [&](const std::string& word) { return listWords.count(word) > 0; });
}

}  // namespace

EngineReply Engine::captureImages(const std::vector<SeenImage>& images,
                                  const std::optional<std::string>& caption,
                                  const std::optional<std::string>& sourceGUID) {
  std::optional<std::string> trimmed;
  if (caption) {
    std::string t = text::trimWhitespaceAndNewlines(*caption);
    if (!t.empty())
      trimmed = std::move(t);
  }
  // A caption that is a command, a question or a message to the assistant
  // makes the message a text message: the pictures are not read.
  if (trimmed && (CommandParser::chatMessage(*trimmed) || CommandParser::question(*trimmed) ||
                  CommandParser::parse(*trimmed)))
    return handle(*trimmed, sourceGUID, std::nullopt, true);

  report(UsageEvent("Image Captured", {{"count", std::to_string(images.size())}}));

  EngineReply reply;
  std::string text;
  for (std::size_t k = 0; k < images.size(); ++k) {
    std::string line;
    try {
      const Date now = clock_.now();
      const ImageIntent intent = images_.interpret(images[k], k == 0 ? trimmed : std::nullopt, now);
      const EngineReply acted = act(intent, images[k], partSource(sourceGUID, k, "#"));
      line = acted.text;
      if (acted.itemID) {
        reply.itemID = acted.itemID;
        reply.change = acted.change;
      }
      reply.isCapture = reply.isCapture || acted.isCapture;
    } catch (const std::exception& e) {
      line = "\u26A0\uFE0F " + describeError(e);
    }
    if (k > 0)
      text += "\n\n";
    text += line;
  }
  reply.text = std::move(text);
  return paginate(std::move(reply));
}

EngineReply Engine::act(const ImageIntent& intent, const SeenImage& image,
                        const std::optional<std::string>& sourceGUID) {
  if (const auto* receipt = intent.as<Receipt>()) {
    EngineReply reply = saveNote(receipt->title(), receipt->markdown(image.text), sourceGUID);
    reply.text = "\U0001F9FE Receipt from " + receipt->merchant.value_or("an unknown shop");
    if (receipt->total)
      reply.text += ": " + *receipt->total;
    if (receipt->date)
      reply.text += " on " + *receipt->date;
    reply.text += ". Saved to notes.";
    return reply;
  }
  if (const auto* list = intent.as<ImageIntent::Capture>()) {
    std::vector<EngineReply> kept;
    for (std::size_t i = 0; i < list->lines.size(); ++i) {
      if (auto reply = captureLine(list->lines[i], list->detail, partSource(sourceGUID, i, "/")))
        kept.push_back(std::move(*reply));
    }
    if (kept.empty())
      return textReply("\U0001F5BC Nothing to save in that image.");
    EngineReply reply{"\U0001F5BC ", kept.back().itemID, true, false, kept.back().change};
    if (list->lines.size() >= 2)
      reply.text += std::to_string(list->lines.size()) + " items from the list:\n";
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i > 0)
        reply.text += "\n";
      reply.text += kept[i].text;
    }
    return reply;
  }
  if (const auto* link = intent.as<ImageIntent::Link>()) {
    EngineReply reply = capture(link->url.absoluteString(), sourceGUID, std::nullopt);
    reply.text = "\U0001F5BC " + reply.text;
    return reply;
  }
  if (const auto* note = intent.as<ImageIntent::Note>()) {
    EngineReply reply = saveNote(note->title, note->text, sourceGUID);
    reply.text = "\U0001F5BC \U0001F4DD Noted: " + note->title + ". Reply t to make it a todo.";
    return reply;
  }
  const auto* nothing = intent.as<ImageIntent::Nothing>();
  std::string text = "\U0001F5BC Nothing to save in that image";
  if (nothing && nothing->text)
    text += " (looks like " + *nothing->text + ")";
  return textReply(text + ".");
}

EngineReply Engine::saveNote(const std::string& title, const std::string& text,
                             const std::optional<std::string>& sourceGUID) {
  ResolvedCapture note;
  note.guess.kind = ItemKind::note;
  note.guess.title = title;
  note.guess.priority = Priority::none;
  note.guess.confidence = 1.0;
  note.guess.source = CaptureGuess::Source::model;
  note.guess.detail = text;
  return save(note, text, sourceGUID);
}

std::optional<EngineReply> Engine::captureLine(const std::string& line,
                                               const std::optional<std::string>& detail,
                                               const std::optional<std::string>& sourceGUID) {
  const Date now = clock_.now();
  const std::vector<Correction> corrections = store_.recentCorrections(kImageCorrectionsRead);
  const CaptureGuess guess = classifier_.classify(line, now, corrections);
  ResolvedCapture resolved = ResolvedCapture::resolve(guess, now, calendar_);
  if (text::trimSpacesAndTabs(resolved.title()).empty() && resolved.kind() != ItemKind::bookmark)
    return std::nullopt;
  if (detail) {
    std::optional<std::string> own = resolved.guess.detail;
    if (own && saysNothingMore(*own, *detail))
      own.reset();
    resolved.guess.detail = own ? *own + "\n\n" + *detail : *detail;
  }
  return save(resolved, line, sourceGUID);
}

}  // namespace pavisk
