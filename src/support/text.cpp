/*
 * Decodes UTF-8 into ICU's UTF-16 UnicodeString, works on code points or grapheme boundaries
 * there, and encodes the result back. Offsets inside are therefore UTF-16 units, and loops step by
 * U16_LENGTH so that a surrogate pair is not split. The grapheme functions share one break
 * iterator per thread, whose text is replaced on each use. Several functions take a shortcut for
 * ASCII, which must give the same answer as the ICU path beside it. When ICU data can't be loaded,
 * the helpers return null and their callers settle for a simpler result instead of failing.
 */
#include "support/text.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>

namespace pavisk::text {

namespace {

// One character break iterator per thread: creating one costs far more than
// using it, and an iterator must not be shared between threads.
icu::BreakIterator* characterIterator() {
  // The lambda runs once per thread. A failed creation is remembered as null too, so that thread
  // uses the code point fallback from then on.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps boundaries independent of the user's language settings.
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
      it.reset();
    return it;
  }();
  return iterator.get();
}

// UTF-16 offsets of the grapheme boundaries of `s`, starting with 0 and
// ending with s.length().
std::vector<int32_t> graphemeBoundaries(const icu::UnicodeString& s) {
  // Callers rely on at least one entry, even for empty text, which gives {0}: they take size() - 1
  // as the number of graphemes, and that would wrap on an empty vector. For "e" + U+0301 + "a" the
  // result is {0, 2, 3}, two graphemes.
  std::vector<int32_t> bounds;
  icu::BreakIterator* it = characterIterator();
  if (it == nullptr) {
    // Without break data fall back to code points.
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1))
      bounds.push_back(i);
    bounds.push_back(s.length());
    return bounds;
  }
  // The iterator keeps referring to `s` after this call, so all offsets are collected before
  // returning and nothing may use it again without a new setText.
  it->setText(s);
  for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next())
    bounds.push_back(p);
  if (bounds.empty() || bounds.back() != s.length())
    bounds.push_back(s.length());
  return bounds;
}

// The instance belongs to ICU and must not be deleted. Null means that the normalisation data
// could not be loaded.
const icu::Normalizer2* nfcInstance() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  return U_SUCCESS(status) ? n : nullptr;
}

const icu::Normalizer2* nfdInstance() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
  return U_SUCCESS(status) ? n : nullptr;
}

// The key both sides of a search are reduced to: fold case, decompose, drop marks. "É" becomes
// "é", then "e" + U+0301, then "e". Decomposition has to come before the marks are dropped, since
// a precomposed letter is a single code point that is not a mark. If it fails, only the marks that
// already stand alone are removed.
icu::UnicodeString foldForSearch(const icu::UnicodeString& s) {
  icu::UnicodeString folded(s);
  folded.foldCase(U_FOLD_CASE_DEFAULT);
  const icu::Normalizer2* nfd = nfdInstance();
  if (nfd != nullptr) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString decomposed = nfd->normalize(folded, status);
    if (U_SUCCESS(status))
      folded = decomposed;
  }
  icu::UnicodeString out;
  for (int32_t i = 0; i < folded.length();) {
    const UChar32 c = folded.char32At(i);
    if ((U_GET_GC_MASK(c) & U_GC_M_MASK) == 0)
      out.append(c);
    i += U16_LENGTH(c);
  }
  return out;
}

// Narrows the half-open range [start, end) from both sides while `keepOut` accepts the character.
// The second loop stops at `start`, so text made up of trimmed characters ends as an empty range.
template <typename Pred>
icu::UnicodeString trimWith(const icu::UnicodeString& s, Pred keepOut) {
  int32_t start = 0;
  int32_t end = s.length();
  while (start < end) {
    const UChar32 c = s.char32At(start);
    if (!keepOut(c))
      break;
    start += U16_LENGTH(c);
  }
  while (end > start) {
    // end - 1 may be the second half of a surrogate pair; char32At still returns the whole code
    // point, and `end` then moves back by two.
    const UChar32 c = s.char32At(end - 1);
    if (!keepOut(c))
      break;
    end -= U16_LENGTH(c);
  }
  if (start == 0 && end == s.length())
    return s;
  return icu::UnicodeString(s, start, end - start);
}

}  // namespace

// ICU counts in int32_t, so input is cut at INT32_MAX bytes rather than letting the cast go
// negative.
icu::UnicodeString toUnicode(std::string_view utf8) {
  // fromUTF8 replaces every ill-formed sequence with U+FFFD.
  return icu::UnicodeString::fromUTF8(icu::StringPiece(
      utf8.data(), static_cast<int32_t>(std::min<std::size_t>(utf8.size(), INT32_MAX))));
}

std::string toUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// A range that cuts a surrogate pair in half yields U+FFFD for the lone half, as UTF-8 can't hold
// a surrogate.
std::string toUtf8(const icu::UnicodeString& s, int32_t start, int32_t length) {
  std::string out;
  s.tempSubString(start, length).toUTF8String(out);
  return out;
}

std::string sanitizeUtf8(std::string_view utf8) {
  if (isValidUtf8(utf8))
    return std::string(utf8);
  return toUtf8(toUnicode(utf8));
}

// Text too long for U8_NEXT's int32_t index counts as invalid. The macro advances `i` itself and
// sets `c` negative on an ill-formed sequence. Empty text is valid.
bool isValidUtf8(std::string_view utf8) {
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  int32_t i = 0;
  const auto n = static_cast<int32_t>(std::min<std::size_t>(utf8.size(), INT32_MAX));
  if (static_cast<std::size_t>(n) != utf8.size())
    return false;
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0)
      return false;
  }
  return true;
}

int32_t utf16Length(std::string_view utf8) {
  return toUnicode(utf8).length();
}

std::string utf16Substring(std::string_view utf8, int32_t start, int32_t length) {
  const icu::UnicodeString s = toUnicode(utf8);
  // `start` is clamped first because the limit for `length` depends on it; the subtraction then
  // can't go below 0. For "hello" with start 3 and length 10, the length becomes 2 and the result
  // is "lo".
  start = std::clamp<int32_t>(start, 0, s.length());
  length = std::clamp<int32_t>(length, 0, s.length() - start);
  return toUtf8(s, start, length);
}

namespace {

bool isAscii(std::string_view utf8) {
  return std::all_of(utf8.begin(), utf8.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::size_t graphemeCount(std::string_view utf8) {
  if (utf8.empty())
    return 0;
  if (isAscii(utf8)) {
    // Every ASCII character is a grapheme of its own, but for CR LF.
    std::size_t pairs = 0;
    // "a\r\nb" has four bytes and one pair, so three graphemes. The ICU path counts CR LF as one
    // as well.
    for (std::size_t i = 1; i < utf8.size(); ++i) {
      pairs += utf8[i - 1] == '\r' && utf8[i] == '\n' ? 1 : 0;
    }
    return utf8.size() - pairs;
  }
  return graphemeBoundaries(toUnicode(utf8)).size() - 1;
}

std::string graphemePrefix(std::string_view utf8, std::size_t count) {
  const icu::UnicodeString s = toUnicode(utf8);
  const auto bounds = graphemeBoundaries(s);
  // The last boundary is the end of the text, so a count larger than the number of graphemes gives
  // the whole text.
  const std::size_t index = std::min(count, bounds.size() - 1);
  return toUtf8(s, 0, bounds[index]);
}

std::string graphemeDropPrefix(std::string_view utf8, std::size_t count) {
  const icu::UnicodeString s = toUnicode(utf8);
  const auto bounds = graphemeBoundaries(s);
  const std::size_t index = std::min(count, bounds.size() - 1);
  return toUtf8(s, bounds[index], s.length() - bounds[index]);
}

std::string graphemeSuffix(std::string_view utf8, std::size_t count) {
  const icu::UnicodeString s = toUnicode(utf8);
  const auto bounds = graphemeBoundaries(s);
  const std::size_t total = bounds.size() - 1;
  // Compared before subtracting, because the unsigned difference would wrap when `count` exceeds
  // the total. With boundaries {0, 2, 3} and a count of 1, the index is 1 and the suffix starts at
  // offset 2.
  const std::size_t index = count >= total ? 0 : total - count;
  return toUtf8(s, bounds[index], s.length() - bounds[index]);
}

std::vector<std::string> graphemes(std::string_view utf8) {
  if (isAscii(utf8)) {
    std::vector<std::string> out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      const bool crlf = utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n';
      out.emplace_back(utf8.substr(i, crlf ? 2 : 1));
      // Steps over the LF that was just taken together with its CR.
      i += crlf ? 1 : 0;
    }
    return out;
  }
  const icu::UnicodeString s = toUnicode(utf8);
  const auto bounds = graphemeBoundaries(s);
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    out.push_back(toUtf8(s, bounds[i], bounds[i + 1] - bounds[i]));
  }
  return out;
}

bool isWhitespaceOrNewline(UChar32 c) {
  return c == 0x85 || u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

bool isRegexWordCharacter(UChar32 c) {
  if (c < 0x80)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
         (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0 || c == 0x200C ||
         c == 0x200D;
}

bool isSpaceOrTab(UChar32 c) {
  // Category Zs takes in the no-break space U+00A0 but no line breaks, so trimming with this stops
  // at a newline.
  return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR;
}

bool isLineBreak(UChar32 c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string trimWhitespaceAndNewlines(std::string_view utf8) {
  return toUtf8(trimWith(toUnicode(utf8), isWhitespaceOrNewline));
}

std::string trimSpacesAndTabs(std::string_view utf8) {
  return toUtf8(trimWith(toUnicode(utf8), isSpaceOrTab));
}

icu::UnicodeString trimWhitespaceAndNewlinesUnicode(const icu::UnicodeString& s) {
  return trimWith(s, isWhitespaceOrNewline);
}

icu::UnicodeString trimSpacesAndTabsUnicode(const icu::UnicodeString& s) {
  return trimWith(s, isSpaceOrTab);
}

std::string trimming(std::string_view utf8, const std::function<bool(UChar32)>& trimmed) {
  return toUtf8(trimWith(toUnicode(utf8), trimmed));
}

icu::UnicodeString trimmingUnicode(const icu::UnicodeString& s,
                                   const std::function<bool(UChar32)>& trimmed) {
  return trimWith(s, trimmed);
}

// The set is decoded once and owned by the returned function, which therefore doesn't depend on
// `characters` staying alive. Lookup is linear, meant for short sets.
std::function<bool(UChar32)> anyOf(std::string_view characters) {
  return [set = codePoints(characters)](UChar32 c) {
    return std::find(set.begin(), set.end(), c) != set.end();
  };
}

std::vector<std::string> splitOnWhitespace(std::string_view utf8) {
  const icu::UnicodeString s = toUnicode(utf8);
  std::vector<std::string> out;
  // Start of the current word, or -1 between words. In " ab  c" it is set to 1, "ab" is pushed at
  // offset 3, and "c" is pushed after the loop because no white space ends it.
  int32_t start = -1;
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    const int32_t next = i + U16_LENGTH(c);
    if (isWhitespaceOrNewline(c)) {
      if (start >= 0)
        out.push_back(toUtf8(s, start, i - start));
      start = -1;
    } else if (start < 0) {
      start = i;
    }
    i = next;
  }
  if (start >= 0)
    out.push_back(toUtf8(s, start, s.length() - start));
  return out;
}

std::string collapsingWhitespace(std::string_view utf8) {
  return toUtf8(collapsingWhitespaceUnicode(toUnicode(utf8)));
}

// What the pattern "\s+" replaced by " " gives, without a pattern: \s is
// White_Space.
icu::UnicodeString collapsingWhitespaceUnicode(const icu::UnicodeString& s) {
  const int32_t n = s.length();
  // Most texts have nothing to collapse: single spaces between words.
  bool changes = false;
  // A space calls for work only if more white space follows it; other white space does even when
  // alone, as it must turn into a space. "a b" is returned as it is, "a\tb" is not.
  for (int32_t i = 0; i < n && !changes;) {
    const UChar32 c = s.char32At(i);
    i += U16_LENGTH(c);
    if (c == u' ')
      changes = i < n && u_isUWhiteSpace(s.char32At(i));
    else
      changes = u_isUWhiteSpace(c);
  }
  if (!changes)
    return s;
  std::u16string out;
  out.reserve(static_cast<std::size_t>(n));
  // True once the current run has produced its space, so the rest of the run adds nothing: "a \n
  // b" becomes "a b".
  bool inRun = false;
  for (int32_t i = 0; i < n;) {
    const UChar32 c = s.char32At(i);
    const int32_t next = i + U16_LENGTH(c);
    if (!u_isUWhiteSpace(c)) {
      for (int32_t k = i; k < next; ++k)
        out.push_back(s.charAt(k));
      inRun = false;
    } else if (!inRun) {
      out.push_back(u' ');
      inRun = true;
    }
    i = next;
  }
  return icu::UnicodeString(out.data(), static_cast<int32_t>(out.size()));
}

bool hasLineBreak(std::string_view utf8) {
  const auto cps = codePoints(utf8);
  return std::any_of(cps.begin(), cps.end(), isLineBreak);
}

// Each character is encoded back to UTF-8 as it is accepted. With a test for digits, "a12b3" gives
// "12" and "3"; the last run is pushed after the loop.
std::vector<std::string> runs(std::string_view utf8, const std::function<bool(UChar32)>& inRun) {
  std::vector<std::string> out;
  std::string run;
  for (const UChar32 c : codePoints(utf8)) {
    if (inRun(c)) {
      run += fromCodePoint(c);
    } else if (!run.empty()) {
      out.push_back(std::move(run));
      run.clear();
    }
  }
  if (!run.empty())
    out.push_back(std::move(run));
  return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      out += separator;
    out += parts[i];
  }
  return out;
}

std::string curlyQuoted(std::string_view utf8) {
  return "\u201C" + std::string(utf8) + "\u201D";
}

std::string replacingAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would be found at every position without advancing `start`, and the loop would
  // not end.
  if (from.empty())
    return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos;
       at = text.find(from, start)) {
    out.append(text.substr(start, at - start));
    out.append(to);
    // The search goes on behind the match, so matches don't overlap: replacing "aa" by "b" in
    // "aaa" gives "ba".
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string lowercased(std::string_view utf8) {
  icu::UnicodeString s = toUnicode(utf8);
  // The root locale gives the same result on every system: "I" becomes "i" even where the user's
  // language is Turkish.
  s.toLower(icu::Locale::getRoot());
  return toUtf8(s);
}

std::string uppercased(std::string_view utf8) {
  icu::UnicodeString s = toUnicode(utf8);
  s.toUpper(icu::Locale::getRoot());
  return toUtf8(s);
}

std::string uppercasingFirst(std::string_view utf8) {
  const icu::UnicodeString s = toUnicode(utf8);
  if (s.isEmpty())
    return {};
  // The end of the first grapheme only; the rest of the text stays as it is.
  int32_t end = s.moveIndex32(0, 1);
  // Without an iterator `end` stays behind the first code point. The two parts are encoded
  // separately because upper-casing can lengthen the first one: "ßa" becomes "SSa".
  if (icu::BreakIterator* it = characterIterator()) {
    it->setText(s);
    it->first();
    const int32_t next = it->next();
    if (next != icu::BreakIterator::DONE)
      end = next;
  }
  icu::UnicodeString first = s.tempSubString(0, end);
  first.toUpper(icu::Locale::getRoot());
  return toUtf8(first) + toUtf8(s, end, s.length() - end);
}

std::string nfc(std::string_view utf8) {
  // ASCII is its own canonical form.
  if (isAscii(utf8))
    return std::string(utf8);
  const icu::UnicodeString s = toUnicode(utf8);
  const icu::Normalizer2* n = nfcInstance();
  if (n == nullptr)
    return toUtf8(s);
  UErrorCode status = U_ZERO_ERROR;
  if (n->isNormalized(s, status) && U_SUCCESS(status))
    return toUtf8(s);
  // ICU functions do nothing when handed a failed status, so an error from the check above must be
  // cleared before normalising.
  status = U_ZERO_ERROR;
  const icu::UnicodeString out = n->normalize(s, status);
  return U_SUCCESS(status) ? toUtf8(out) : toUtf8(s);
}

std::string caseFolded(std::string_view utf8) {
  return toUtf8(caseFoldedUnicode(toUnicode(utf8)));
}

icu::UnicodeString caseFoldedUnicode(const icu::UnicodeString& s) {
  icu::UnicodeString out(s);
  const int32_t n = out.length();
  // Read-only access to see whether the shortcut applies. A null pointer counts as not ASCII and
  // goes to foldCase.
  const char16_t* p = out.getBuffer();
  bool ascii = p != nullptr;
  for (int32_t i = 0; i < n && ascii; ++i)
    ascii = p[i] < 0x80;
  if (!ascii) {
    out.foldCase(U_FOLD_CASE_DEFAULT);
    return out;
  }
  // ASCII folds by lowering its letters.
  char16_t* w = out.getBuffer(n);
  if (w == nullptr)
    return out;
  for (int32_t i = 0; i < n; ++i) {
    if (w[i] >= u'A' && w[i] <= u'Z')
      w[i] = static_cast<char16_t>(w[i] - u'A' + u'a');
  }
  // Closes the writable buffer opened by getBuffer(n) and sets the length again; the string can't
  // be used before this.
  out.releaseBuffer(n);
  return out;
}

std::string foldedForSearch(std::string_view utf8) {
  return toUtf8(foldForSearch(toUnicode(utf8)));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Folds case but does not normalise, so a precomposed "é" and "e" + U+0301 are different here.
  return toUnicode(a).caseCompare(toUnicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
  icu::UnicodeString h = toUnicode(haystack);
  icu::UnicodeString n = toUnicode(needle);
  h.foldCase(U_FOLD_CASE_DEFAULT);
  n.foldCase(U_FOLD_CASE_DEFAULT);
  return h.indexOf(n) >= 0;
}

bool containsIgnoringCaseAndDiacritics(std::string_view haystack, std::string_view needle) {
  return foldForSearch(toUnicode(haystack)).indexOf(foldForSearch(toUnicode(needle))) >= 0;
}

bool isLetter(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

bool isNumber(UChar32 c) {
  // Wider than decimal digits: "½" and the Roman numeral "Ⅳ" have numeric values too.
  return u_getNumericValue(c) != U_NO_NUMERIC_VALUE;
}

bool isPunctuation(UChar32 c) {
  // Symbols such as "+" and "$" are in the S categories and don't count.
  return (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0;
}

bool isAlphanumeric(UChar32 c) {
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isNonPrinting(UChar32 c) {
  return (U_GET_GC_MASK(c) &
          (U_GC_CC_MASK | U_GC_CF_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK | U_GC_CN_MASK)) != 0;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// A character outside the BMP takes two UTF-16 units but becomes one element, so indexes into the
// result are not UTF-16 offsets.
std::vector<UChar32> codePoints(std::string_view utf8) {
  const icu::UnicodeString s = toUnicode(utf8);
  std::vector<UChar32> out;
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    out.push_back(c);
    i += U16_LENGTH(c);
  }
  return out;
}

std::string fromCodePoint(UChar32 c) {
  return toUtf8(icu::UnicodeString(c));
}

}  // namespace pavisk::text
