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

class ChatPolicy {
 public:
  ChatPolicy() = delete;

  // Finds a sentence naming the model's maker; matched against lower-cased text.
  static constexpr std::string_view providerIdentity =
      "apple intelligence|\\b(developed|created|made|built|trained|powered|provided) by "
      "apple\\b|\\b(as|i am|i'm) (an? )?apple\\b";

  // The reply when no answer can be had from the model.
  static constexpr std::string_view cannotGenerate =
      "Quenbo AI can't generate a reply right now. You can still search and manage your saved "
      "entries.";
  // The same, where no language model is installed.
  static constexpr std::string_view noModelInstalled =
      "No language model is installed here, so Quenbo AI can't answer that. You can still search "
      "and manage your saved entries.";
  // The canned reply to the message, or absent when none applies.
  static std::optional<std::string> reply(std::string_view text);
  // The text without the sentences that name the model's maker, trimmed; a
  // text that names no maker comes back unchanged.
  static std::string removingProviderIdentity(std::string_view text);
  // Finds a reply that states a private detail of the user's, or claims to
  // have checked, opened or read something of theirs, or to have blocked,
  // reported, sent, deleted, saved or scheduled something.
  static constexpr std::string_view falseClaim =
      "\\byour (phone (number|no)|address|password|passcode|account number) is\\b|\\bi (have "
      "|just |already )?(checked|accessed|opened|read|searched) your\\b|\\bi('ve| have)? "
      "(blocked|reported|sent|deleted|saved|scheduled)\\b";
  // Whether a cleaned model reply makes such a claim (case and curly
  // apostrophes do not matter); such a reply is never shown.
  static bool claimsFalsely(std::string_view reply);
  // Whether the message only makes sense with the conversation before it
  // ("make it shorter", "try again", "what about this").
  static bool needsContext(std::string_view text);
};

}  // namespace pavisk
