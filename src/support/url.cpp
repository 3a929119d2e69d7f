/*
 * Parses URLs into parts, resolves references against them, and converts percent escapes and
 * international host names. Url::parse has uriparser check the syntax and locate scheme, host,
 * user info and port, then cuts path, query and fragment from its own copy of the text. Parts stay
 * percent-encoded until queryItems or a host function decodes them. Operations that change a URL
 * build a new text and send it through parse again, so the fields agree with the text.
 */
#include "support/url.hpp"

#include <unicode/uidna.h>
#include <uriparser/Uri.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "support/text.hpp"

namespace pavisk {

namespace {

std::string range(const UriTextRangeA& r) {
  if (r.first == nullptr || r.afterLast == nullptr)
    return {};
  return std::string(r.first, r.afterLast);
}

// Tells an absent part from an empty one, which range() turns into the same empty string.
bool hasRange(const UriTextRangeA& r) {
  return r.first != nullptr && r.afterLast != nullptr;
}

// Owns what uriparser allocates for one URI. `ok` tells the destructor that there are members to
// free. Must not be copied, or both copies would free them.
struct ParsedUri {
  UriUriA uri{};
  bool ok = false;
  ~ParsedUri() {
    if (ok)
      uriFreeUriMembersA(&uri);
  }
};

// The parsed ranges point into `text`, so the string must stay alive and unchanged for as long as
// `parsed` is read.
bool parseInto(ParsedUri& parsed, const std::string& text) {
  const char* errorPos = nullptr;
  parsed.ok = uriParseSingleUriExA(&parsed.uri, text.data(), text.data() + text.size(),
                                   &errorPos) == URI_SUCCESS;
  return parsed.ok;
}

}  // namespace

// The lenient decoder: a "%" without two hex digits after it stays as it is, so "%41%2" gives
// "A%2". It decodes one level only ("%2541" gives "%41"), and "+" stays a plus sign.
std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = text::hexDigitValue(text[i + 1]);
      const int lo = text::hexDigitValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  // Escapes may spell bytes that are not UTF-8 ("%FF").
  return text::sanitizeUtf8(out);
}

// Absent on a truncated or malformed escape, or when the decoded bytes are not UTF-8: "%4", "%zz"
// and "%FF" all fail.
std::optional<std::string> strictPercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size())
      return std::nullopt;
    const int hi = text::hexDigitValue(text[i + 1]);
    const int lo = text::hexDigitValue(text[i + 2]);
    if (hi < 0 || lo < 0)
      return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (!text::isValidUtf8(out))
    return std::nullopt;
  return out;
}

namespace {

// Percent-encodes every byte but letters, digits and those in `kept`.
std::string percentEncodeKeeping(std::string_view text, std::string_view kept) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || kept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      // Encoding goes byte by byte, so "é" (C3 A9) becomes "%C3%A9". Neither caller keeps "%", so
      // text that already has escapes is escaped again.
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace

// "&", "=" and "+" pass through and keep their meaning as separators: "a=b c" becomes "a=b%20c".
std::string percentEncodeForQuery(std::string_view text) {
  return percentEncodeKeeping(text, "-._~!$&'()*+,;=:@/?");
}

std::string fileURL(std::string_view absolutePath) {
  return "file://" + percentEncodeKeeping(absolutePath, "-._~!$&'()*+,;=:@/");
}

std::optional<Url> Url::parse(std::string_view textView) {
  Url url;
  url.text_ = std::string(textView);
  if (url.text_.empty())
    return std::nullopt;
  ParsedUri parsed;
  if (!parseInto(parsed, url.text_))
    return std::nullopt;
  const UriUriA& u = parsed.uri;

  url.scheme_ = range(u.scheme);
  // Only the scheme field is lowered; text_ keeps the spelling given. The cast matters because
  // tolower is undefined for negative values.
  for (char& c : url.scheme_)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  url.host_ = range(u.hostText);
  if (hasRange(u.hostText))
    url.hostStart_ = static_cast<std::size_t>(u.hostText.first - url.text_.data());
  if (hasRange(u.userInfo))
    url.userInfo_ = range(u.userInfo);
  // A port is a number from 0 to 65535 (leading zeros allowed); anything
  // larger names no port.
  if (hasRange(u.portText)) {
    const std::string port = range(u.portText);
    int value = 0;
    bool valid = !port.empty();
    for (const char c : port) {
      // Checked after each digit, so `value` stays below 655360 and can't overflow however long
      // the port is. A bad port doesn't make the URL invalid.
      if (c < '0' || c > '9' || (value = value * 10 + (c - '0')) > 65535) {
        valid = false;
        break;
      }
    }
    if (valid)
      url.port_ = value;
  }
  // Path, query and fragment are cut from the text itself: uriparser points
  // empty parts at a shared constant, not into the text.
  const std::string& t = url.text_;
  std::size_t pos = url.scheme_.empty() ? 0 : url.scheme_.size() + 1;
  if (t.compare(pos, 2, "//") == 0) {
    pos = t.find_first_of("/?#", pos + 2);
    if (pos == std::string::npos)
      pos = t.size();
  }
  const std::size_t fragmentStart = t.find('#', pos);
  // npos is the largest value, so min picks whichever mark exists. A "?" behind the "#" belongs to
  // the fragment: "/a#b?c" has no query.
  const std::size_t pathEnd = std::min(t.find('?', pos), fragmentStart);
  url.path_ = t.substr(pos, (pathEnd == std::string::npos ? t.size() : pathEnd) - pos);
  if (pathEnd != std::string::npos && t[pathEnd] == '?') {
    const std::size_t queryEnd = fragmentStart == std::string::npos ? t.size() : fragmentStart;
    url.query_ = t.substr(pathEnd + 1, queryEnd - pathEnd - 1);
  }
  if (fragmentStart != std::string::npos)
    url.fragment_ = t.substr(fragmentStart + 1);
  return url;
}

// Splits at "&" and at the first "=" before decoding, so an escaped "%26" or "%3D" stays inside
// its name or value. "k=a=b" gives the value "a=b"; empty pieces, as in "a&&b", are dropped.
std::vector<UrlQueryItem> Url::queryItems() const {
  std::vector<UrlQueryItem> items;
  if (!query_)
    return items;
  std::string_view q = *query_;
  std::size_t start = 0;
  while (start <= q.size()) {
    std::size_t end = q.find('&', start);
    if (end == std::string_view::npos)
      end = q.size();
    const std::string_view part = q.substr(start, end - start);
    if (!part.empty()) {
      const std::size_t eq = part.find('=');
      UrlQueryItem item;
      item.name = percentDecode(part.substr(0, eq));
      if (eq != std::string_view::npos)
        item.value = percentDecode(part.substr(eq + 1));
      items.push_back(std::move(item));
    }
    start = end + 1;
  }
  return items;
}

// The first item with the name wins; names are compared decoded and with case.
std::optional<std::string> Url::queryValue(std::string_view name) const {
  for (const auto& item : queryItems()) {
    if (item.name == name)
      return item.value;
  }
  return std::nullopt;
}

std::optional<Url> Url::resolving(std::string_view reference) const {
  if (!isAbsolute())
    return std::nullopt;
  ParsedUri base;
  if (!parseInto(base, text_))
    return std::nullopt;
  // A named copy, because `relative` and possibly `resolved` point into it until the function
  // returns.
  const std::string refText(reference);
  ParsedUri relative;
  if (!parseInto(relative, refText))
    return std::nullopt;
  ParsedUri resolved;
  if (uriAddBaseUriA(&resolved.uri, &relative.uri, &base.uri) != URI_SUCCESS)
    return std::nullopt;
  // `resolved` was not filled by parseInto, so the flag is set by hand to have its members freed,
  // also on the early returns below.
  resolved.ok = true;
  int length = 0;
  if (uriToStringCharsRequiredA(&resolved.uri, &length) != URI_SUCCESS)
    return std::nullopt;
  // The required length leaves out the terminating null, which uriToStringA writes as well; the
  // resize below cuts it off again.
  std::string out(static_cast<std::size_t>(length) + 1, '\0');
  if (uriToStringA(out.data(), &resolved.uri, length + 1, nullptr) != URI_SUCCESS)
    return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return parse(out);
}

std::optional<Url> Url::replacingHost(std::string_view host) const {
  if (hostStart_ == std::string::npos)
    return std::nullopt;
  std::string text = text_;
  // host_ is the host as spelled in the text, so its size is exactly the span to replace. User
  // info, port and path stay; the new host must already be in URL form.
  text.replace(hostStart_, host_.size(), host);
  return parse(text);
}

namespace {

// Opened once on first use; null if that failed, which makes conversions absent. The
// nontransitional options keep "ß" as a letter of its own: "faß" becomes "xn--fa-hia", not "fass".
const UIDNA* idna() {
  static const std::unique_ptr<UIDNA, void (*)(UIDNA*)> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* made =
        uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
                        &status);
    return std::unique_ptr<UIDNA, void (*)(UIDNA*)>(U_SUCCESS(status) ? made : nullptr,
                                                    [](UIDNA* p) {
                                                      if (p != nullptr)
                                                        uidna_close(p);
                                                    });
  }();
  return instance.get();
}

// One IDNA conversion of UTF-8 text; absent when it reports an error.
template <typename Convert>
std::optional<std::string> idnaConverted(std::string_view text, Convert convert) {
  // The limit also bounds the buffer below, to 4160 bytes at most. A result that doesn't fit is
  // reported by ICU as a failed status.
  if (idna() == nullptr || text.size() > 1024)
    return std::nullopt;
  std::string out(text.size() * 4 + 64, '\0');
  UErrorCode status = U_ZERO_ERROR;
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const int32_t length = convert(idna(), text.data(), static_cast<int32_t>(text.size()), out.data(),
                                 static_cast<int32_t>(out.size()), &info, &status);
  // Both checks are needed: names that break the IDNA rules are reported in info.errors while the
  // status stays a success.
  if (U_FAILURE(status) || info.errors != 0 || length < 0)
    return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// A host whose escapes can't be decoded is taken as written. An ASCII result is returned without
// conversion, its case unchanged.
std::optional<std::string> asciiHost(std::string_view host) {
  const std::string decoded = strictPercentDecode(host).value_or(std::string(host));
  if (isAscii(decoded))
    return decoded;
  return idnaConverted(decoded, uidna_nameToASCII_UTF8);
}

// Converts label by label, so one that fails is shown as written while the others are still
// decoded. Dots are copied, which keeps empty labels and a trailing dot.
std::string displayHost(std::string_view host) {
  const std::string decoded = strictPercentDecode(host).value_or(std::string(host));
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = decoded.find('.', start);
    const std::string_view label =
        std::string_view(decoded).substr(start, dot == std::string::npos ? dot : dot - start);
    std::optional<std::string> shown;
    if (label.size() > 4 && text::equalsIgnoringCase(label.substr(0, 4), "xn--"))
      shown = idnaConverted(label, uidna_labelToUnicodeUTF8);
    out += shown ? *shown : std::string(label);
    if (dot == std::string::npos)
      break;
    out += '.';
    start = dot + 1;
  }
  return out;
}

}  // namespace pavisk
