#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pavisk::TextFilter {

// The words of a query: split at white space, empty pieces dropped, kept as typed.
std::vector<std::string> words(std::string_view query);
// Whether every word of the query occurs in the text (anywhere, ignoring case
// and diacritical marks). A query without words matches every text.
bool matches(std::string_view query, std::string_view text);
// 2 when every word of the query occurs in the title (also for a query
// without words), otherwise 1.
int rank(std::string_view query, std::string_view title);

}  // namespace pavisk::TextFilter
