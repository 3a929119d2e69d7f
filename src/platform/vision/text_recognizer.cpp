#include "platform/vision/text_recognizer.hpp"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "support/text.hpp"

namespace pavisk {

namespace {

// tesseract spreads one page over ten OpenMP threads whatever the thread
// count asked for, and they spin while they wait: on a busy machine a page
// takes seconds instead of a tenth of one. With no active parallel levels
// allowed every region runs on the thread that meets it, and pictures are
// read side by side instead. Set before every page: the standard keeps it
// per thread, libgomp for the whole process (where nothing else uses OpenMP).
void keepPagesOnOneThread() {
  omp_set_max_active_levels(0);
}

// tesseract's progress notes ("Estimating resolution as ...") go nowhere. The
// setting is global to tesseract, so it is made once, before any engine.
void quietTesseract() {
  static std::once_flag once;
  std::call_once(once, [] { tesseract::TessBaseAPI().SetVariable("debug_file", "/dev/null"); });
}

struct TextDeleter {
  void operator()(char* text) const { delete[] text; }
};

}  // namespace

std::vector<VisionImageReader::TextPiece> recognizeText(const Picture& picture) {
  std::vector<VisionImageReader::TextPiece> pieces;
  if (picture.width <= 0 || picture.height <= 0)
    return pieces;

  keepPagesOnOneThread();

  quietTesseract();
  tesseract::TessBaseAPI engine;
  if (engine.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
    throw std::runtime_error("text recognition couldn't start");
  engine.SetPageSegMode(tesseract::PSM_AUTO);
  engine.SetImage(picture.pixels.data(), picture.width, picture.height, 1, picture.width);
  if (engine.Recognize(nullptr) != 0)
    throw std::runtime_error("text recognition failed");

  const std::unique_ptr<tesseract::ResultIterator> line(engine.GetIterator());
  if (!line)
    return pieces;
  const double width = picture.width;
  const double height = picture.height;
  do {
    const std::unique_ptr<char[], TextDeleter> found(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
    if (!found)
      continue;
    // tesseract ends a line with line feeds of its own layout; a region it
    // takes for a picture is a line of white space only.
    std::string words(found.get());
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r'))
      words.pop_back();
    if (text::trimWhitespaceAndNewlines(words).empty())
      continue;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    if (!line->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
      continue;
    pieces.push_back({std::move(words), left / width, 1.0 - (top + bottom) / 2.0 / height,
                      (bottom - top) / height});
  } while (line->Next(tesseract::RIL_TEXTLINE));
  return pieces;
}

}  // namespace pavisk
