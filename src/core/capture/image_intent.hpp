#pragma once

// What a picture the user texted to themself is for, as an image interpreter
// decides it; the engine acts on it.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/capture/receipt.hpp"
#include "support/url.hpp"

namespace pavisk {

struct ImageIntent {
  // Each line is captured as if the user had texted it; `detail` becomes the
  // capture's details.
  struct Capture {
    std::vector<std::string> lines;
    std::optional<std::string> detail;
    bool operator==(const Capture&) const = default;
  };
  // A web address to save.
  struct Link {
    Url url;
    bool operator==(const Link&) const = default;
  };
  // Information to keep as a note.
  struct Note {
    std::string title;
    std::string text;
    bool operator==(const Note&) const = default;
  };
  // Nothing to save; `text`, when present, says what the picture shows.
  struct Nothing {
    std::optional<std::string> text;
    bool operator==(const Nothing&) const = default;
  };

  // A receipt is kept as a note titled Receipt::title(), its body
  // Receipt::markdown() of the recognised text.
  std::variant<Receipt, Capture, Link, Note, Nothing> value;

  static ImageIntent receipt(Receipt r) { return {std::move(r)}; }
  static ImageIntent capture(std::vector<std::string> lines,
                             std::optional<std::string> detail = std::nullopt) {
    return {Capture{std::move(lines), std::move(detail)}};
  }
  static ImageIntent link(Url url) { return {Link{std::move(url)}}; }
  static ImageIntent note(std::string title, std::string text) {
    return {Note{std::move(title), std::move(text)}};
  }
  static ImageIntent nothing(std::optional<std::string> text = std::nullopt) {
    return {Nothing{std::move(text)}};
  }

  // The case's values, or null when the intent is another case:
  // `intent.as<ImageIntent::Note>()`.
  template <typename Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }
  template <typename Case>
  bool is() const {
    return std::holds_alternative<Case>(value);
  }

  bool operator==(const ImageIntent&) const = default;
};

}  // namespace pavisk
