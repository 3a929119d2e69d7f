/*
 * Wraps ICU regular expressions for searching, capturing and replacing in UTF-8 or UTF-16 text. A
 * pattern is compiled once in the constructor, and every operation makes its own matcher with the
 * time limit set on it. Match positions are UTF-16 offsets into the subject, and a match refers to
 * that subject instead of copying the groups. The UTF-8 entry points convert the text and share
 * ownership of it with the match; the Unicode ones leave the caller to keep it alive. A match that
 * ICU stops is logged and handled as a failure, not thrown.
 */
#include "core/support/regex.hpp"

#include <unicode/regex.h>

#include <stdexcept>

#include "core/support/core_log.hpp"
#include "core/support/text.hpp"

namespace pavisk {

namespace {

// Translates the class's own bits one by one; bits outside these four are dropped.
uint32_t icuFlags(uint32_t flags) {
  uint32_t out = 0;
  if (flags & Regex::kCaseInsensitive)
    out |= UREGEX_CASE_INSENSITIVE;
  if (flags & Regex::kMultiline)
    out |= UREGEX_MULTILINE;
  if (flags & Regex::kDotAll)
    out |= UREGEX_DOTALL;
  if (flags & Regex::kComments)
    out |= UREGEX_COMMENTS;
  return out;
}

const Logger& regexLog() {
  static const Logger logger(std::string(kBundleIdentifier), "regex");
  return logger;
}

// Logs a match that ICU stopped (time limit, stack) and tells the caller to
// treat it as no match.
bool failed(UErrorCode status, const std::string& pattern) {
  if (U_SUCCESS(status))
    return false;
  regexLog().log(LogLevel::error,
                 "regex match failed: " + std::string(u_errorName(status)) + " for ", pattern);
  return true;
}

// The matcher refers to both the pattern and the text without copying them, so they must outlive
// it. Null means ICU could not create it, and callers then answer as if nothing matched.
std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::RegexPattern& pattern,
                                               const icu::UnicodeString& text, int32_t limit) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
  if (U_FAILURE(status))
    return nullptr;
  matcher->setTimeLimit(limit, status);
  return matcher;
}

}  // namespace

// False for an index out of range as well as for a group that exists but took no part in the
// match.
bool RegexMatch::matched(int i) const {
  return i >= 0 && static_cast<std::size_t>(i) < ranges_.size() && ranges_[i].has_value();
}

// An empty string can mean a group that matched nothing or one that took no part; matched() tells
// them apart.
std::string RegexMatch::group(int i) const {
  if (!matched(i) || subject_ == nullptr)
    return {};
  return text::toUtf8(*subject_, ranges_[i]->location, ranges_[i]->length);
}

std::optional<Utf16Range> RegexMatch::range(int i) const {
  if (!matched(i))
    return std::nullopt;
  return ranges_[i];
}

Regex::Regex(std::string_view pattern, uint32_t flags) : source_(pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  pattern_.reset(
      icu::RegexPattern::compile(text::toUnicode(pattern), icuFlags(flags), parseError, status));
  // A bad pattern throws here, so a constructed Regex has a compiled pattern for the other methods
  // to dereference.
  if (U_FAILURE(status) || !pattern_) {
    throw std::invalid_argument("invalid regular expression \"" + source_ +
                                "\": " + u_errorName(status) + " at offset " +
                                std::to_string(parseError.offset));
  }
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::search(std::string_view text) const {
  return searchUnicode(text::toUnicode(text));
}

bool Regex::searchUnicode(const icu::UnicodeString& text) const {
  auto matcher = makeMatcher(*pattern_, text, timeLimit_);
  if (!matcher)
    return false;
  UErrorCode status = U_ZERO_ERROR;
  const bool found = matcher->find(0, status);
  if (failed(status, source_))
    return false;
  return found;
}

// Copies the group positions out of the matcher, which moves on or is destroyed afterwards. With a
// null owner the match holds just a pointer to the text, so the caller's string must outlive it.
RegexMatch Regex::capture(const icu::RegexMatcher& matcher,
                          std::shared_ptr<const icu::UnicodeString> owned,
                          const icu::UnicodeString& text) {
  RegexMatch match;
  match.owned_ = std::move(owned);
  match.subject_ = &text;
  const int32_t groups = matcher.groupCount();
  // One more than the group count, because index 0 is the whole match.
  match.ranges_.resize(static_cast<std::size_t>(groups) + 1);
  for (int32_t g = 0; g <= groups; ++g) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t start = matcher.start(g, status);
    const int32_t end = matcher.end(g, status);
    // ICU reports -1 for a group that took no part, and its range stays empty. For "(a)|(b)" on
    // "b", groups 0 and 2 get start 0 and length 1, and group 1 gets none.
    if (U_SUCCESS(status) && start >= 0)
      match.ranges_[g] = Utf16Range{start, end - start};
  }
  return match;
}

std::optional<RegexMatch> Regex::matchFrom(std::shared_ptr<const icu::UnicodeString> owned,
                                           const icu::UnicodeString& text, int32_t from) const {
  // A start equal to the length is allowed, since an empty match can still occur at the end.
  if (from < 0 || from > text.length())
    return std::nullopt;
  auto matcher = makeMatcher(*pattern_, text, timeLimit_);
  if (!matcher)
    return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const bool found = matcher->find(from, status);
  if (failed(status, source_) || !found)
    return std::nullopt;
  return capture(*matcher, std::move(owned), text);
}

// One matcher walks the whole subject: find() continues after the previous
// match and steps past empty ones by itself. A runaway stops the walk and
// keeps what was found before it.
std::vector<RegexMatch> Regex::matchAll(const std::shared_ptr<const icu::UnicodeString>& owned,
                                        const icu::UnicodeString& text) const {
  std::vector<RegexMatch> out;
  auto matcher = makeMatcher(*pattern_, text, timeLimit_);
  if (!matcher)
    return out;
  UErrorCode status = U_ZERO_ERROR;
  while (matcher->find(status) && U_SUCCESS(status)) {
    out.push_back(capture(*matcher, owned, text));
  }
  // Called just for its log entry; the matches gathered so far are returned either way.
  failed(status, source_);
  return out;
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const {
  auto owned = std::make_shared<const icu::UnicodeString>(text::toUnicode(text));
  // Taken before the pointer is moved from. The move hands over ownership without relocating the
  // string, so the reference stays good and the returned match keeps it alive.
  const icu::UnicodeString& subject = *owned;
  return matchFrom(std::move(owned), subject, 0);
}

// The null owner means the match points into the caller's text, which must stay alive and
// unchanged while groups are read.
std::optional<RegexMatch> Regex::firstMatchUnicode(const icu::UnicodeString& text,
                                                   int32_t from) const {
  return matchFrom(nullptr, text, from);
}

std::vector<RegexMatch> Regex::allMatches(std::string_view text) const {
  auto owned = std::make_shared<const icu::UnicodeString>(text::toUnicode(text));
  return matchAll(owned, *owned);
}

std::vector<RegexMatch> Regex::allMatchesUnicode(const icu::UnicodeString& text) const {
  return matchAll(nullptr, text);
}

bool Regex::matchesEntirely(std::string_view text) const {
  const icu::UnicodeString subject = text::toUnicode(text);
  auto matcher = makeMatcher(*pattern_, subject, timeLimit_);
  if (!matcher)
    return false;
  UErrorCode status = U_ZERO_ERROR;
  // matches() has to cover the whole text and tries other alternatives to do so: "a|ab" matches
  // all of "ab", where a search would stop at "a".
  const bool found = matcher->matches(status);
  if (failed(status, source_))
    return false;
  return found;
}

namespace {

// Expands "$n" (and "${name}"-free) templates by hand so that a group that
// took no part inserts nothing, and "\$" writes a dollar sign.
icu::UnicodeString expandTemplate(const icu::RegexMatcher& matcher, const icu::UnicodeString& tpl) {
  icu::UnicodeString out;
  const int32_t groups = matcher.groupCount();
  for (int32_t i = 0; i < tpl.length(); ++i) {
    const char16_t c = tpl.charAt(i);
    // The next unit is copied literally, so "\$1" yields "$1". A backslash at the very end has
    // nothing to escape and is copied itself.
    if (c == u'\\' && i + 1 < tpl.length()) {
      out.append(tpl.charAt(++i));
      continue;
    }
    if (c == u'$' && i + 1 < tpl.length() && tpl.charAt(i + 1) >= u'0' &&
        tpl.charAt(i + 1) <= u'9') {
      int32_t n = tpl.charAt(++i) - u'0';
      // Take further digits while they still name an existing group.
      while (i + 1 < tpl.length() && tpl.charAt(i + 1) >= u'0' && tpl.charAt(i + 1) <= u'9' &&
             n * 10 + (tpl.charAt(i + 1) - u'0') <= groups) {
        n = n * 10 + (tpl.charAt(++i) - u'0');
      }
      // With one group, "$12" gives group 1 followed by "2"; with twelve groups it gives group 12.
      // A first digit above the group count, such as "$3" with two groups, inserts nothing.
      if (n <= groups) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = matcher.start(n, status);
        if (U_SUCCESS(status) && start >= 0) {
          const int32_t end = matcher.end(n, status);
          out.append(matcher.input(), start, end - start);
        }
      }
      continue;
    }
    out.append(c);
  }
  return out;
}

}  // namespace

// Builds the result from the gaps between matches and the expanded template: replacing "\d" by "#"
// in "a1b2" appends "a", "#", "b", "#". Offsets refer to the original text, so replacements are
// never searched again.
icu::UnicodeString Regex::replaceAllUnicode(const icu::UnicodeString& text,
                                            std::string_view replacement) const {
  auto matcher = makeMatcher(*pattern_, text, timeLimit_);
  if (!matcher)
    return text;
  const icu::UnicodeString tpl = text::toUnicode(replacement);
  icu::UnicodeString out;
  int32_t last = 0;
  UErrorCode status = U_ZERO_ERROR;
  // find() continues after the previous match and steps past an empty one by
  // a whole code point, so a replacement never lands inside a surrogate pair.
  while (matcher->find(status) && U_SUCCESS(status)) {
    const int32_t start = matcher->start(status);
    const int32_t end = matcher->end(status);
    out.append(text, last, start - last);
    out.append(expandTemplate(*matcher, tpl));
    last = end;
  }
  // A stopped walk discards the partial result and returns the text unchanged, whereas matchAll()
  // keeps what it found.
  if (failed(status, source_))
    return text;
  // Adds what follows the last match, or the whole text when there was none.
  if (last < text.length())
    out.append(text, last, text.length() - last);
  return out;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacement) const {
  return text::toUtf8(replaceAllUnicode(text::toUnicode(text), replacement));
}

std::string Regex::replaceFirst(std::string_view text, std::string_view replacement) const {
  const icu::UnicodeString subject = text::toUnicode(text);
  auto matcher = makeMatcher(*pattern_, subject, timeLimit_);
  if (!matcher)
    return text::toUtf8(subject);
  UErrorCode status = U_ZERO_ERROR;
  const bool found = matcher->find(0, status);
  // No match and a stopped match both return the subject as it was.
  if (failed(status, source_) || !found)
    return text::toUtf8(subject);
  const int32_t start = matcher->start(status);
  const int32_t end = matcher->end(status);
  icu::UnicodeString out(subject, 0, start);
  out.append(expandTemplate(*matcher, text::toUnicode(replacement)));
  out.append(subject, end, subject.length() - end);
  return text::toUtf8(out);
}

// Puts a backslash before each listed character, so "a.b" becomes "a\.b". The list includes "-"
// and "&", which have a meaning inside brackets, and "#", which starts a comment under kComments.
// Bytes of multi-byte UTF-8 characters are not in it and pass through whole.
std::string regexEscape(std::string_view literal) {
  static constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}-&~#";
  std::string out;
  for (const char c : literal) {
    if (kSpecial.find(c) != std::string_view::npos)
      out += '\\';
    out += c;
  }
  return out;
}

}  // namespace pavisk
