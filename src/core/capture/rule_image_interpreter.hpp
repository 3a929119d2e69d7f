#pragma once

// The image interpreter without the language model. In order, the first that
// applies: a receipt in the text; the caption, captured with the text as its
// detail; a web address from a barcode or the text, when little else is
// written; nothing, for a picture with almost no text (its labels say what
// it shows); a short text with a date phrase, captured as one line;
// otherwise a note titled after its first wordy line.
//
// Pure and total; a model-backed interpreter holds one and falls back to it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture/image_interpreting.hpp"
#include "support/calendar.hpp"

namespace pavisk {

class RuleImageInterpreter final : public ImageInterpreting {
 public:
  // Date phrases are read in the user's calendar.
  RuleImageInterpreter();
  explicit RuleImageInterpreter(Calendar calendar);

  ImageIntent interpret(const SeenImage& image, const std::optional<std::string>& caption,
                        Date now) override;

  // The first link the link detection finds in the text, when it is http or
  // https.
  static std::optional<Url> firstLink(std::string_view text);
  // The number of user-perceived characters that are letters.
  static std::size_t letters(std::string_view text);
  // The first line with more than 2 letters (else the first line, else
  // "Image text"), cut to 57 characters and "…" when longer than 60.
  static std::string title(const std::vector<std::string>& lines);
  // The pieces of the text between line feeds, empty ones dropped.
  static std::vector<std::string> lines(std::string_view text);
  // The detail of a capture from the picture's text: its first 600
  // characters; absent when the text is empty.
  static std::optional<std::string> detail(std::string_view text);
  // What the picture shows: the first three labels joined by ", "; absent
  // when there are none.
  static std::optional<std::string> labelSummary(const std::vector<std::string>& labels);

 private:
  Calendar calendar_;
};

}  // namespace pavisk
