#include "platform/vision/text_blocks.hpp"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "platform/vision/paper_lines.hpp"
#include "platform/vision/picture_ink.hpp"

namespace pavisk {

namespace {

// Text is looked for in a copy of the picture at most about this wide and
// high (a phone's photo reduced four times each way).
constexpr int kTextCopySide = 1000;
// Marks of ink (the letters, or the words, of the copy) are between these
// heights, in pixels of the copy, and less than kMostMarkLength times as
// long as they are high.
constexpr int kLeastMarkHeight = 2;
constexpr int kMostMarkHeight = 4 * kPaperSquare;
constexpr int kMostMarkLength = 12;
// Marks within kMarkReach times their usual height of one another across
// (and within it up and down) are one block of text; a block of fewer than
// kLeastBlockMarks marks is no text.
constexpr int kMarkReach = 3;
constexpr std::size_t kLeastBlockMarks = 3;
// See inkContrastOf.
constexpr double kTextInkShare = 0.001;
constexpr double kInkShareOfText = 0.45;
constexpr double kSquaredPaper = 1.2;
// The lines of squared paper taken out of the copy's ink (paper_lines.hpp):
// runs at least this long along the text and across it, in pixels of the
// copy (longer than the tallest mark looked for, so than any letter's
// stroke), up to fifteen degrees from level, as the text.
constexpr int kCopyLineLength = kMostMarkHeight + 4;
constexpr double kMostCopyLineAngle = 15;
constexpr int kCopyLineThickest = 4;
constexpr double kCopyLineContrastShare = 0.5;

// A mark of ink in the copy text is looked for in.
struct InkMark {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};


// The blocks of the marks (as numbers, one for each mark): marks whose
// boxes come within kMarkReach usual heights of one another across, and
// within one up and down, are one block. Found on a grid of cells as high
// and wide as the usual mark.
std::vector<int> blocksOfMarks(const std::vector<InkMark>& marks, int usual, int width,
                               int height) {
  const int cell = std::max(1, usual);
  const int columns = width / cell + 1;
  const int rows = height / cell + 1;
  std::vector<int> cells(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), -1);
  constexpr int kMarked = -2;  // a cell a mark covers, of no block yet (-1: none)
  for (const InkMark& mark : marks) {
    for (int row = mark.top / cell; row <= (mark.top + mark.height - 1) / cell; ++row) {
      for (int column = mark.left / cell; column <= (mark.left + mark.width - 1) / cell; ++column)
        cells[static_cast<std::size_t>(row) * columns + column] = kMarked;
    }
  }
  int blocks = 0;
  std::vector<std::pair<int, int>> waiting;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      if (cells[static_cast<std::size_t>(row) * columns + column] != kMarked)
        continue;
      cells[static_cast<std::size_t>(row) * columns + column] = blocks;
      waiting.assign(1, {row, column});
      while (!waiting.empty()) {
        const auto [atRow, atColumn] = waiting.back();
        waiting.pop_back();
        for (int r = std::max(0, atRow - 1); r <= std::min(rows - 1, atRow + 1); ++r) {
          for (int c = std::max(0, atColumn - kMarkReach);
               c <= std::min(columns - 1, atColumn + kMarkReach); ++c) {
            int& near = cells[static_cast<std::size_t>(r) * columns + c];
            if (near == kMarked) {
              near = blocks;
              waiting.emplace_back(r, c);
            }
          }
        }
      }
      ++blocks;
    }
  }
  std::vector<int> blockOf;
  for (const InkMark& mark : marks)
    blockOf.push_back(
        cells[static_cast<std::size_t>(mark.top / cell) * columns + mark.left / cell]);
  return blockOf;
}

// The contrast that makes ink in the copy: kInkContrast, or, where the
// text's ink is far darker than that, a share of its contrast
// (kInkShareOfText; the text's contrast, the one that kTextInkShare of the
// copy's pixels reach), where the copy holds many more faint pixels than
// dark ones (kSquaredPaper). So the faint lines of squared paper, which
// reach kInkContrast, are no ink beside dark letters, and the letters are
// not joined into the mesh of the paper's lines.
int inkContrastOf(const Picture& copy, const Picture& paper) {
  std::array<std::size_t, 256> counts{};
  for (std::size_t i = 0; i < copy.pixels.size(); ++i)
    ++counts[static_cast<std::size_t>(std::max(0, paper.pixels[i] - copy.pixels[i]))];
  const auto reaching = static_cast<std::size_t>(kTextInkShare * static_cast<double>(copy.pixels.size()));
  std::size_t seen = 0;
  int text = 0;
  for (int c = 255; c > 0; --c) {
    seen += counts[static_cast<std::size_t>(c)];
    if (seen > reaching) {
      text = c;
      break;
    }
  }
  const int raised = std::max(kInkContrast, static_cast<int>(kInkShareOfText * text));
  // Only on squared paper: where the faint pixels (between kInkContrast and
  // the raised contrast) are kSquaredPaper times as many as the darker ones.
  std::size_t faint = 0;
  std::size_t ink = 0;
  for (int c = kInkContrast; c < 256; ++c)
    (c < raised ? faint : ink) += counts[static_cast<std::size_t>(c)];
  return static_cast<double>(faint) >= kSquaredPaper * static_cast<double>(ink) ? raised
                                                                                 : kInkContrast;
}

}  // namespace

std::optional<PictureText> textOfPicture(const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0)
    return std::nullopt;
  const int step = std::max(1, std::max(picture.width, picture.height) / kTextCopySide);
  const Picture copy = reducedPicture(picture, step);
  if (copy.width <= 0 || copy.height <= 0)
    return std::nullopt;
  PictureText text;
  text.paper =
      squareExtremeOf<false>(squareExtremeOf<true>(copy, kPaperSquare / 2), kPaperSquare / 2);
  text.paperStep = step;
  const int contrast = inkContrastOf(copy, text.paper);
  // The lines of squared paper are no ink: as dark as a light hand's
  // letters, they would join them into one mesh, and their pieces be taken
  // for letters. They are looked for in what is darker than the paper by
  // kCopyLineContrastShare of the ink's contrast: a thin line lying
  // between the copy's rows is lighter where it crosses from one to the
  // next, and would be found in pieces.
  InkPicture lineInk{copy.width, copy.height, std::vector<std::uint8_t>(copy.pixels.size())};
  const int lineContrast = static_cast<int>(kCopyLineContrastShare * contrast);
  for (std::size_t i = 0; i < copy.pixels.size(); ++i)
    lineInk.ink[i] = text.paper.pixels[i] - copy.pixels[i] >= lineContrast ? 1 : 0;
  const std::vector<std::uint8_t> paperLines = squaredPaperLines(
      lineInk, {kCopyLineLength, kCopyLineLength, kMostCopyLineAngle, kCopyLineThickest});
  InkPix ink(pixCreate(copy.width, copy.height, 1));
  if (!ink)
    return std::nullopt;
  l_uint32* inkData = pixGetData(ink.get());
  const l_int32 inkWords = pixGetWpl(ink.get());
  for (int y = 0; y < copy.height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * copy.width;
    const std::uint8_t* paper = text.paper.pixels.data() + row;
    const std::uint8_t* grey = copy.pixels.data() + row;
    const std::uint8_t* onLine = paperLines.empty() ? nullptr : paperLines.data() + row;
    setInkBits(inkData + static_cast<std::size_t>(y) * inkWords, copy.width, [&](int x) {
      return paper[x] - grey[x] >= contrast && (onLine == nullptr || onLine[x] == 0);
    });
  }

  // The marks that may be letters or words, and their blocks.
  const InkBoxes boxes(pixConnCompBB(ink.get(), 8));
  if (!boxes)
    return std::nullopt;
  std::vector<InkMark> marks;
  for (l_int32 i = 0; i < boxaGetCount(boxes.get()); ++i) {
    InkMark mark;
    boxaGetBoxGeometry(boxes.get(), i, &mark.left, &mark.top, &mark.width, &mark.height);
    if (mark.height >= kLeastMarkHeight && mark.height <= kMostMarkHeight &&
        mark.width <= kMostMarkLength * mark.height)
      marks.push_back(mark);
  }
  if (marks.size() < kLeastBlockMarks)
    return std::nullopt;
  std::vector<int> heights;
  for (const InkMark& mark : marks)
    heights.push_back(mark.height);
  const std::vector<int> blockOf =
      blocksOfMarks(marks, middleHeightOf(std::move(heights)), copy.width, copy.height);
  std::vector<std::size_t> blockMarks;
  for (const int block : blockOf) {
    if (static_cast<std::size_t>(block) >= blockMarks.size())
      blockMarks.resize(static_cast<std::size_t>(block) + 1);
    ++blockMarks[static_cast<std::size_t>(block)];
  }
  // The blocks of three marks or more, in the order their first marks were
  // found (from the top).
  std::vector<int> blockNumbers(blockMarks.size(), -1);
  std::vector<std::vector<int>> blockHeights;
  std::vector<int> letterHeights;
  const auto grow = [](PictureWindow& box, const PictureWindow& mark) {
    box = box.width == 0 ? mark : windowAroundBoth(box, mark);
  };
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const std::size_t block = static_cast<std::size_t>(blockOf[i]);
    if (blockMarks[block] < kLeastBlockMarks)
      continue;
    if (blockNumbers[block] < 0) {
      blockNumbers[block] = static_cast<int>(text.blocks.size());
      text.blocks.emplace_back();
      blockHeights.emplace_back();
    }
    const InkMark& mark = marks[i];
    const PictureWindow inPicture{mark.left * step, mark.top * step, mark.width * step,
                                  mark.height * step};
    TextBlock& into = text.blocks[static_cast<std::size_t>(blockNumbers[block])];
    into.marks.push_back(inPicture);
    grow(into.window, inPicture);
    blockHeights[static_cast<std::size_t>(blockNumbers[block])].push_back(mark.height);
    text.marks.push_back(inPicture);
    grow(text.window, inPicture);
    letterHeights.push_back(mark.height);
  }
  if (letterHeights.empty())
    return std::nullopt;
  for (std::size_t b = 0; b < text.blocks.size(); ++b)
    text.blocks[b].letterHeight = middleHeightOf(std::move(blockHeights[b])) * step;
  text.letterHeight = middleHeightOf(std::move(letterHeights)) * step;
  return text;
}

}  // namespace pavisk
