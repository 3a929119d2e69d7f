#pragma once

// An absolute or relative URL reference, parsed with uriparser (RFC 3986).
// The text is kept exactly as given: nothing is normalised.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pavisk {

struct UrlQueryItem {
  std::string name;
  std::optional<std::string> value;  // absent for "?flag", empty for "?flag="
  bool operator==(const UrlQueryItem&) const = default;
};

class Url {
 public:
  // Absent when the text is not a valid URI reference (RFC 3986), including
  // texts with spaces or other characters that must be percent-encoded.
  static std::optional<Url> parse(std::string_view text);

  // The text as given.
  const std::string& absoluteString() const { return text_; }
  // Lower-cased scheme ("https"); empty for a relative reference.
  const std::string& scheme() const { return scheme_; }
  // The host as written (no lower-casing, IPv6 without brackets); empty when
  // there is none.
  const std::string& host() const { return host_; }
  // The user information before "@" in the authority ("user:password"), as
  // written; absent when the text has none, empty for "http://@host".
  const std::optional<std::string>& userInfo() const { return userInfo_; }
  // Absent when none is written or it is beyond 65535.
  std::optional<int> port() const { return port_; }
  // The path as written ("/a/b"), percent-encoding kept.
  const std::string& path() const { return path_; }
  std::optional<std::string> query() const { return query_; }
  std::optional<std::string> fragment() const { return fragment_; }
  // Query items with percent-escapes ("%20", "+" stays "+") decoded.
  std::vector<UrlQueryItem> queryItems() const;
  // The value of the first query item with the name; absent when there is none.
  std::optional<std::string> queryValue(std::string_view name) const;
  bool isAbsolute() const { return !scheme_.empty(); }

  // Resolves a relative reference against this (absolute) URL.
  std::optional<Url> resolving(std::string_view reference) const;
  // The same address with `host` written in place of its host; absent when
  // it has none or the result does not parse.
  std::optional<Url> replacingHost(std::string_view host) const;

  bool operator==(const Url& other) const { return text_ == other.text_; }

 private:
  std::string text_;
  std::string scheme_;
  std::string host_;
  std::size_t hostStart_ = std::string::npos;  // where the host stands in text_
  std::optional<std::string> userInfo_;
  std::optional<int> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Decodes %XX escapes (invalid escapes stay as they are; "+" is kept). Bytes
// that do not form UTF-8 become U+FFFD.
std::string percentDecode(std::string_view text);

// Decodes %XX escapes strictly ("+" is kept): absent when an escape is
// malformed ("%", "%4", "%zz") or the decoded bytes are not UTF-8.
std::optional<std::string> strictPercentDecode(std::string_view text);

// A host as the network takes it: percent-escapes decoded and a name with
// letters beyond ASCII converted label by label to its IDNA form ("bücher"
// becomes "xn--bcher-kva"; UTS #46, non-transitional, as browsers do); an
// ASCII name as it is. Absent when the name is no valid IDNA domain name.
std::optional<std::string> asciiHost(std::string_view host);

// A host as a person reads it: percent-escapes decoded and every "xn--" label
// shown in Unicode ("xn--caf-dma.example" reads "café.example"); a label that
// does not convert, and the rest of the name, stay as written.
std::string displayHost(std::string_view host);

// Percent-encodes every byte outside the characters a URL query may hold as
// they are (letters, digits and "-._~!$&'()*+,;=:@/?").
std::string percentEncodeForQuery(std::string_view text);

// The "file://" address of an absolute path, every byte outside the
// characters a URL path may hold as they are (letters, digits and
// "-._~!$&'()*+,;=:@/") percent-encoded.
std::string fileURL(std::string_view absolutePath);

}  // namespace pavisk
