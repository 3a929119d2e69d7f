#pragma once

// The picture reader: waits for the image file, decodes it, and reads its
// text (tesseract, in the scripts the picture holds: TextRecognizer) and
// barcodes (ZXing) at the same time. No classification model is installed
// here, so a SeenImage's labels stay empty; a classifier would run beside
// the other two and fill them.

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "support/clock.hpp"
#include "ports/image_reading.hpp"

namespace pavisk {

class TextRecognizer;

class VisionImageReader final : public ImageReading {
 public:
  // One recognised piece of text and where it lies, in fractions of the
  // picture's width and height with the origin at the lower left (a larger
  // midY is higher in the picture).
  struct TextPiece {
    std::string text;
    double x = 0;
    double midY = 0;
    double height = 0;
    bool operator==(const TextPiece&) const = default;
  };

  // `fileWait`: how many seconds read() waits for the file to arrive whole.
  // The clock paces that wait; a stop request ends it at once.
  explicit VisionImageReader(double fileWait, Clock& clock = SystemClock::shared(),
                             std::stop_token stop = {});

  double fileWait() const { return fileWait_; }
  void setFileWait(double seconds) { fileWait_ = seconds; }

  // What the picture shows. Throws ImageReadError::fileMissing when the file
  // never arrived, and the text recognition's failure (PictureDecodeError for
  // a file that is not a picture it can decode, or too large) unchanged. A
  // failed barcode detection only leaves links and codes empty. Both readers
  // have ended when this returns or throws. One reader serves reads from
  // several threads at once; between reads it keeps only the engines of the
  // text model it reads every picture with first. Beyond one read per
  // processor, the reads of all readers wait for each other once their file
  // has arrived, so that a batch of pictures is not decoded and recognised
  // all at once. A stop requested on `stop` or on the reader's own token
  // ends the wait for the file.
  SeenImage read(const std::filesystem::path& imageFile, std::stop_token stop = {}) override;

  // The text laid out as a person reads it: pieces grouped into rows from
  // the top (a piece joins the last row while its middle is less than half
  // the smaller height away from the row's first piece), each row left to
  // right with two spaces between pieces, rows joined by line feeds.
  static std::string rows(std::vector<TextPiece> pieces);

 private:
  double fileWait_;
  Clock* clock_;
  std::stop_token stop_;
  std::shared_ptr<TextRecognizer> text_;
};

}  // namespace pavisk
