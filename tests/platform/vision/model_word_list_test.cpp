/*
 * Builds small model files byte by byte in a temporary folder and checks what ModelWordList
 * answers for them, then asks the same of installed tesseract models. Words are given as lists of
 * indices into a character vector; modelFileOf packs them into bytes, written saves these, and
 * open reads them back. holds is tested on exact words, knows on words with capitals, punctuation,
 * hyphens and apostrophes. The damaged files are made by patching fixed byte offsets, so those
 * offsets must change together with the layout modelFileOf writes.
 */
#include "platform/vision/model_word_list.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::TempFolder;

// The closing slash is needed, since file names are appended directly.
constexpr const char* kModels = "/usr/share/tesseract-ocr/5/tessdata/";

// Writes the value in the machine's own byte order and at exactly the width of T, so the casts at
// the calls decide the field sizes.
template <typename T>
void append(std::string& bytes, T value) {
  char raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  bytes.append(raw, sizeof value);
}

// A model file as tesseract lays it out, with only a character set and a
// word graph: the graph a plain tree of the words (a word graph need not
// share endings), each node's edges one after the other, the last marked.
std::string modelFileOf(const std::vector<std::string>& characters,
                        const std::vector<std::vector<int>>& words) {
  // The tree: each node's children by character.
  struct Node {
    // A child of 0 means that no node follows: 0 is the root, which is never a child.
    std::map<int, std::size_t> children;
    std::map<int, bool> ends;
  };
  std::vector<Node> nodes(1);
  for (const std::vector<int>& word : words) {
    std::size_t node = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (i + 1 == word.size()) {
        nodes[node].ends[word[i]] = true;
        // Keeps a longer word's branch if that word came first: adding "cat" after "cats" must not
        // reset the node that leads to "s".
        if (!nodes[node].children.contains(word[i]))
          nodes[node].children[word[i]] = 0;
        continue;
      }
      // A new character gets 0 here, as does one that so far only ended a word, so both receive a
      // node now.
      std::size_t next = nodes[node].children[word[i]];
      if (next == 0) {
        next = nodes.size();
        nodes.push_back({});
        nodes[node].children[word[i]] = next;
      }
      node = next;
    }
  }
  // Each node's first edge.
  std::vector<std::int64_t> firstEdge(nodes.size(), 0);
  // Links count edges, not nodes, so every node's start must be known before the first edge is
  // written.
  std::int64_t edges = 0;
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    firstEdge[n] = edges;
    edges += static_cast<std::int64_t>(nodes[n].children.size());
  }
  // The fewest bits that can hold the character count itself: 8 characters need 4 bits, since 8
  // does not fit in 3.
  int shift = 0;
  while ((1 << shift) < static_cast<int>(characters.size()) + 1)
    ++shift;
  std::string graph;
  // The graph's header takes 2 + 4 + 4 = 10 bytes, and the edges follow at 8 bytes each.
  append(graph, std::int16_t{42});
  append(graph, static_cast<std::int32_t>(characters.size()));
  append(graph, static_cast<std::int32_t>(edges));
  for (const Node& node : nodes) {
    std::size_t index = 0;
    for (const auto& [character, child] : node.children) {
      std::uint64_t flags = 0;
      if (++index == node.children.size())
        flags |= 1;  // the node's last edge
      if (node.ends.contains(character))
        flags |= 4;  // a word ends here
      const std::uint64_t next = child == 0 ? 0 : static_cast<std::uint64_t>(firstEdge[child]);
      // Character lowest, then three flag bits, then the link. With shift 4, the "t" of "cat" that
      // also leads on to "cats" at edge 10 is 3 | 4 << 4 | 10 << 7 = 1347.
      append(graph, static_cast<std::uint64_t>(character) | flags << shift | next << (shift + 3));
    }
  }
  std::string set = std::to_string(characters.size()) + "\n";
  for (const std::string& character : characters)
    set += character + " 0 0,255 Common 0 0 0 " + character + "\n";

  // The table: 24 entries, the character set (21) and the graph (19).
  constexpr std::int32_t kEntries = 24;
  std::string file;
  append(file, kEntries);
  // 4 + 8 * 24 = 196, where the graph begins; an offset of -1 marks an entry as absent.
  const std::int64_t start = 4 + 8 * kEntries;
  for (std::int32_t i = 0; i < kEntries; ++i) {
    std::int64_t offset = -1;
    if (i == 19)
      offset = start;
    else if (i == 21)
      offset = start + static_cast<std::int64_t>(graph.size());
    append(file, offset);
  }
  return file + graph + set;
}

std::string written(const TempFolder& folder, const std::string& name, const std::string& bytes) {
  const std::string path = (folder / name).string();
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(ModelWordListTest, AWordIsHeldWhenItsCharactersLeadToAWordsEnd) {
  TempFolder folder;
  // 0 is the space; "ca" is only on the way to "cat" and "car"; "é" is one
  // character of two bytes; "ch" one character of two letters.
  const std::vector<std::string> characters = {"NULL", "c", "a", "t", "r", "é", "ch", "s"};
  const auto list = ModelWordList::open(
      written(folder, "small.traineddata",
              modelFileOf(characters, {{1, 2, 3}, {1, 2, 4}, {5, 3, 5}, {6, 2, 3}, {1, 2, 3, 7}})));
  ASSERT_NE(list, nullptr);
  struct HeldCase {
    const char* text;
    bool held;
  };
  // "catr" fails because only "s" follows "cat", and "Cat" because holds does not fold case.
  const std::vector<HeldCase> cases = {
      {"cat", true},   {"car", true}, {"ca", false},  {"cats", true},
      {"catr", false}, {"été", true}, {"chat", true}, {"é", false},
      {"dog", false},  {"", false},   {"Cat", false}, {"cat ", false},
  };
  for (const HeldCase& c : cases)
    EXPECT_EQ(list->holds(c.text), c.held) << c.text;
}

TEST(ModelWordListTest, AWordIsKnownAsItMayStandInALine) {
  TempFolder folder;
  const std::vector<std::string> characters = {"NULL", "c", "a", "t", "r"};
  const auto list = ModelWordList::open(
      written(folder, "small.traineddata", modelFileOf(characters, {{1, 2, 3}, {1, 2, 4}})));
  ASSERT_NE(list, nullptr);
  struct KnownCase {
    const char* word;
    bool known;
  };
  // Both sides of a hyphen must be known, so "car-dog" fails. After an apostrophe "s", "ll" and
  // "5" pass but "tar" does not.
  const std::vector<KnownCase> cases = {
      {"cat", true},     {"Cat", true},      {"CAT", true},      {"cat,", true},
      {"(car)", true},   {"\"Car.\"", true}, {"cat's", true},    {"cat\xE2\x80\x99s", true},
      {"car-cat", true}, {"car-dog", false}, {"cats", false},    {"c-a-t", false},
      {"cat'll", true},  {"cat'5", true},    {"cat'tar", false}, {"'cat", true},
      {"...", false},    {"", false},        {"®cat", false}, {"cat°", false},
  };
  for (const KnownCase& c : cases)
    EXPECT_EQ(list->knows(c.word), c.known) << c.word;
}

TEST(ModelWordListTest, AFileThatHoldsNoListOpensAsNone) {
  TempFolder folder;
  const std::string good = modelFileOf({"NULL", "a"}, {{1}});
  std::string badMagic = good;
  // Byte 196 is the low byte of the graph's leading 42.
  badMagic[4 + 8 * 24] = 41;
  std::string tooManyEdges = good;
  // Byte 202 is the low byte of the edge count: 100 edges would need 800 bytes, far more than
  // follow.
  tooManyEdges[4 + 8 * 24 + 6] = 100;
  std::string noGraph = good;
  const std::int64_t none = -1;
  std::memcpy(noGraph.data() + 4 + 8 * 19, &none, sizeof none);
  // The last case stops at byte 210, halfway through the only edge, which spans bytes 206 to 213.
  const std::vector<std::pair<const char*, std::string>> files = {
      {"empty", ""},
      {"short", "\x18\0\0"},
      {"no table", std::string(64, '\0')},
      {"bad magic", badMagic},
      {"more edges than bytes", tooManyEdges},
      {"no graph", noGraph},
      {"cut short", good.substr(0, 4 + 8 * 24 + 10 + 4)},
  };
  for (const auto& [name, bytes] : files)
    EXPECT_EQ(ModelWordList::open(written(folder, "bad.traineddata", bytes)), nullptr) << name;
  EXPECT_EQ(ModelWordList::open(folder / "missing.traineddata"), nullptr);
  EXPECT_EQ(ModelWordList::open(folder.path()), nullptr);
  // The undamaged bytes do open, so the patched copies are refused for their damage alone.
  EXPECT_NE(ModelWordList::open(written(folder, "good.traineddata", good)), nullptr);
}

// Needs the three models installed under kModels. The refused words are mostly one script's
// letters imitating another's, as Latin "Bopnc" does "Борис".
TEST(ModelWordListTest, TheInstalledModelsListsKnowTheirScriptsWordsNotTheirLookAlikes) {
  const auto latin = ModelWordList::open(std::string(kModels) + "Latin.traineddata");
  const auto cyrillic = ModelWordList::open(std::string(kModels) + "Cyrillic.traineddata");
  const auto greek = ModelWordList::open(std::string(kModels) + "Greek.traineddata");
  ASSERT_NE(latin, nullptr);
  ASSERT_NE(cyrillic, nullptr);
  ASSERT_NE(greek, nullptr);
  for (const char* word : {"lemons", "Friday,", "Luigi's", "Größe", "Netflix"})
    EXPECT_TRUE(latin->knows(word)) << word;
  for (const char* word : {"Bopnc", "EkaTepnHa", "Сахар", "1kg"})
    EXPECT_FALSE(latin->knows(word)) << word;
  for (const char* word : {"Борис", "Екатерина", "молоко"})
    EXPECT_TRUE(cyrillic->knows(word)) << word;
  for (const char* word : {"Іетопѕ", "Соодіе", "lemons"})
    EXPECT_FALSE(cyrillic->knows(word)) << word;
  EXPECT_TRUE(greek->knows("Σοφία"));
  EXPECT_FALSE(greek->knows("Zoía"));
}

}  // namespace
}  // namespace pavisk
