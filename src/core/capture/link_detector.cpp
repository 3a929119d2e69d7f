#include "core/capture/link_detector.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/detect/link_detector.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// Last labels that end a file name rather than a domain.
bool isFileExtension(std::string_view label) {
  static constexpr std::array<std::string_view, 23> kExtensions = {
      "txt",  "pdf", "md",   "swift", "js",   "ts",  "py",  "png", "jpg", "jpeg", "gif", "doc",
      "docx", "xls", "xlsx", "csv",   "json", "zip", "mov", "mp4", "mp3", "html", "sh"};
  for (const auto ext : kExtensions) {
    if (ext == label)
      return true;
  }
  return false;
}

// The classes of the bare-domain expression as ICU reads them without regard
// to case: [a-z] also holds the long s and the Kelvin sign, which fold to "s"
// and "k".
bool isDomainLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == 0x017F || c == 0x212A;
}
bool isLabelEdge(char16_t c) {
  return isDomainLetter(c) || (c >= u'0' && c <= u'9');
}
bool isLabelChar(char16_t c) {
  return isLabelEdge(c) || c == u'-';
}
struct BareDomain {
  Utf16Range range;
  Utf16Range lastLabel;
};

// The matches of the bare-domain expression, found as ICU's find() finds them
// but without backtracking. A match starts at a label whose code point before
// is none of \w, "@", "."; its labels ("x.", each starting and ending with a
// letter or digit) are the longest chain that still leaves a last label of
// two or more letters followed by "/" (then the path up to white space) or by
// anything but \w and "@". Which chain that is depends only on where the
// first label ends, so it is worked out once per run of label characters and
// remembered for every label start.
class BareDomains {
 public:
  explicit BareDomains(const icu::UnicodeString& s) : p_(s.getBuffer()), n_(s.length()) {}

  // The first match starting at `from` or later.
  std::optional<BareDomain> next(int32_t from) {
    int32_t p = from;
    while (p < n_) {
      if (!isLabelEdge(p_[p])) {
        ++p;
        continue;
      }
      if (p > 0) {
        UChar32 before;
        int32_t k = p;
        U16_PREV(p_, 0, k, before);
        if (before == '@' || before == '.' || text::isRegexWordCharacter(before)) {
          ++p;
          continue;
        }
      }
      // Every start inside this run of label characters ends its first
      // label where the run ends.
      int32_t runEnd = p;
      while (runEnd < n_ && isLabelChar(p_[runEnd]))
        ++runEnd;
      if (runEnd < n_ && p_[runEnd] == '.' && isLabelEdge(p_[runEnd - 1])) {
        const Ending& e = ending(runEnd + 1);
        if (e.end >= 0)
          return BareDomain{{p, e.end - p}, {e.lastLabel, e.lastLabelEnd - e.lastLabel}};
      }
      p = runEnd;
    }
    return std::nullopt;
  }

 private:
  struct Ending {
    int32_t end = -1;  // -1: no match
    int32_t lastLabel = 0;
    int32_t lastLabelEnd = 0;
  };

  // The end of a label starting at q (the position of its "."); -1 when no
  // label starts there.
  int32_t labelEnd(int32_t q) const {
    if (q >= n_ || !isLabelEdge(p_[q]))
      return -1;
    int32_t e = q;
    while (e < n_ && isLabelChar(p_[e]))
      ++e;
    if (e < n_ && p_[e] == '.' && isLabelEdge(p_[e - 1]))
      return e;
    return -1;
  }

  // The match end when the last label starts at q.
  Ending lastLabelAt(int32_t q) const {
    Ending out;
    int32_t e = q;
    while (e < n_ && isDomainLetter(p_[e]))
      ++e;
    if (e - q < 2)
      return out;
    out.lastLabel = q;
    out.lastLabelEnd = e;
    if (e < n_ && p_[e] == '/') {
      int32_t k = e;
      while (k < n_) {
        UChar32 c;
        int32_t next = k;
        U16_NEXT(p_, next, n_, c);
        if (u_isUWhiteSpace(c))
          break;
        k = next;
      }
      out.end = k;
      return out;
    }
    if (e < n_) {
      UChar32 c;
      U16_GET(p_, 0, e, n_, c);
      if (c == '@' || text::isRegexWordCharacter(c))
        return out;
    }
    out.end = e;
    return out;
  }

  // The match end for labels going on at q: the deepest label of the chain
  // from q that can be the last one.
  const Ending& ending(int32_t q) {
    if (known_.empty())
      known_.resize(static_cast<std::size_t>(n_) + 1);
    auto at = [this](int32_t k) -> std::pair<bool, Ending>& {
      return known_[static_cast<std::size_t>(k)];
    };
    if (at(q).first)
      return at(q).second;
    std::vector<int32_t> chain;
    Ending deeper;
    int32_t k = q;
    while (true) {
      if (at(k).first) {
        deeper = at(k).second;
        break;
      }
      chain.push_back(k);
      const int32_t e = labelEnd(k);
      if (e < 0)
        break;
      k = e + 1;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (deeper.end < 0)
        deeper = lastLabelAt(*it);
      at(*it) = {true, deeper};
    }
    return at(q).second;
  }

  const char16_t* p_;
  int32_t n_;
  // By position: whether the chain from there is worked out, and its end.
  std::vector<std::pair<bool, Ending>> known_;
};

bool overlaps(Utf16Range a, Utf16Range b) {
  return a.location < b.end() && b.location < a.end();
}

// The first bare domain that is not a file name nor inside a refused link.
std::optional<Utf16Range> firstBareDomain(const icu::UnicodeString& text,
                                          const std::vector<Utf16Range>& refused) {
  if (text.indexOf(u'.') < 0)
    return std::nullopt;
  BareDomains domains(text);
  int32_t from = 0;
  while (const auto d = domains.next(from)) {
    from = d->range.end();
    const std::string label = text::toUtf8(text, d->lastLabel.location, d->lastLabel.length);
    if (isFileExtension(text::lowercased(label)))
      continue;
    bool inside = false;
    for (const Utf16Range& r : refused)
      inside = inside || overlaps(r, d->range);
    if (!inside)
      return d->range;
  }
  return std::nullopt;
}

bool splitsPair(const icu::UnicodeString& u, int32_t at) {
  return at > 0 && at < u.length() && U16_IS_LEAD(u.charAt(at - 1)) && U16_IS_TRAIL(u.charAt(at));
}

}  // namespace

std::optional<LinkDetector::Found> LinkDetector::first(const icu::UnicodeString& text) {
  const LinkSearch search = searchLinks(text, false);
  if (search.link) {
    auto url = Url::parse(search.link->url);
    if (!url)
      return std::nullopt;
    // The range must lie within the text and not split a character.
    std::optional<Utf16Range> r = search.link->range;
    if (r->location < 0 || r->length < 0 || r->location > text.length() ||
        r->length > text.length() - r->location || splitsPair(text, r->location) ||
        splitsPair(text, r->end())) {
      r.reset();
    }
    return Found{std::move(*url), r};
  }
  const auto r = firstBareDomain(text, search.refused);
  if (!r)
    return std::nullopt;
  // The domain as written, its path encoded as the detection encodes links.
  const icu::UnicodeString written = text.tempSubString(r->location, r->length);
  int32_t domainEnd = written.indexOf(u'/');
  if (domainEnd < 0)
    domainEnd = written.length();
  for (int32_t i = 0; i < domainEnd; ++i) {
    if (written.charAt(i) >= 0x80)
      return std::nullopt;
  }
  const auto encoded = linkURL("https://" + text::toUtf8(written));
  if (!encoded)
    return std::nullopt;
  auto url = Url::parse(*encoded);
  if (!url)
    return std::nullopt;
  return Found{std::move(*url), r};
}

std::optional<Url> LinkDetector::firstURL(std::string_view text) {
  auto found = first(text::toUnicode(text));
  if (!found)
    return std::nullopt;
  return std::move(found->url);
}

std::optional<Utf16Range> LinkDetector::range(std::string_view text) {
  const auto found = first(text::toUnicode(text));
  if (!found)
    return std::nullopt;
  return found->range;
}

std::optional<Utf16Range> LinkDetector::bareDomainRange(std::string_view text) {
  return firstBareDomain(text::toUnicode(text), {});
}

}  // namespace pavisk
