#pragma once

// The failures of the item store, and the system's general user-facing
// refusal. what() is the sentence the user reads.

#include <stdexcept>
#include <string>
#include <utility>

namespace pavisk {

class ItemStoreError : public std::runtime_error {
 public:
  enum class Code { accessDenied, unsupported, notFound, noReminderAccount };

  // "No access to <what>. Let yourself read and write the calendar folder
  // (chmod -R u+rwX on it), then try again."
  // `what` names the protected data: "Reminders" or "Calendars".
  static ItemStoreError accessDenied(const std::string& what) {
    return ItemStoreError(Code::accessDenied, what,
                          "No access to " + what +
                              ". Let yourself read and write the calendar folder (chmod -R u+rwX "
                              "on it), then try again.");
  }
  // The same where the calendars' place is not there, so that no change of
  // permissions can help: "No access to <what>: <why>. Put the folder
  // back, then try again.", `why` naming the folder ("the calendar folder
  // /home/u/cals does not exist").
  static ItemStoreError placeMissing(const std::string& what, const std::string& why) {
    return ItemStoreError(Code::accessDenied, what,
                          "No access to " + what + ": " + why +
                              ". Put the folder back, then try again.");
  }
  // `sentence` is the whole text the user reads.
  static ItemStoreError unsupported(const std::string& sentence) {
    return ItemStoreError(Code::unsupported, sentence, sentence);
  }
  static ItemStoreError notFound() {
    return ItemStoreError(Code::notFound, "", "That item no longer exists.");
  }
  static ItemStoreError noReminderAccount() {
    return ItemStoreError(Code::noReminderAccount, "",
                          "There's no Reminders account to save into. Add a list folder to the "
                          "calendar folder, then try again.");
  }

  Code code() const { return code_; }
  // The name of the protected data (accessDenied) or the sentence
  // (unsupported); empty for the other cases.
  const std::string& payload() const { return payload_; }

  bool operator==(const ItemStoreError& other) const {
    return code_ == other.code_ && payload_ == other.payload_;
  }

 private:
  ItemStoreError(Code code, std::string payload, const std::string& description)
      : std::runtime_error(description), code_(code), payload_(std::move(payload)) {}

  Code code_;
  std::string payload_;
};

}  // namespace pavisk
