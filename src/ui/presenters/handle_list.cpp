/*
 * Edits the handle list as text: each function takes the current handles, builds a changed copy
 * and returns it joined with ", ", leaving the caller to save it.
 */
#include "ui/presenters/handle_list.hpp"

#include <algorithm>

#include "support/text.hpp"

namespace pavisk::ui {

bool isAppleID(std::string_view handle) {
  return handle.find('@') != std::string_view::npos;
}

bool sameHandle(std::string_view a, std::string_view b) {
  // An address and a number fall through to the exact comparison, which can't match since only one
  // holds "@".
  if (isAppleID(a) && isAppleID(b))
    return text::equalsIgnoringCase(a, b);
  return a == b;
}

std::optional<std::string> addingHandles(const std::vector<std::string>& current,
                                         std::string_view draft) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Without a further comma the end of the draft is used, and start then passes the size and ends
  // the loop. "a,,b" yields "a", an empty piece that is dropped, and "b".
  while (start <= draft.size()) {
    const std::size_t comma = std::min(draft.find(',', start), draft.size());
    std::string piece = text::trimSpacesAndTabs(draft.substr(start, comma - start));
    if (!piece.empty())
      pieces.push_back(std::move(piece));
    start = comma + 1;
  }
  if (pieces.empty())
    return std::nullopt;
  std::vector<std::string> handles = current;
  for (std::string& piece : pieces) {
    // Searches the growing list, so a repeat within the draft is caught too and the first spelling
    // stays.
    const bool known = std::any_of(handles.begin(), handles.end(),
                                   [&](const std::string& h) { return sameHandle(h, piece); });
    if (!known)
      handles.push_back(std::move(piece));
  }
  return text::joined(handles, ", ");
}

std::string removingHandle(const std::vector<std::string>& current, std::string_view handle) {
  // Compares exactly, unlike sameHandle, so the caller must pass the handle as it is listed.
  std::vector<std::string> rest;
  for (const std::string& h : current)
    if (h != handle)
      rest.push_back(h);
  return text::joined(rest, ", ");
}

}  // namespace pavisk::ui
