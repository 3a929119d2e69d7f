/*
 * Runs ICU regular expressions for UTF-8 and UTF-16 subjects. A call first asks mayMatch() whether
 * the subject can match at all, then takes a matcher through lease(), runs it and copies the group
 * offsets out with capture(). The UTF-8 forms convert the text and share the same matching code.
 * The compiled pattern is only read while matching; what concurrent callers share and change is
 * the pool of idle matchers, guarded by its mutex. When ICU stops a match, failed() logs it and
 * the caller falls back to no match or the unchanged text.
 */
#include "support/regex.hpp"

#include <unicode/regex.h>

#include <mutex>
#include <stdexcept>
#include <vector>

#include "support/core_log.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// Maps the class's own bits to ICU's, because the header only forward-declares the ICU regex
// classes. A bit without a branch here has no effect.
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

// Built on first use; the language makes this initialization happen once even when several threads
// arrive together.
const Logger& regexLog() {
  static const Logger logger(std::string(kBundleIdentifier), "regex");
  return logger;
}

// Logs a match that ICU stopped (time limit, stack) and tells the caller to
// treat it as no match.
bool failed(UErrorCode status, const std::string& pattern) {
  // ICU warnings count as success here; only real error codes go on to the log.
  if (U_SUCCESS(status))
    return false;
  regexLog().log(LogLevel::error,
                 "regex match failed: " + std::string(u_errorName(status)) + " for ", pattern);
  return true;
}

}  // namespace

// Matchers built for the pattern and not in use. A matcher is reset to each
// new subject before it is used, so one left over from an earlier subject is
// as good as a new one.
struct Regex::MatcherPool {
  // Enough for every thread that matches at the same time; more are built
  // when needed and dropped when given back.
  static constexpr std::size_t kKept = 8;
  // A matcher that went over a longer subject may hold a large backtracking
  // stack: it is dropped rather than kept.
  static constexpr int32_t kLongestKeptSubject = 4096;
  // Guards only `idle`. Matching runs outside the lock, so a slow pattern does not hold up other
  // threads.
  std::mutex mutex;
  // An idle matcher still refers to its last subject, which may be gone by now, so it must be
  // reset to a new text before any other use.
  std::vector<std::unique_ptr<icu::RegexMatcher>> idle;
};

// Holds one matcher for the length of a call and gives it back on destruction, early returns
// included. The matcher refers to the subject without copying it, so the text must outlive the
// lease. With copying deleted and no move, a lease stays in the scope that took it.
class Regex::Lease {
 public:
  Lease(const Regex& regex, const icu::UnicodeString& text)
      : pool_(*regex.pool_), keep_(text.length() <= MatcherPool::kLongestKeptSubject) {
    {
      std::lock_guard lock(pool_.mutex);
      if (!pool_.idle.empty()) {
        // Moved out under the lock, so no two threads can hold the same matcher.
        matcher_ = std::move(pool_.idle.back());
        pool_.idle.pop_back();
      }
    }
    UErrorCode status = U_ZERO_ERROR;
    if (matcher_) {
      // Besides binding the new text, reset() clears the previous position, so the next find()
      // starts at offset 0.
      matcher_->reset(text);
    } else {
      matcher_.reset(regex.pattern_->matcher(text, status));
      if (U_FAILURE(status))
        matcher_.reset();
    }
    // Set on each lease, because a pooled matcher still carries the limit of its last use and
    // setTimeLimit() may have changed it since.
    if (matcher_)
      matcher_->setTimeLimit(regex.timeLimit_, status);
  }
  // A matcher that is not kept is deleted with the members, after this body has ended and the lock
  // is released.
  ~Lease() {
    if (!matcher_ || !keep_)
      return;
    std::lock_guard lock(pool_.mutex);
    if (pool_.idle.size() < MatcherPool::kKept)
      pool_.idle.push_back(std::move(matcher_));
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  // Null when ICU could not build one.
  icu::RegexMatcher* operator->() const { return matcher_.get(); }
  icu::RegexMatcher& operator*() const { return *matcher_; }
  explicit operator bool() const { return matcher_ != nullptr; }

 private:
  MatcherPool& pool_;
  bool keep_;
  std::unique_ptr<icu::RegexMatcher> matcher_;
};

Regex::Lease Regex::lease(const icu::UnicodeString& text) const {
  return Lease(*this, text);
}

// The one bounds check behind group() and range(): a negative or too large index reads as a group
// that took no part.
bool RegexMatch::matched(int i) const {
  return i >= 0 && static_cast<std::size_t>(i) < ranges_.size() && ranges_[i].has_value();
}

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

// Delegates first, so an invalid pattern throws before any needle is converted. Needles are folded
// once here, and mayMatch() then folds only the subject.
Regex::Regex(std::string_view pattern, uint32_t flags,
             std::initializer_list<std::string_view> needles)
    : Regex(pattern, flags) {
  caseInsensitive_ = (flags & kCaseInsensitive) != 0;
  for (const std::string_view needle : needles) {
    icu::UnicodeString n = text::toUnicode(needle);
    needles_.push_back(caseInsensitive_ ? text::caseFoldedUnicode(n) : n);
  }
}

// A cheap substring test that spares the regex engine. One needle found is enough, and it looks at
// the whole text even when the search starts later, so it may let a hopeless search through but
// does not skip a possible one.
bool Regex::mayMatch(const icu::UnicodeString& text) const {
  if (needles_.empty())
    return true;
  const icu::UnicodeString folded =
      caseInsensitive_ ? text::caseFoldedUnicode(text) : icu::UnicodeString();
  const icu::UnicodeString& subject = caseInsensitive_ ? folded : text;
  for (const icu::UnicodeString& needle : needles_) {
    if (subject.indexOf(needle) >= 0)
      return true;
  }
  return false;
}

// The pool starts empty; matchers are first built when a call needs one.
Regex::Regex(std::string_view pattern, uint32_t flags)
    : source_(pattern), pool_(std::make_unique<MatcherPool>()) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  pattern_.reset(
      icu::RegexPattern::compile(text::toUnicode(pattern), icuFlags(flags), parseError, status));
  if (U_FAILURE(status) || !pattern_) {
    throw std::invalid_argument("invalid regular expression \"" + source_ +
                                "\": " + u_errorName(status) + " at offset " +
                                std::to_string(parseError.offset));
  }
}

// Defined here rather than in the header, where MatcherPool and the ICU classes are incomplete and
// unique_ptr could not delete them.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::search(std::string_view text) const {
  return searchUnicode(text::toUnicode(text));
}

bool Regex::searchUnicode(const icu::UnicodeString& text) const {
  if (!mayMatch(text))
    return false;
  auto matcher = lease(text);
  if (!matcher)
    return false;
  UErrorCode status = U_ZERO_ERROR;
  const bool found = matcher->find(0, status);
  if (failed(status, source_))
    return false;
  return found;
}

// Copies offsets out of the matcher, so the match stays valid after the matcher moves on or
// returns to the pool. For "(a)|(b)" on "b", ranges_ has three entries: {0,1}, none, {0,1}. With a
// null `owned`, the caller must keep `text` alive.
RegexMatch Regex::capture(const icu::RegexMatcher& matcher,
                          std::shared_ptr<const icu::UnicodeString> owned,
                          const icu::UnicodeString& text) {
  RegexMatch match;
  match.owned_ = std::move(owned);
  match.subject_ = &text;
  const int32_t groups = matcher.groupCount();
  match.ranges_.resize(static_cast<std::size_t>(groups) + 1);
  for (int32_t g = 0; g <= groups; ++g) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU reports -1 as the start of a group that took no part, which leaves its entry empty.
    const int32_t start = matcher.start(g, status);
    const int32_t end = matcher.end(g, status);
    if (U_SUCCESS(status) && start >= 0)
      match.ranges_[g] = Utf16Range{start, end - start};
  }
  return match;
}

std::optional<RegexMatch> Regex::matchFrom(std::shared_ptr<const icu::UnicodeString> owned,
                                           const icu::UnicodeString& text, int32_t from) const {
  // from == length is allowed, since an empty match can still occur at the end.
  if (from < 0 || from > text.length() || !mayMatch(text))
    return std::nullopt;
  auto matcher = lease(text);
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
  if (!mayMatch(text))
    return out;
  auto matcher = lease(text);
  if (!matcher)
    return out;
  UErrorCode status = U_ZERO_ERROR;
  while (matcher->find(status) && U_SUCCESS(status)) {
    out.push_back(capture(*matcher, owned, text));
  }
  // Called only for its logging: the loop ends the same way on an error as on running out of
  // matches.
  failed(status, source_);
  return out;
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const {
  auto owned = std::make_shared<const icu::UnicodeString>(text::toUnicode(text));
  // The reference is taken before `owned` is moved. It stays valid because moving a shared_ptr
  // does not move the string it points to.
  const icu::UnicodeString& subject = *owned;
  return matchFrom(std::move(owned), subject, 0);
}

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

// Uses matches(), which must cover the whole subject, so the pattern needs no ^ and $ of its own.
bool Regex::matchesEntirely(std::string_view text) const {
  const icu::UnicodeString subject = text::toUnicode(text);
  if (!mayMatch(subject))
    return false;
  auto matcher = lease(subject);
  if (!matcher)
    return false;
  UErrorCode status = U_ZERO_ERROR;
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
    // A backslash makes the next character literal; one at the very end of the template has
    // nothing to escape and is copied as it is.
    if (c == u'\\' && i + 1 < tpl.length()) {
      out.append(tpl.charAt(++i));
      continue;
    }
    if (c == u'$' && i + 1 < tpl.length() && tpl.charAt(i + 1) >= u'0' &&
        tpl.charAt(i + 1) <= u'9') {
      // With one group, "$12" is group 1 followed by the text "2", because 12 exceeds the group
      // count. With twelve groups it is group 12.
      int32_t n = tpl.charAt(++i) - u'0';
      // Take further digits while they still name an existing group.
      while (i + 1 < tpl.length() && tpl.charAt(i + 1) >= u'0' && tpl.charAt(i + 1) <= u'9' &&
             n * 10 + (tpl.charAt(i + 1) - u'0') <= groups) {
        n = n * 10 + (tpl.charAt(++i) - u'0');
      }
      // A reference to a group the pattern does not have, such as "$5" with two groups, inserts
      // nothing.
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

// Builds the result from the gaps between matches plus the expanded templates. With \d+ and "#",
// "a1b22" adds "a#" and sets last to 2, then adds "b#" and sets last to 5, giving "a#b#".
icu::UnicodeString Regex::replaceAllUnicode(const icu::UnicodeString& text,
                                            std::string_view replacement) const {
  if (!mayMatch(text))
    return text;
  auto matcher = lease(text);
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
  // Unlike matchAll(), which keeps its earlier matches, this drops the partial result, so a text
  // is not left half replaced.
  if (failed(status, source_))
    return text;
  if (last < text.length())
    out.append(text, last, text.length() - last);
  return out;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacement) const {
  return text::toUtf8(replaceAllUnicode(text::toUnicode(text), replacement));
}

// Splices the expansion between the text before and after the first match; without a match, the
// subject comes back as it was.
icu::UnicodeString Regex::replaceFirstUnicode(const icu::UnicodeString& subject,
                                              std::string_view replacement) const {
  if (!mayMatch(subject))
    return subject;
  auto matcher = lease(subject);
  if (!matcher)
    return subject;
  UErrorCode status = U_ZERO_ERROR;
  const bool found = matcher->find(0, status);
  if (failed(status, source_) || !found)
    return subject;
  const int32_t start = matcher->start(status);
  const int32_t end = matcher->end(status);
  icu::UnicodeString out(subject, 0, start);
  out.append(expandTemplate(*matcher, text::toUnicode(replacement)));
  out.append(subject, end, subject.length() - end);
  return out;
}

std::string Regex::replaceFirst(std::string_view text, std::string_view replacement) const {
  return text::toUtf8(replaceFirstUnicode(text::toUnicode(text), replacement));
}

// Puts a backslash before each special character, so "a.b" becomes "a\.b". It works byte by byte,
// which is sound for UTF-8: the bytes of a multi-byte character are never ASCII and so match
// nothing in kSpecial.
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
