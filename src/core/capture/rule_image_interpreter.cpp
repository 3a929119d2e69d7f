/*
 * Picks one intent for a picture by trying readings in a fixed order and returning at the first
 * that fits, so moving a step changes the result for pictures that fit several. Receipt
 * recognition and date phrases are delegated to ReceiptParser and RuleParser, and the static
 * helpers here measure and shorten the text. The calendar is the only state kept between calls.
 */
#include "core/capture/rule_image_interpreter.hpp"

#include "core/capture/receipt_parser.hpp"
#include "core/capture/rule_parser.hpp"
#include "core/detect/link_detector.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// Text in the detail of a capture is cut to this many characters.
constexpr std::size_t kDetailLength = 600;

const Regex& webAddress() {
  static const Regex re(R"((https?://|www\.)\S+)", Regex::kCaseInsensitive);
  return re;
}

}  // namespace

RuleImageInterpreter::RuleImageInterpreter() : calendar_(Calendar::current()) {}

RuleImageInterpreter::RuleImageInterpreter(Calendar calendar) : calendar_(std::move(calendar)) {}

ImageIntent RuleImageInterpreter::interpret(const SeenImage& image,
                                            const std::optional<std::string>& caption, Date now) {
  const std::string text = text::trimWhitespaceAndNewlines(image.text);
  std::optional<std::string> cap;
  if (caption) {
    // A caption of white space alone counts as no caption, so the picture's own text still
    // decides.
    if (std::string trimmed = text::trimWhitespaceAndNewlines(*caption); !trimmed.empty())
      cap = std::move(trimmed);
  }

  if (auto receipt = ReceiptParser::parse(text))
    return ImageIntent::receipt(std::move(*receipt));
  if (cap)
    return ImageIntent::capture({*cap}, detail(text));

  std::optional<Url> link;
  // A link that came with the image takes precedence over one found in the text, which is then not
  // searched.
  if (!image.links.empty())
    link = image.links.front();
  else
    link = firstLink(text);
  // A link among a long text is set aside: the text is what matters.
  if (link && letters(webAddress().replaceAll(text, "")) < 60)
    return ImageIntent::link(*link);

  if (letters(text) < 12)
    return ImageIntent::nothing(labelSummary(image.labels));

  // Joining with spaces lets a date phrase broken across lines be read as one. Only the capture
  // uses the joined form; a note keeps the text with its line breaks.
  const auto textLines = lines(text);
  std::string joined;
  for (const auto& line : textLines) {
    if (!joined.empty())
      joined += ' ';
    joined += line;
  }
  if (textLines.size() < 5 && RuleParser::parse(joined, now, calendar_).whenPhrase)
    return ImageIntent::capture({joined});
  return ImageIntent::note(title(textLines), text);
}

// Only the first detected link is examined: if it has another scheme or does not parse, no later
// one is tried.
std::optional<Url> RuleImageInterpreter::firstLink(std::string_view text) {
  const auto detected = detectFirstLink(text);
  if (!detected)
    return std::nullopt;
  auto url = Url::parse(detected->url);
  if (!url || (url->scheme() != "http" && url->scheme() != "https"))
    return std::nullopt;
  return url;
}

// Judging a cluster by its first code point counts a letter with combining accents once.
std::size_t RuleImageInterpreter::letters(std::string_view text) {
  std::size_t n = 0;
  for (const auto& g : text::graphemes(text)) {
    const auto points = text::codePoints(g);
    if (!points.empty() && text::isLetter(points.front()))
      ++n;
  }
  return n;
}

std::string RuleImageInterpreter::title(const std::vector<std::string>& lines) {
  if (lines.empty())
    return "Image text";
  std::string chosen = lines.front();
  for (const auto& line : lines) {
    if (letters(line) > 2) {
      chosen = line;
      break;
    }
  }
  // Exactly 60 characters stay whole, while 61 become 57 plus the ellipsis, 58 in all.
  if (text::graphemeCount(chosen) <= 60)
    return chosen;
  return text::graphemePrefix(chosen, 57) + "…";
}

std::optional<std::string> RuleImageInterpreter::detail(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  return text::graphemePrefix(text, kDetailLength);
}

std::optional<std::string> RuleImageInterpreter::labelSummary(
    const std::vector<std::string>& labels) {
  if (labels.empty())
    return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < labels.size() && i < 3; ++i) {
    if (i > 0)
      out += ", ";
    out += labels[i];
  }
  return out;
}

// Pieces are not trimmed, so a line of spaces is kept and counts toward the five-line limit in
// interpret.
std::vector<std::string> RuleImageInterpreter::lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t lf = text.find('\n', from);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    if (end > from)
      out.emplace_back(text.substr(from, end - from));
    if (lf == std::string_view::npos)
      break;
    from = lf + 1;
  }
  return out;
}

}  // namespace pavisk
