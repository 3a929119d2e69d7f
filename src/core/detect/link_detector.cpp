// Link detection: a hand-written scanner over the UTF-16 text.
//
// Three kinds of link start at a recognisable place:
// - "scheme://…": a scheme (a letter, then letters, digits, "+", "-", ".")
//   right before "://", not glued to a preceding letter or digit, and at least
//   one character of link after it; "mailto:" followed by an address.
// - "www.…": "www." (any case) not glued to a preceding letter, digit or
//   one of ".-_@", with a host of at least two further labels
//   ("www.example.com").
// - "local@domain.tld": an e-mail address, reported as "mailto:" + address.
// A link runs over its host (letters, digits, "-", ".") and, after "/", "?",
// "#" or ":", over every character up to white space, a control character,
// one of <>"`{}|\^ or a symbol such as an emoji. Trailing punctuation
// (.,;:!?'"*) and a closing bracket without its opening one inside the link
// are then given back to the text.
//
// The reported URL is the link as written, with characters a URL may not
// hold (non-ASCII, and the few ASCII ones RFC 3986 leaves out) percent-encoded
// as UTF-8, and so are the characters that would cut the part of the URL they
// stand in short: "[" and "]" past the host, a "#" after the first, and every
// "@" of the host part but the last (the one before the host). A link whose
// URL still does not parse (a port that is not a number, a host in brackets
// that is no IP address) is refused, and the search goes on after it.

#include "core/detect/link_detector.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <string>

#include "support/text.hpp"
#include "support/url.hpp"

namespace pavisk {
namespace {

bool isAsciiAlnum(UChar32 c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isAsciiAlpha(UChar32 c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeChar(UChar32 c) {
  return isAsciiAlnum(c) || c == '+' || c == '-' || c == '.';
}

// Letters and digits of any script, as host names may hold them.
bool isHostChar(UChar32 c) {
  if (c < 0x80)
    return isAsciiAlnum(c) || c == '-' || c == '.';
  return u_isalnum(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

bool isEmailLocalChar(UChar32 c) {
  return isAsciiAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

// Characters that end a link.
bool endsLink(UChar32 c) {
  if (c <= 0x20 || c == 0x7F)
    return true;
  switch (c) {
    case '<':
    case '>':
    case '"':
    case '`':
    case '{':
    case '}':
    case '|':
    case '\\':
    case '^':
    case 0xFFFD:
    case 0x201C:
    case 0x201D:
    case 0x2018:
    case 0x2019:
    case 0x00AB:
    case 0x00BB:
    case 0x3001:
    case 0x3002:
    case 0xFF0C:
    case 0xFF08:
    case 0xFF09:
      return true;
    default:
      break;
  }
  if (u_isUWhiteSpace(c) || u_charType(c) == U_SPACE_SEPARATOR)
    return true;
  const int32_t mask = U_GET_GC_MASK(c);
  if (mask & (U_GC_CC_MASK | U_GC_CF_MASK | U_GC_CS_MASK | U_GC_CO_MASK | U_GC_CN_MASK |
              U_GC_SO_MASK | U_GC_SK_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK)) {
    return true;
  }
  // Variation selectors and other marks after an emoji.
  if (c >= 0xFE00 && c <= 0xFE0F)
    return true;
  return false;
}

class Scanner {
 public:
  explicit Scanner(const icu::UnicodeString& s) : p_(s.getBuffer()), n_(s.length()) {}

  UChar32 at(int32_t i) const {
    if (i < 0 || i >= n_)
      return 0;
    UChar32 c;
    U16_GET(p_, 0, i, n_, c);
    return c;
  }
  UChar32 before(int32_t i) const {
    if (i <= 0 || i > n_)
      return 0;
    UChar32 c;
    int32_t k = i;
    U16_PREV(p_, 0, k, c);
    return c;
  }
  int32_t next(int32_t i) const {
    U16_FWD_1(p_, i, n_);
    return i;
  }
  int32_t length() const { return n_; }
  char16_t unit(int32_t i) const { return p_[i]; }
  bool startsWithIgnoringCase(int32_t i, const char* ascii) const {
    for (int32_t k = 0; ascii[k] != 0; ++k) {
      if (i + k >= n_)
        return false;
      char16_t c = p_[i + k];
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char16_t>(c - 'A' + 'a');
      if (c != static_cast<char16_t>(ascii[k]))
        return false;
    }
    return true;
  }

  // Host characters from i on; returns the end.
  int32_t host(int32_t i) const {
    while (i < n_ && isHostChar(at(i)))
      i = next(i);
    return i;
  }

  // From a host end on: the rest of a link after "/", "?", "#" or ":".
  int32_t rest(int32_t i) const {
    UChar32 c = at(i);
    if (i >= n_ || !(c == '/' || c == '?' || c == '#' || c == ':'))
      return i;
    while (i < n_ && !endsLink(at(i)))
      i = next(i);
    return i;
  }

  // Gives trailing punctuation and unbalanced closing brackets back. The
  // brackets are counted once, so a long run of closers stays linear.
  int32_t trimEnd(int32_t start, int32_t end) const {
    static constexpr char16_t opens[] = {'(', '[', '{'};
    static constexpr char16_t closes[] = {')', ']', '}'};
    int32_t open[3] = {0, 0, 0};
    int32_t close[3] = {0, 0, 0};
    for (int32_t k = start; k < end; ++k) {
      for (int b = 0; b < 3; ++b) {
        if (p_[k] == opens[b])
          ++open[b];
        if (p_[k] == closes[b])
          ++close[b];
      }
    }
    while (end > start) {
      const char16_t c = p_[end - 1];
      if (c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\'' ||
          c == '"' || c == '*') {
        --end;
        continue;
      }
      int b = c == ')' ? 0 : c == ']' ? 1 : c == '}' ? 2 : -1;
      if (b >= 0 && close[b] > open[b]) {
        --close[b];
        --end;
        continue;
      }
      break;
    }
    return end;
  }

  // No link found through the character at i starts before this: a scheme
  // or an e-mail address reaches back over its scheme or local part, any
  // other link starts at i.
  int32_t earliestStart(int32_t i) const {
    const char16_t c = p_[i];
    int32_t s = i;
    if (c == ':') {
      while (s > 0 && isSchemeChar(p_[s - 1]))
        --s;
    } else if (c == '@') {
      while (s > 0 && isEmailLocalChar(p_[s - 1]))
        --s;
    }
    return s;
  }

  // A link with a scheme whose "://" (or "mailto:") starts at `colon`.
  std::optional<Utf16Range> schemeLink(int32_t colon, bool& mailto) const {
    mailto = false;
    int32_t s = colon;
    while (s > 0 && isSchemeChar(p_[s - 1]))
      --s;
    // The scheme starts with a letter; skip leading digits and signs.
    while (s < colon && !isAsciiAlpha(p_[s]))
      ++s;
    if (s == colon)
      return std::nullopt;
    if (s > 0 && isAsciiAlnum(before(s)))
      return std::nullopt;
    if (startsWithIgnoringCase(colon, "://")) {
      int32_t bodyStart = colon + 3;
      int32_t end = bodyStart;
      while (end < n_ && !endsLink(at(end)))
        end = next(end);
      end = trimEnd(bodyStart, end);
      if (end <= bodyStart)
        return std::nullopt;
      // "mailto://…" is an e-mail link too, if an odd one.
      mailto = colon - s == 6 && startsWithIgnoringCase(s, "mailto:");
      return Utf16Range{s, end - s};
    }
    if (colon - s == 6 && startsWithIgnoringCase(s, "mailto:")) {
      if (auto e = email(colon + 1, colon + 1)) {
        if (e->location == colon + 1) {
          mailto = true;
          return Utf16Range{s, e->end() - s};
        }
      }
    }
    return std::nullopt;
  }

  // A "www." link starting at i.
  std::optional<Utf16Range> wwwLink(int32_t i) const {
    UChar32 b = before(i);
    if (i > 0 && (isHostChar(b) || b == '_' || b == '@'))
      return std::nullopt;
    int32_t hostEnd = host(i);
    // Trailing dots belong to the sentence.
    while (hostEnd > i && p_[hostEnd - 1] == '.')
      --hostEnd;
    // "www." plus at least "x.yy".
    int32_t dots = 0;
    for (int32_t k = i + 4; k < hostEnd; ++k) {
      if (p_[k] == '.')
        ++dots;
    }
    if (dots < 1 || p_[i + 4] == '.' || p_[i + 4] == '-')
      return std::nullopt;
    int32_t end = rest(hostEnd);
    end = trimEnd(i, end);
    if (end < hostEnd)
      end = hostEnd;
    return Utf16Range{i, end - i};
  }

  // An e-mail address whose "@" is at `atSign` (or, when searching from a
  // "mailto:", whose local part starts at `from`).
  std::optional<Utf16Range> email(int32_t from, int32_t atSign) const {
    if (from == atSign) {
      // Find the "@" after a mailto: local part.
      int32_t k = from;
      while (k < n_ && isEmailLocalChar(p_[k]))
        ++k;
      if (k >= n_ || p_[k] != '@')
        return std::nullopt;
      atSign = k;
    }
    int32_t s = atSign;
    while (s > from && isEmailLocalChar(p_[s - 1]))
      --s;
    while (s < atSign && p_[s] == '.')
      ++s;
    if (s == atSign || p_[atSign - 1] == '.')
      return std::nullopt;
    if (s > 0 && from == 0 && (isHostChar(before(s)) || before(s) == '@'))
      return std::nullopt;
    int32_t d = atSign + 1;
    int32_t end = d;
    int32_t lastDot = -1;
    while (end < n_) {
      char16_t c = p_[end];
      if (isAsciiAlnum(c) || c == '-') {
        ++end;
      } else if (c == '.' && end > d && p_[end - 1] != '.' && end + 1 < n_ &&
                 isAsciiAlnum(p_[end + 1])) {
        lastDot = end;
        ++end;
      } else {
        break;
      }
    }
    if (lastDot < 0)
      return std::nullopt;
    // The last label has two or more letters.
    int letters = 0;
    for (int32_t k = lastDot + 1; k < end; ++k) {
      if (!isAsciiAlpha(p_[k]))
        return std::nullopt;
      ++letters;
    }
    if (letters < 2)
      return std::nullopt;
    if (end < n_) {
      const UChar32 c = at(end);
      if (c == '@' || (isHostChar(c) && c != '.' && c != '-'))
        return std::nullopt;
    }
    return Utf16Range{s, end - s};
  }

 private:
  const char16_t* p_;
  int32_t n_;
};

void appendPercentEncoded(std::string& out, unsigned char byte) {
  static constexpr char hex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(hex[byte >> 4]);
  out.push_back(hex[byte & 0xF]);
}

bool allowedInUrl(unsigned char c) {
  if (c >= 0x80 || c <= 0x20 || c == 0x7F)
    return false;
  if (isAsciiAlnum(c))
    return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case ':':
    case '/':
    case '?':
    case '#':
    case '[':
    case ']':
    case '@':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The default treatment of one byte: kept when a URL may hold it (also "%"
// that starts an escape), percent-encoded otherwise.
void appendUrlByte(std::string& out, std::string_view link, size_t i) {
  const unsigned char c = static_cast<unsigned char>(link[i]);
  if (c == '%' && i + 2 < link.size() && isHex(link[i + 1]) && isHex(link[i + 2])) {
    out.push_back('%');
  } else if (allowedInUrl(c)) {
    out.push_back(static_cast<char>(c));
  } else {
    appendPercentEncoded(out, c);
  }
}

// The link as a URL. Its host part (user, host and port) starts at
// `authority` (npos when it has none, as "mailto:" links) and runs to the
// first "/", "?" or "#"; then come path, query and fragment.
std::string encodedUrl(std::string_view link, size_t authority) {
  std::string out;
  out.reserve(link.size() + 8);
  size_t i = 0;
  if (authority != std::string_view::npos) {
    for (; i < authority; ++i)
      appendUrlByte(out, link, i);
    size_t authorityEnd = link.find_first_of("/?#", authority);
    if (authorityEnd == std::string_view::npos)
      authorityEnd = link.size();
    // The last "@" ends the user part; any other would be taken for it.
    const size_t lastAt = link.substr(0, authorityEnd).rfind('@');
    for (; i < authorityEnd; ++i) {
      if (link[i] == '@' && i != lastAt)
        appendPercentEncoded(out, '@');
      else
        appendUrlByte(out, link, i);
    }
  }
  enum class Part { path, query, fragment };
  Part part = Part::path;
  for (; i < link.size(); ++i) {
    const char c = link[i];
    if (c == '?' && part == Part::path) {
      part = Part::query;
      out.push_back(c);
    } else if (c == '#' && part != Part::fragment) {
      part = Part::fragment;
      out.push_back(c);
    } else if (c == '#' || c == '[' || c == ']') {
      appendPercentEncoded(out, static_cast<unsigned char>(c));
    } else {
      appendUrlByte(out, link, i);
    }
  }
  return out;
}

enum class LinkKind { scheme, mailto, www, email };

// The URL of a link as written; absent when it does not parse.
std::optional<std::string> urlOf(const icu::UnicodeString& s, Utf16Range r, LinkKind kind) {
  const std::string written = text::toUtf8(s, r.location, r.length);
  std::string url;
  switch (kind) {
    case LinkKind::www:
      url = "http://" + encodedUrl(written, 0);
      break;
    case LinkKind::email:
      url = "mailto:" + encodedUrl(written, std::string_view::npos);
      break;
    case LinkKind::mailto:
      if (written.find("://") != std::string::npos)
        return linkURL(written);
      url = encodedUrl(written, std::string_view::npos);
      break;
    case LinkKind::scheme:
      return linkURL(written);
  }
  if (!Url::parse(url))
    return std::nullopt;
  return url;
}

}  // namespace

LinkSearch searchLinks(const icu::UnicodeString& s, bool emails) {
  LinkSearch search;
  try {
    Scanner sc(s);
    const int32_t n = s.length();
    // No link starts before this: the end of the last refused stretch.
    int32_t from = 0;
    while (from < n) {
      std::optional<Utf16Range> best;
      LinkKind kind = LinkKind::scheme;
      for (int32_t i = from; i < n; ++i) {
        if (best && i >= best->end())
          break;
        const char16_t c = sc.unit(i);
        // Once a link is found, a later trigger matters only when its link
        // could start before that one; the cheap look back spares the scan to
        // the end of the link (which made "http://ahttp://a…" quadratic).
        if (best && sc.earliestStart(i) >= best->location)
          continue;
        std::optional<Utf16Range> found;
        LinkKind foundKind = LinkKind::scheme;
        if (c == ':') {
          bool mailto = false;
          found = sc.schemeLink(i, mailto);
          foundKind = mailto ? LinkKind::mailto : LinkKind::scheme;
        } else if ((c == 'w' || c == 'W') && sc.startsWithIgnoringCase(i, "www.")) {
          found = sc.wwwLink(i);
          foundKind = LinkKind::www;
        } else if (c == '@') {
          found = sc.email(0, i);
          foundKind = LinkKind::email;
        }
        if (!found || found->location < from)
          continue;
        if (!emails && (foundKind == LinkKind::email || foundKind == LinkKind::mailto))
          continue;
        if (!best || found->location < best->location) {
          best = found;
          kind = foundKind;
        }
      }
      if (!best)
        break;
      if (auto url = urlOf(s, *best, kind)) {
        search.link = DetectedLink{*best, std::move(*url)};
        break;
      }
      search.refused.push_back(*best);
      from = best->end();
    }
  } catch (...) {
    // Detection is best effort: an allocation failure means no link.
    search.link.reset();
  }
  return search;
}

std::optional<std::string> linkURL(std::string_view written) {
  const size_t slashes = written.find("://");
  std::string url =
      encodedUrl(written, slashes == std::string::npos ? std::string_view::npos : slashes + 3);
  if (!Url::parse(url))
    return std::nullopt;
  return url;
}

std::optional<std::string> wholeLinkURL(std::string_view written) {
  try {
    const icu::UnicodeString u = text::toUnicode(written);
    const std::optional<DetectedLink> link = searchLinks(u, false).link;
    if (!link || link->range.location != 0 || link->range.length != u.length())
      return std::nullopt;
    // A link with its scheme is encoded as written; a "www." link gains one.
    auto url = linkURL(written);
    if (!url || *url != link->url)
      return std::nullopt;
    return url;
  } catch (...) {
    // An allocation failure means no link, as in the detection.
  }
  return std::nullopt;
}

std::optional<DetectedLink> detectFirstLink(std::string_view text) {
  try {
    return searchLinks(text::toUnicode(text)).link;
  } catch (...) {
    // Detection is best effort: an allocation failure means no link.
  }
  return std::nullopt;
}

}  // namespace pavisk
