#pragma once

// Text recognition with tesseract, in the scripts a picture holds.
//
// A picture is read with the Latin script model first (with the English one
// where the Latin one is not installed): most pictures are in Latin letters,
// and a line that model reads plainly (every word with confidence, none
// with signs of another script's letters read as Latin look-alikes, such as
// "3a6paTb", every word of Latin letters one its word list knows, and no
// name inside the line one that only that list of many languages knows,
// not the English model's: "Erop" for "Егор") costs no more than that.
// The Latin model reads Cyrillic and Greek letters as their Latin
// look-alikes, often with confidence ("Bopnc" for "Борис"), so
// its confidence alone never keeps another line: the line is read again by
// the models the picture's other lines were read with, by the Cyrillic and
// Greek models when they read a word the Latin model's list does not know
// as a word their own lists know (or else the word it is least sure of
// with confidence), and, when none of these read it and the Latin model could
// hardly read it, by the other models in turn. The readings are compared
// word by word (see line_readings.hpp), with the models' word lists: a
// Cyrillic name in an English line, or a Latin one in a Cyrillic line,
// keeps its own script. The Han lines of a picture are read with the one
// Han model (simplified or traditional Chinese, Japanese) that reads them
// best together; in a picture with lines of other scripts, the lines the
// page layout missed (it takes lines of large Han characters for pictures,
// and some lines of Arabic for noise) are looked for and read. Chinese and
// Japanese lines are written without spaces, Korean ones with the spaces
// the model reads. A picture whose lines run up or down by half a degree or
// more (a photo of a note is seldom taken square) is read turned level: its
// angle is measured before it is read (text_angle.hpp, text_areas.hpp).
//
// This file holds the reading of a whole picture: which parts of it are
// read, and how. The models and engines are text_engines.hpp's, the lines
// of a page page_lines.hpp's, the reading of each line and of the
// picture's scripts picture_line_reader.hpp's.
//
// The Greek, Japanese and Chinese models are loaded with their word lists
// (small; see kModelsWithWordLists), the others without: the Latin model's
// list alone (88 MB) takes seconds to load, and the other recognisers read
// these pictures as well without theirs. The choice among readings looks
// words up in the lists in place (ModelWordList), which costs nothing to
// open. Engines are kept between pictures: one of the first model for
// good, the others until they have not been used for ten minutes. A model
// that is not installed is said once in the log, with the package that
// brings it.

#include <memory>
#include <vector>

#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/vision_image_reader.hpp"

namespace pavisk {

class TextEngines;

class TextRecognizer {
 public:
  TextRecognizer();
  ~TextRecognizer();
  TextRecognizer(const TextRecognizer&) = delete;
  TextRecognizer& operator=(const TextRecognizer&) = delete;

  // The lines of text found, part by part of the picture in the order a
  // person reads them, each part's in tesseract's reading order, each line
  // with its box in the reader's coordinates of its part. A photo is read
  // block of text by block, each turned level by the angle of its lines
  // (textAreasOf, text_areas.hpp); a picture drawn by a program or
  // whose text runs edge to edge is one part, read whole, turned level when
  // its lines run up or down. Regions tesseract takes for pictures (no
  // characters) give nothing. Throws std::runtime_error when no model can
  // be loaded or the engine fails. Serves several threads at once.
  std::vector<std::vector<VisionImageReader::TextPiece>> recognize(const Picture& picture);

 private:
  std::unique_ptr<TextEngines> engines_;
};

}  // namespace pavisk
