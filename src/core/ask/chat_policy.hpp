#pragma once

// The fixed rules that keep the assistant chat honest and on its task,
// without the model: canned replies for requests it cannot serve and for
// questions about who it is, a filter for sentences in which a model names
// its maker, and the test for messages that only make sense after the
// earlier conversation. Pure; callable from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace pavisk {

// The text lower-cased, with every ’ (U+2019) read as ' (U+0027): the form
// the question tests run on.
std::string loweredPlainQuotes(std::string_view text);

class ChatPolicy {
 public:
  ChatPolicy() = delete;

  // Finds a sentence naming the model's maker; matched against lower-cased text.
  static constexpr std::string_view providerIdentity =
      "apple intelligence|\\b(developed|created|made|built|trained|powered|provided) by "
      "apple\\b|\\b(as|i am|i'm) (an? )?apple\\b";

  // The canned reply to the message, or absent when none applies.
  static std::optional<std::string> reply(std::string_view text);
  // The text without the sentences that name the model's maker, trimmed; a
  // text that names no maker comes back unchanged.
  static std::string removingProviderIdentity(std::string_view text);
  // Whether the message only makes sense with the conversation before it
  // ("make it shorter", "try again", "what about this").
  static bool needsContext(std::string_view text);
};

}  // namespace pavisk
