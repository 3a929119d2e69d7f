#include "platform/vision/text_recognizer.hpp"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstddef>
#include <iomanip>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/vision/page_lines.hpp"
#include "platform/vision/picture_kind.hpp"
#include "platform/vision/picture_line_reader.hpp"
#include "platform/vision/picture_turning.hpp"
#include "platform/vision/text_areas.hpp"
#include "platform/vision/text_engines.hpp"

namespace pavisk {

namespace {

// The one model that reads a photo's lines inverted too (see
// tryInvertedLines).
constexpr std::string_view kInvertedPhotoLinesModel = "Arabic";

}  // namespace

TextRecognizer::TextRecognizer() : engines_(std::make_unique<TextEngines>()) {}

TextRecognizer::~TextRecognizer() = default;

std::vector<std::vector<VisionImageReader::TextPiece>> TextRecognizer::recognize(
    const Picture& given) {
  if (given.width <= 0 || given.height <= 0)
    return {};

  keepPagesOnOneThread();
  engines_->findModels();
  if (!engines_->firstModel())
    throw std::runtime_error("text recognition couldn't start");
  const std::string firstModel = *engines_->firstModel();

  // Engines of this picture, given back when it is read.
  std::map<std::string, TextEngine> taken;
  struct GiveBack {
    TextEngines& engines;
    std::map<std::string, TextEngine>& taken;
    ~GiveBack() {
      for (auto& [model, engine] : taken)
        engines.giveBack(model, std::move(engine));
    }
  } giveBack{*engines_, taken};
  // Whether the picture's engines try a line they read poorly inverted
  // (tryInvertedLines): of a photo read area by area, only the Arabic
  // model's. Set on each engine as the picture takes it.
  bool photo = false;
  const auto inverted = [&](const std::string& model) {
    return !photo || model == kInvertedPhotoLinesModel;
  };
  const auto engineFor = [&](const std::string& model) -> tesseract::TessBaseAPI* {
    auto found = taken.find(model);
    if (found == taken.end()) {
      found = taken.emplace(model, engines_->take(model)).first;
      if (found->second)
        tryInvertedLines(*found->second, inverted(model));
    }
    return found->second.get();
  };

  tesseract::TessBaseAPI* first = engineFor(firstModel);
  if (first == nullptr)
    throw std::runtime_error("text recognition couldn't start");
  // A photo's text is read block by block, each block turned level by the
  // angle of its lines (textAreasOf): the table around a note, and what lies
  // between two sheets, is not read, and a sheet turned another way than the
  // one beside it is read level too. A picture drawn by a program (a
  // screenshot) is read whole as it is: nobody held it turned. One whose
  // text runs edge to edge (a scan) is read whole, turned level when its
  // lines run up or down (of a large one, only the part around its text,
  // levelledText). The pieces' places are in each area so turned.
  std::vector<std::vector<VisionImageReader::TextPiece>> areas;
  const auto readArea = [&](const Picture& picture, const std::vector<PictureWindow>& windows,
                            const std::vector<PictureWindow>& marks) {
    std::vector<LineReading> pageLines;
    for (const PictureWindow& window : windows) {
      readPages(*first);
      showArea(*first, picture, window);
      if (first->Recognize(nullptr) != 0)
        throw std::runtime_error("text recognition failed");
      std::vector<LineReading> lines = readingOf(*first, window);
      // A block whose rows the layout set apart in columns (a receipt's
      // labels and amounts) is read as one block, each row a line; so is a
      // block of a photo in which the layout found no line at all though
      // marks of ink were found in it as text, its rows kept: the dots of a
      // page of Arabic lines, many small specks, make its rows look like
      // noise at some angles and not at others a tenth of a degree away.
      const bool noLineFound =
          !marks.empty() && std::none_of(lines.begin(), lines.end(), [](const LineReading& line) {
            return line.boxed && !line.words.empty();
          });
      if (noLineFound || rowsSetApartInColumns(lines)) {
        readPages(*first, tesseract::PSM_SINGLE_BLOCK, noLineFound);
        if (first->Recognize(nullptr) != 0)
          throw std::runtime_error("text recognition failed");
        lines = readingOf(*first, window);
      }
      std::move(lines.begin(), lines.end(), std::back_inserter(pageLines));
    }
    PictureLineReader reader(
        picture, windows, marks, firstModel,
        {engineFor, [this](const std::string& model) { return engines_->installed(model); },
         [this](const std::string& model) { return engines_->wordList(model); }});
    areas.push_back(reader.pieces(pageLines));
  };
  // How the picture was read, for the log: where its text was found, and
  // how much of it the engines were shown.
  std::ostringstream how;
  how << std::fixed << std::setprecision(1);
  std::size_t shown = 0;
  if (const std::optional<std::vector<TextArea>> parts = textAreasOf(given)) {
    photo = true;
    tryInvertedLines(*first, inverted(firstModel));
    how << "read in " << parts->size() << (parts->size() == 1 ? " area" : " areas")
        << " of text, turned";
    for (const TextArea& area : *parts) {
      how << " " << area.turn << "°";
      for (const PictureWindow& block : area.blocks)
        shown += static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height);
      const AreaPicture part = areaPicture(given, area);
      readArea(part.picture, part.blocks, part.marks);
    }
  } else if (drawnByAProgram(given)) {
    how << "read whole as it is (drawn by a program)";
    shown = given.pixels.size();
    readArea(given, {{0, 0, given.width, given.height}}, {});
  } else {
    const std::optional<Picture> level = levelledText(given);
    const Picture& picture = level ? *level : given;
    how << "read whole" << (level ? ", turned level" : "");
    shown = picture.pixels.size();
    readArea(picture, {{0, 0, picture.width, picture.height}}, {});
  }
  pictureTextLog().debug("Text of a picture of " + std::to_string(given.width) + " x " +
                         std::to_string(given.height) + " pixels: " + how.str() + "; " +
                         std::to_string(shown) + " pixels in the windows read");
  return areas;
}

}  // namespace pavisk
