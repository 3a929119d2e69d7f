/*
 * Breaks a raw request target into path and query items and looks up request headers by name. The
 * target is cut at its delimiters first and only then decoded, piece by piece, so an escaped
 * delimiter never splits anything.
 */
#include "core/server/http_message.hpp"

#include "support/url.hpp"

namespace pavisk {

namespace {

bool equalsWithoutCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    // Only ASCII letters are folded; other bytes must match exactly.
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

std::string decodedOrAsWritten(std::string_view text) {
  if (auto decoded = strictPercentDecode(text))
    return std::move(*decoded);
  return std::string(text);
}

}  // namespace

// The pointer refers into `headers` and lasts only until that vector changes.
const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsWithoutCase(key, name))
      return &value;
  }
  return nullptr;
}

void splitTarget(std::string_view target, std::string& path,
                 std::vector<std::pair<std::string, std::string>>& query) {
  query.clear();
  // Browsers never send a fragment; should one come, it is no part of the
  // path or the query.
  target = target.substr(0, target.find('#'));
  const std::size_t mark = target.find('?');
  // `target` must not view `path` itself, which is overwritten here before the query is read.
  path = std::string(target.substr(0, mark));
  if (mark == std::string_view::npos)
    return;
  std::string_view rest = target.substr(mark + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    // Without the npos test, npos + 1 would wrap to 0 and the loop would never end.
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (piece.empty())
      continue;
    const std::size_t eq = piece.find('=');
    // "x=1&&y&z=a=b" gives (x, 1), (y, empty), (z, a=b).
    std::string name = decodedOrAsWritten(piece.substr(0, eq));
    std::string value =
        eq == std::string_view::npos ? std::string() : decodedOrAsWritten(piece.substr(eq + 1));
    query.emplace_back(std::move(name), std::move(value));
  }
}

}  // namespace pavisk
