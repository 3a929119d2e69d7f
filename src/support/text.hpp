#pragma once

// Text helpers over UTF-8 std::string. Every function accepts any bytes:
// invalid UTF-8 is read as U+FFFD, never a crash or an exception.

#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pavisk::text {

// --- conversion ---------------------------------------------------------
icu::UnicodeString toUnicode(std::string_view utf8);
std::string toUtf8(const icu::UnicodeString& s);
std::string toUtf8(const icu::UnicodeString& s, int32_t start, int32_t length);
// The same text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view utf8);
bool isValidUtf8(std::string_view utf8);

// --- UTF-16 positions ---------------------------------------------------
// Length in UTF-16 code units (the unit of the platform's string ranges).
int32_t utf16Length(std::string_view utf8);
// The part of `utf8` that covers UTF-16 units [start, start + length); out of
// range parts are clamped.
std::string utf16Substring(std::string_view utf8, int32_t start, int32_t length);

// --- grapheme clusters (user-perceived characters) ---------------------
std::size_t graphemeCount(std::string_view utf8);
// The first `count` graphemes.
std::string graphemePrefix(std::string_view utf8, std::size_t count);
// Everything after the first `count` graphemes.
std::string graphemeDropPrefix(std::string_view utf8, std::size_t count);
// The last `count` graphemes.
std::string graphemeSuffix(std::string_view utf8, std::size_t count);
// The graphemes of the text, each as its own string.
std::vector<std::string> graphemes(std::string_view utf8);

// --- trimming -----------------------------------------------------------
// "White space and line breaks": Unicode White_Space plus U+0085.
bool isWhitespaceOrNewline(UChar32 c);
// "Spaces and tabs": general category Zs plus U+0009.
bool isSpaceOrTab(UChar32 c);
// The word characters of ICU's regular expressions (\w): letters, marks,
// decimal digits, connector punctuation and the two zero-width joiners.
bool isRegexWordCharacter(UChar32 c);
// "Newline characters": LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
bool isLineBreak(UChar32 c);
std::string trimWhitespaceAndNewlines(std::string_view utf8);
std::string trimSpacesAndTabs(std::string_view utf8);
// The text without the characters `trimmed` accepts at either end.
std::string trimming(std::string_view utf8, const std::function<bool(UChar32)>& trimmed);
// A predicate for a fixed set of characters, given as UTF-8.
std::function<bool(UChar32)> anyOf(std::string_view characters);
// The same on text in UTF-16.
icu::UnicodeString trimWhitespaceAndNewlinesUnicode(const icu::UnicodeString& s);
icu::UnicodeString trimSpacesAndTabsUnicode(const icu::UnicodeString& s);
icu::UnicodeString trimmingUnicode(const icu::UnicodeString& s,
                                   const std::function<bool(UChar32)>& trimmed);
// Splits at runs of white space and line breaks, dropping empty pieces.
std::vector<std::string> splitOnWhitespace(std::string_view utf8);
// Every run of white space and line breaks (the pattern "\s+") replaced by
// one space; nothing trimmed.
std::string collapsingWhitespace(std::string_view utf8);
icu::UnicodeString collapsingWhitespaceUnicode(const icu::UnicodeString& s);
bool hasLineBreak(std::string_view utf8);

// --- pieces -------------------------------------------------------------
// The runs of characters that `inRun` accepts, in order, without empty runs.
std::vector<std::string> runs(std::string_view utf8, const std::function<bool(UChar32)>& inRun);
// The parts joined with the separator between them.
std::string joined(const std::vector<std::string>& parts, std::string_view separator);
// The text between curly double quotes: “text”.
std::string curlyQuoted(std::string_view utf8);
// Every occurrence of `from` replaced by `to`, left to right; the inserted
// text is not searched again. An empty `from` leaves the text as it is.
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to);

// --- case and normalisation ---------------------------------------------
// Full Unicode case mapping in the root locale ("ß" upper-cases to "SS").
std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);
// Upper-cases the first grapheme and keeps the rest as it is.
std::string uppercasingFirst(std::string_view utf8);
std::string nfc(std::string_view utf8);
// Full case folding (for case-insensitive comparisons).
std::string caseFolded(std::string_view utf8);
icu::UnicodeString caseFoldedUnicode(const icu::UnicodeString& s);
// Case folding plus removal of diacritical marks (canonical decomposition,
// then dropping combining marks): "Décaféiné" and "decafeine" fold alike.
std::string foldedForSearch(std::string_view utf8);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Literal (never a pattern) case-insensitive containment.
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);
// Literal containment ignoring case and diacritical marks.
bool containsIgnoringCaseAndDiacritics(std::string_view haystack, std::string_view needle);

// --- character classes --------------------------------------------------
bool isLetter(UChar32 c);       // Alphabetic
bool isNumber(UChar32 c);       // has a numeric value
bool isPunctuation(UChar32 c);  // general category P*
// Letters, marks and numbers (general categories L, M and N).
bool isAlphanumeric(UChar32 c);
// Characters that show nothing of their own: controls, format characters,
// line and paragraph separators and unassigned code points (general
// categories Cc, Cf, Zl, Zp and Cn).
bool isNonPrinting(UChar32 c);
// The value of a hexadecimal digit ("0"-"9", "a"-"f", "A"-"F"); -1 for any
// other character.
int hexDigitValue(char c);
// Code points of the text, in order.
std::vector<UChar32> codePoints(std::string_view utf8);
std::string fromCodePoint(UChar32 c);

}  // namespace pavisk::text
