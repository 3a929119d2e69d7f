#pragma once

// ICU regular expressions. A `Regex` is compiled once and may be shared by any
// number of threads (keep constant patterns in function-local statics). Every
// match runs under a time limit: a pattern that runs away is logged and
// counts as no match. A pattern keeps the matchers it has built and hands
// them out again (one per concurrent caller), so a match costs no matcher
// construction.

#include <unicode/unistr.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

U_NAMESPACE_BEGIN
class RegexMatcher;
class RegexPattern;
U_NAMESPACE_END

namespace pavisk {

// A range of UTF-16 code units, the unit of ICU's (and the platform's) offsets.
struct Utf16Range {
  int32_t location = 0;
  int32_t length = 0;
  int32_t end() const { return location + length; }
  bool operator==(const Utf16Range&) const = default;
};

class RegexMatch {
 public:
  // Number of capture groups of the pattern (group 0, the whole match, not
  // counted).
  int groupCount() const { return static_cast<int>(ranges_.size()) - 1; }
  // Whether group `i` took part in the match.
  bool matched(int i) const;
  // Text of group `i`; empty when it took no part.
  std::string group(int i = 0) const;
  // UTF-16 range of group `i` in the subject; absent when it took no part.
  std::optional<Utf16Range> range(int i = 0) const;

 private:
  friend class Regex;
  const icu::UnicodeString* subject_ = nullptr;
  std::shared_ptr<const icu::UnicodeString> owned_;
  std::vector<std::optional<Utf16Range>> ranges_;
};

class Regex {
 public:
  enum Flags : uint32_t {
    kNone = 0,
    kCaseInsensitive = 1u << 0,
    kMultiline = 1u << 1,  // ^ and $ at line boundaries
    kDotAll = 1u << 2,     // . matches line breaks
    kComments = 1u << 3,
  };

  // Compiles the pattern. An invalid pattern is a programming error and
  // throws std::invalid_argument naming the pattern.
  explicit Regex(std::string_view pattern, uint32_t flags = kNone);
  // The same for a pattern every match of which holds one of `needles`
  // (literal texts; compared case-folded when the pattern ignores case): a
  // subject without any of them is not searched. Needles that a match need
  // not hold give wrong answers; none at all searches every subject.
  Regex(std::string_view pattern, uint32_t flags, std::initializer_list<std::string_view> needles);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  const std::string& pattern() const { return source_; }

  // Whether the pattern matches anywhere in the text.
  bool search(std::string_view text) const;
  bool searchUnicode(const icu::UnicodeString& text) const;
  // The first match (searching from UTF-16 offset `from` in the Unicode form).
  // The *Unicode forms work on an already converted subject, which must
  // outlive the matches.
  std::optional<RegexMatch> firstMatch(std::string_view text) const;
  std::optional<RegexMatch> firstMatchUnicode(const icu::UnicodeString& text,
                                              int32_t from = 0) const;
  // Every non-overlapping match, in order.
  std::vector<RegexMatch> allMatches(std::string_view text) const;
  std::vector<RegexMatch> allMatchesUnicode(const icu::UnicodeString& text) const;
  // Whether the whole text matches.
  bool matchesEntirely(std::string_view text) const;

  // Replacements with "$1"-style templates; a group that took no part
  // inserts nothing. A runaway match leaves the text unchanged.
  std::string replaceAll(std::string_view text, std::string_view replacement) const;
  std::string replaceFirst(std::string_view text, std::string_view replacement) const;
  icu::UnicodeString replaceAllUnicode(const icu::UnicodeString& text,
                                       std::string_view replacement) const;
  icu::UnicodeString replaceFirstUnicode(const icu::UnicodeString& text,
                                         std::string_view replacement) const;

  // The limit on one match operation, in ICU match-engine steps (roughly
  // milliseconds). Tests lower it to prove the guard.
  static constexpr int32_t kDefaultTimeLimit = 2000;
  void setTimeLimit(int32_t steps) { timeLimit_ = steps; }

 private:
  std::optional<RegexMatch> matchFrom(std::shared_ptr<const icu::UnicodeString> owned,
                                      const icu::UnicodeString& text, int32_t from) const;
  std::vector<RegexMatch> matchAll(const std::shared_ptr<const icu::UnicodeString>& owned,
                                   const icu::UnicodeString& text) const;
  static RegexMatch capture(const icu::RegexMatcher& matcher,
                            std::shared_ptr<const icu::UnicodeString> owned,
                            const icu::UnicodeString& text);

  // Whether the text holds a needle (or there are none).
  bool mayMatch(const icu::UnicodeString& text) const;
  // A matcher of the pattern over `text`, back to the pool when released.
  class Lease;
  Lease lease(const icu::UnicodeString& text) const;

  struct MatcherPool;
  std::string source_;
  std::unique_ptr<icu::RegexPattern> pattern_;
  std::unique_ptr<MatcherPool> pool_;
  std::vector<icu::UnicodeString> needles_;  // case-folded when caseInsensitive_
  bool caseInsensitive_ = false;
  int32_t timeLimit_ = kDefaultTimeLimit;
};

// Escapes a literal text for use inside a pattern (\Q...\E is not enough when
// the text contains "\E").
std::string regexEscape(std::string_view literal);

}  // namespace pavisk
