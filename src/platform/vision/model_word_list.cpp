#include "platform/vision/model_word_list.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "support/text.hpp"

namespace pavisk {

namespace {

// The entries of a traineddata file's table that hold the line recogniser's
// word graph and its character set (TESSDATA_LSTM_SYSTEM_DAWG and
// TESSDATA_LSTM_UNICHARSET).
constexpr std::size_t kWordGraphEntry = 19;
constexpr std::size_t kCharacterSetEntry = 21;
// A table has at most this many entries.
constexpr std::int32_t kMostTableEntries = 64;
// The word graph's header: a 16-bit number that says the byte order, the
// size of the character set and the number of edges (32 bits each), then
// the edges, 64 bits each.
constexpr std::int16_t kWordGraphMagic = 42;
constexpr std::size_t kWordGraphHeader = 2 + 4 + 4;
// An edge's flags, above its character: the node's last edge, a backward
// edge, the end of a word. The next node's number lies above the flags.
constexpr std::uint64_t kLastEdgeFlag = 1;
constexpr std::uint64_t kBackwardEdgeFlag = 2;
constexpr std::uint64_t kWordEndFlag = 4;
constexpr int kFlagBits = 3;

template <typename T>
T readAt(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

// The file, mapped read-only.
struct ModelWordList::Mapping {
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;
  ~Mapping() {
    if (bytes != nullptr)
      ::munmap(const_cast<unsigned char*>(bytes), size);
  }
};

ModelWordList::ModelWordList(std::unique_ptr<Mapping> mapping) : mapping_(std::move(mapping)) {}

ModelWordList::~ModelWordList() = default;

std::unique_ptr<ModelWordList> ModelWordList::open(const std::filesystem::path& modelFile) {
  const int fd = ::open(modelFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat status {};
  auto mapping = std::make_unique<Mapping>();
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    void* bytes =
        ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (bytes != MAP_FAILED) {
      mapping->bytes = static_cast<const unsigned char*>(bytes);
      mapping->size = static_cast<std::size_t>(status.st_size);
    }
  }
  ::close(fd);
  if (mapping->bytes == nullptr)
    return nullptr;
  const unsigned char* bytes = mapping->bytes;
  const std::size_t size = mapping->size;

  // The table: the number of entries, then each entry's offset (-1 for
  // none); an entry ends where the next one present begins.
  if (size < sizeof(std::int32_t))
    return nullptr;
  const auto entries = readAt<std::int32_t>(bytes);
  if (entries <= static_cast<std::int32_t>(kCharacterSetEntry) || entries > kMostTableEntries ||
      sizeof(std::int32_t) + static_cast<std::size_t>(entries) * sizeof(std::int64_t) > size)
    return nullptr;
  std::vector<std::int64_t> offsets(static_cast<std::size_t>(entries));
  for (std::size_t i = 0; i < offsets.size(); ++i)
    offsets[i] = readAt<std::int64_t>(bytes + sizeof(std::int32_t) + i * sizeof(std::int64_t));
  const auto entry = [&](std::size_t index) -> std::optional<std::pair<std::size_t, std::size_t>> {
    const std::int64_t begin = offsets[index];
    if (begin < 0 || static_cast<std::uint64_t>(begin) > size)
      return std::nullopt;
    std::int64_t end = static_cast<std::int64_t>(size);
    for (std::size_t next = index + 1; next < offsets.size(); ++next) {
      if (offsets[next] != -1) {
        end = offsets[next];
        break;
      }
    }
    if (end < begin || static_cast<std::uint64_t>(end) > size)
      return std::nullopt;
    return std::pair{static_cast<std::size_t>(begin), static_cast<std::size_t>(end)};
  };
  const auto graph = entry(kWordGraphEntry);
  const auto characters = entry(kCharacterSetEntry);
  if (!graph || !characters || graph->second - graph->first < kWordGraphHeader)
    return nullptr;

  std::unique_ptr<ModelWordList> list(new ModelWordList(std::move(mapping)));

  // The character set: its size on the first line, then a line per
  // character, the character first (the space is written "NULL").
  const std::string_view set(reinterpret_cast<const char*>(bytes + characters->first),
                             characters->second - characters->first);
  std::size_t at = set.find('\n');
  int number = 0;
  while (at != std::string_view::npos && at + 1 < set.size()) {
    const std::size_t lineEnd = set.find('\n', at + 1);
    const std::string_view line = set.substr(
        at + 1, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - at - 1);
    const std::string_view character = line.substr(0, line.find(' '));
    if (!character.empty() && !(number == 0 && character == "NULL")) {
      list->characters_.emplace(character, number);
      list->longestCharacter_ = std::max(list->longestCharacter_, character.size());
    }
    ++number;
    at = lineEnd;
  }

  const unsigned char* header = bytes + graph->first;
  const auto characterCount = readAt<std::int32_t>(header + 2);
  const auto edgeCount = readAt<std::int32_t>(header + 6);
  if (readAt<std::int16_t>(header) != kWordGraphMagic || characterCount <= 0 || edgeCount <= 0 ||
      static_cast<std::size_t>(edgeCount) >
          (graph->second - graph->first - kWordGraphHeader) / sizeof(std::uint64_t))
    return nullptr;
  list->edges_ = header + kWordGraphHeader;
  list->edgeCount_ = edgeCount;
  // The character takes the bits needed for the set's size and one more
  // value (no character).
  while ((std::int64_t{1} << list->flagShift_) < std::int64_t{characterCount} + 1)
    ++list->flagShift_;
  if (list->flagShift_ + kFlagBits >= 64 || list->characters_.empty())
    return nullptr;
  return list;
}

std::uint64_t ModelWordList::edge(std::int64_t index) const {
  return readAt<std::uint64_t>(edges_ + static_cast<std::size_t>(index) * sizeof(std::uint64_t));
}

bool ModelWordList::holds(std::string_view text) const {
  // The text as the model's characters, the longest that fits first.
  std::vector<int> word;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = std::min(longestCharacter_, text.size() - at);
    for (; length > 0; --length) {
      const auto found = characters_.find(std::string(text.substr(at, length)));
      if (found != characters_.end()) {
        word.push_back(found->second);
        break;
      }
    }
    if (length == 0)
      return false;
    at += length;
  }
  if (word.empty())
    return false;
  const std::uint64_t characterMask = (std::uint64_t{1} << flagShift_) - 1;
  std::int64_t node = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const bool last = i + 1 == word.size();
    std::optional<std::uint64_t> taken;
    // A node's edges lie one after the other from the node's number on, the
    // last one marked.
    for (std::int64_t index = node; index < edgeCount_; ++index) {
      const std::uint64_t record = edge(index);
      const std::uint64_t flags = record >> flagShift_;
      const bool backward = (flags & kBackwardEdgeFlag) != 0;
      if (!backward && static_cast<int>(record & characterMask) == word[i] &&
          (!last || (flags & kWordEndFlag) != 0)) {
        taken = record;
        break;
      }
      if ((flags & kLastEdgeFlag) != 0)
        break;
    }
    if (!taken)
      return false;
    node = static_cast<std::int64_t>(*taken >> (flagShift_ + kFlagBits));
    // Node 0 after a character: no word goes on from here.
    if (!last && (node == 0 || node >= edgeCount_))
      return false;
  }
  return true;
}

bool ModelWordList::holdsWord(std::string_view word) const {
  if (holds(word))
    return true;
  const std::string small = text::lowercased(word);
  return holds(small) || holds(text::uppercasingFirst(small));
}

bool ModelWordList::knows(std::string_view word) const {
  const std::string bare = text::trimming(
      word, [](UChar32 c) { return text::isPunctuation(c) || text::isWhitespaceOrNewline(c); });
  if (bare.empty())
    return false;
  if (holdsWord(bare))
    return true;
  // "Luigi's", "we'll": the word before an apostrophe and one or two
  // letters (as a model reads them: "Σοφία'ς", "Ελένη'5").
  for (const std::string_view apostrophe : {"'", "\xE2\x80\x99"}) {
    const std::size_t at = bare.rfind(apostrophe);
    if (at == std::string::npos || at == 0)
      continue;
    const std::vector<UChar32> after = text::codePoints(bare.substr(at + apostrophe.size()));
    const bool clitic = !after.empty() && after.size() <= 2 &&
                        std::all_of(after.begin(), after.end(), [](UChar32 c) {
                          return text::isLetter(c) || text::isNumber(c);
                        });
    if (clitic && holdsWord(std::string_view(bare).substr(0, at)))
      return true;
  }
  if (bare.find('-') != std::string::npos) {
    std::size_t from = 0;
    for (std::size_t dash = bare.find('-'); from <= bare.size(); dash = bare.find('-', from)) {
      const std::string_view part = std::string_view(bare).substr(
          from, dash == std::string::npos ? std::string::npos : dash - from);
      if (part.empty() || !holdsWord(part))
        return false;
      if (dash == std::string::npos)
        return true;
      from = dash + 1;
    }
  }
  return false;
}

}  // namespace pavisk
