#pragma once

// The word list a text model ships: the line recogniser's dictionary inside
// its traineddata file, a graph of the words' characters (tesseract's
// "squished" word graph) over the model's character set. Looked up in
// place: the file is mapped into memory read-only and a lookup walks the
// graph, touching a few pages of it, so opening a list costs next to
// nothing. (Loaded into a recogniser, the Latin model's 88 MB list takes
// seconds and as much memory.)

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pavisk {

class ModelWordList {
 public:
  // The list in the model file; none when the file cannot be read or holds
  // no list (or none of the form described above).
  static std::unique_ptr<ModelWordList> open(const std::filesystem::path& modelFile);

  ~ModelWordList();
  ModelWordList(const ModelWordList&) = delete;
  ModelWordList& operator=(const ModelWordList&) = delete;

  // Whether the list holds the text exactly as written (as the model's
  // characters; a text with a character the model does not know is not
  // held).
  bool holds(std::string_view text) const;

  // Whether the list holds the word as it may stand in a line: without the
  // punctuation around it (a sign such as "®" is no punctuation: "®pon" is
  // no word), as written, in small letters, or with its first
  // letter a capital (a list holds "lemons", and the line says "Lemons" or
  // "LEMONS"); without an apostrophe and the one or two letters after it
  // ("Luigi's", "we'll"); each part of a hyphenated word.
  bool knows(std::string_view word) const;

 private:
  struct Mapping;
  explicit ModelWordList(std::unique_ptr<Mapping> mapping);

  bool holdsWord(std::string_view word) const;
  std::uint64_t edge(std::int64_t index) const;

  std::unique_ptr<Mapping> mapping_;
  // The model's characters (a character may be several code points), with
  // their numbers in the graph.
  std::unordered_map<std::string, int> characters_;
  std::size_t longestCharacter_ = 0;
  const unsigned char* edges_ = nullptr;
  std::int64_t edgeCount_ = 0;
  int flagShift_ = 0;  // the bit where an edge's flags start (below: the character)
};

}  // namespace pavisk
