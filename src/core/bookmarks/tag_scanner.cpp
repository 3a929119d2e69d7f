#include "core/bookmarks/tag_scanner.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

#include "support/text.hpp"

namespace pavisk {

namespace {

// The code point at byte `i` and the offset after it; an invalid sequence
// reads as U+FFFD.
UChar32 decodeAt(std::string_view text, std::size_t i, std::size_t& next) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  auto at = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(p, at, n, c);
  next = static_cast<std::size_t>(at);
  return c < 0 ? 0xFFFD : c;
}

// ICU's \b right after a word character: the next character is not a word
// character, and not a combining or format character (which ICU skips).
bool boundaryAfterWord(std::string_view text, std::size_t at) {
  if (at >= text.size())
    return true;
  std::size_t next = 0;
  const UChar32 c = decodeAt(text, at, next);
  if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || u_charType(c) == U_FORMAT_CHAR)
    return false;
  return !text::isRegexWordCharacter(c);
}

// Whether the literal matches at byte `at` the way a case-insensitive ICU
// pattern matches it; sets `end` to the byte after the match. Characters are
// compared by their case folding, so the Kelvin sign matches "k" as it does
// in ICU.
bool matchesAt(std::string_view text, std::size_t at, std::string_view literal, std::size_t& end) {
  std::size_t i = at;
  for (const char want : literal) {
    if (i >= text.size())
      return false;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      const auto folded = byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
      if (folded != static_cast<unsigned char>(want))
        return false;
      ++i;
      continue;
    }
    std::size_t next = 0;
    const UChar32 c = decodeAt(text, i, next);
    if (u_foldCase(c, U_FOLD_CASE_DEFAULT) != static_cast<UChar32>(want))
      return false;
    i = next;
  }
  end = i;
  return true;
}

std::size_t findByte(std::string_view text, char byte, std::size_t from) {
  if (from >= text.size())
    return std::string_view::npos;
  const void* hit = std::memchr(text.data() + from, byte, text.size() - from);
  return hit == nullptr ? std::string_view::npos
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// Finds a byte from positions that only grow; once a search has failed, no
// later one can succeed, and the answer comes at once.
class ByteFinder {
 public:
  ByteFinder(std::string_view text, char byte) : text_(text), byte_(byte) {}
  std::size_t from(std::size_t at) {
    if (at >= noneFrom_)
      return std::string_view::npos;
    const std::size_t hit = findByte(text_, byte_, at);
    if (hit == std::string_view::npos)
      noneFrom_ = at;
    return hit;
  }

 private:
  std::string_view text_;
  char byte_;
  std::size_t noneFrom_ = std::string_view::npos;
};

}  // namespace

std::optional<std::size_t> TagScanner::find(std::string_view text, std::string_view literal,
                                            std::size_t from) {
  if (literal.empty())
    return from <= text.size() ? std::optional<std::size_t>(from) : std::nullopt;
  const auto first = static_cast<unsigned char>(literal.front());
  // Only letters have other-case forms; any other first character is found by
  // its byte.
  const bool plainFirst = !((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'));
  std::size_t end = 0;
  for (std::size_t i = from; i < text.size();) {
    if (plainFirst) {
      i = findByte(text, literal.front(), i);
      if (i == std::string_view::npos)
        return std::nullopt;
    }
    if (matchesAt(text, i, literal, end))
      return i;
    ++i;
  }
  return std::nullopt;
}

std::vector<std::string_view> TagScanner::tags(std::string_view text, std::string_view name) {
  std::vector<std::string_view> out;
  const std::string opening = "<" + std::string(name);
  ByteFinder closing(text, '>');
  std::size_t from = 0;
  while (from < text.size()) {
    const auto start = find(text, opening, from);
    if (!start)
      break;
    std::size_t end = 0;
    matchesAt(text, *start, opening, end);
    if (!boundaryAfterWord(text, end)) {
      from = *start + 1;
      continue;
    }
    // "[^>]*>" ends at the first ">"; without one no later tag can end either.
    const std::size_t gt = closing.from(end);
    if (gt == std::string_view::npos)
      break;
    out.push_back(text.substr(*start, gt + 1 - *start));
    from = gt + 1;
  }
  return out;
}

std::optional<std::string_view> TagScanner::firstTitleElement(std::string_view text) {
  // When the first "<title" finds no ">" or no "</title>" after it, no later
  // one can: both searches would start further on.
  const auto start = find(text, "<title");
  if (!start)
    return std::nullopt;
  std::size_t end = 0;
  matchesAt(text, *start, "<title", end);
  const std::size_t gt = findByte(text, '>', end);
  if (gt == std::string_view::npos)
    return std::nullopt;
  const auto close = find(text, "</title>", gt + 1);
  if (!close)
    return std::nullopt;
  std::size_t closeEnd = 0;
  matchesAt(text, *close, "</title>", closeEnd);
  return text.substr(*start, closeEnd - *start);
}

std::string TagScanner::removingMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ByteFinder closing(text, '>');
  std::size_t i = 0;
  while (i < text.size()) {
    // "<[^>]+>": a "<", at least one character that is not ">", then the
    // first ">".
    if (text[i] == '<' && i + 1 < text.size() && text[i + 1] != '>') {
      const std::size_t gt = closing.from(i + 2);
      if (gt != std::string_view::npos) {
        i = gt + 1;
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

std::vector<TagScanner::Attribute> TagScanner::attributes(std::string_view tag) {
  std::vector<Attribute> out;
  ByteFinder doubleQuote(tag, '"');
  ByteFinder singleQuote(tag, '\'');
  auto isNameCharacter = [](UChar32 c) {
    return c == ':' || c == '-' || text::isRegexWordCharacter(c);
  };
  auto skipSpaces = [&tag](std::size_t at) {
    while (at < tag.size()) {
      std::size_t next = 0;
      if (!text::isWhitespaceOrNewline(decodeAt(tag, at, next)))
        break;
      at = next;
    }
    return at;
  };

  std::size_t i = 0;
  while (i < tag.size()) {
    std::size_t next = 0;
    if (!isNameCharacter(decodeAt(tag, i, next))) {
      i = next;
      continue;
    }
    // The name is the longest run of name characters; a shorter one would be
    // followed by a name character, never by "=". When this run fails, every
    // start inside it fails the same way.
    const std::size_t nameStart = i;
    std::size_t nameEnd = next;
    while (nameEnd < tag.size() && isNameCharacter(decodeAt(tag, nameEnd, next)))
      nameEnd = next;
    i = nameEnd;
    const std::size_t eq = skipSpaces(nameEnd);
    if (eq >= tag.size() || tag[eq] != '=')
      continue;
    const std::size_t v = skipSpaces(eq + 1);
    if (v >= tag.size() || tag[v] == '>')
      continue;
    const std::string_view name = tag.substr(nameStart, nameEnd - nameStart);
    if (tag[v] == '"' || tag[v] == '\'') {
      const std::size_t close = (tag[v] == '"' ? doubleQuote : singleQuote).from(v + 1);
      if (close != std::string_view::npos) {
        out.push_back({name, tag.substr(v + 1, close - v - 1)});
        i = close + 1;
        continue;
      }
    }
    // An unquoted value (or a quote that is never closed, kept with the
    // value): the run up to white space or ">".
    std::size_t valueEnd = v;
    while (valueEnd < tag.size()) {
      const UChar32 c = decodeAt(tag, valueEnd, next);
      if (c == '>' || text::isWhitespaceOrNewline(c))
        break;
      valueEnd = next;
    }
    out.push_back({name, tag.substr(v, valueEnd - v)});
    i = valueEnd;
  }
  return out;
}

}  // namespace pavisk
