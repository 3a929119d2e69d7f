#pragma once

// Text recognition with tesseract, in the scripts a picture holds.
//
// A picture is read with the Latin script model first (with the English one
// where the Latin one is not installed): most pictures are in Latin letters,
// and their reading costs no more than that. A line most of whose letters
// that model reads without confidence may be of another script. Orientation
// and script detection looks at the line (repeated until it holds enough
// letters to tell) and names its script, and the line is read again with
// that script's model. A line whose letters the Latin model mostly cannot
// read at all, and that detection does not name rightly either (a line of
// two scripts, a short line of Korean), is tried with the script that last
// read such a line, then with the other installed script models in turn;
// not a line that detection takes for Latin letters (a faded line of a
// receipt keeps its Latin reading, without every model loaded for it). A
// reading stands for the line only when it reads the line with confidence
// in letters of its own script; of each word the reading that is surer of
// it is kept, so that a Latin name in a Cyrillic line stays Latin, while a
// word of one letter keeps the other script (a Cyrillic "в" looks like a
// Latin "B"). Chinese and Japanese lines lose the spaces the models put
// between their characters.
//
// The models are loaded without their word lists: the Latin model's list
// alone (88 MB) takes seconds to load and holds a hundred MB, and the line
// recognisers read these pictures as well without them. Engines are kept
// between pictures: one of the first model for good, the others until they
// have not been used for ten minutes. A model that is not installed is said
// once in the log, with the package that brings it.

#include <memory>
#include <vector>

#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/vision_image_reader.hpp"

namespace pavisk {

class TextRecognizer {
 public:
  TextRecognizer();
  ~TextRecognizer();
  TextRecognizer(const TextRecognizer&) = delete;
  TextRecognizer& operator=(const TextRecognizer&) = delete;

  // The lines of text found, in tesseract's reading order, each with its
  // box in the reader's coordinates. Regions tesseract takes for pictures
  // (no characters) give nothing. Throws std::runtime_error when no model
  // can be loaded or the engine fails. Serves several threads at once.
  std::vector<VisionImageReader::TextPiece> recognize(const Picture& picture);

 private:
  class Engines;
  std::unique_ptr<Engines> engines_;
};

}  // namespace pavisk
