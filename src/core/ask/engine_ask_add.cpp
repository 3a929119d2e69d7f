// Adding from a question: the model saves something new while it answers
// ("add dentist on Friday at 3"). The entry goes through the capture road as
// a message with the kind's capture prefix, exactly as if the user had sent
// it, so it is classified, dated, saved and undone like any capture.

#include <optional>
#include <string>

#include "core/engine/engine.hpp"
#include "model/item_kind.hpp"
#include "support/text.hpp"

namespace pavisk {

std::string Engine::toolAdd(const std::string& kind, const std::string& text) {
  return EntryLookups::lookupText([&]() -> std::string {
    const std::string entry = text::trimWhitespaceAndNewlines(text);
    if (entry.empty())
      return "Nothing to add.";
    std::string name = text::lowercased(kind);
    std::erase(name, '-');
    // Any name that is no kind (a "link", say) saves a note.
    const ItemKind chosen = itemKindFromRawValue(name).value_or(ItemKind::note);
    const std::optional<std::string_view> letter = prefix(chosen);
    const std::string message =
        (letter ? std::string(*letter) : std::string("note:")) + " " + entry;

    const EngineReply reply = capture(message, std::nullopt, std::nullopt);
    lookups_.addLookup(AskLookup{"Saved a new " + std::string(rawValue(chosen)), std::nullopt});
    return reply.text.empty() ? std::string("Saved.") : reply.text;
  });
}

}  // namespace pavisk
