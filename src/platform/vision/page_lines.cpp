#include "platform/vision/page_lines.hpp"

#include <tesseract/pageiterator.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/vision/picture_ink.hpp"

namespace pavisk {

namespace {

// Lines that the page layout missed are looked for in pictures with lines
// of other scripts. Those lower than the first share of the found lines'
// usual height are specks, those higher than the second not lines.
constexpr double kLeastMissedLineHeight = 0.4;
constexpr double kMostMissedLineHeight = 2.0;
// A decimal point is a mark at most this share (%) of the digits' height
// across and high, its foot within kPointFoot % of theirs.
constexpr int kPointSize = 35;
constexpr int kPointFoot = 15;

}  // namespace

std::vector<LineReading> withRowPiecesJoined(std::vector<LineReading> lines,
                                             const LatinWordLists& latinLists) {
  // Two read lines of other scripts than plain Latin that share most of
  // their rows (the share of the lower one's height).
  const auto sharingRows = [&](const LineReading& a, const LineReading& b) {
    if (!a.boxed || !b.boxed || a.words.empty() || b.words.empty() ||
        (readsAsPlainLatin(a.words, latinLists) && readsAsPlainLatin(b.words, latinLists)))
      return false;
    const int height = std::min(a.bottom - a.top, b.bottom - b.top);
    const int shared = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return height > 0 && 10 * shared >= 6 * height;
  };
  // Side by side, no further apart than the higher one's height.
  const auto joinable = [&](const LineReading& a, const LineReading& b) {
    if (!sharingRows(a, b))
      return false;
    const int height = std::min(a.bottom - a.top, b.bottom - b.top);
    const int gap = std::max(a.left, b.left) - std::min(a.right, b.right);
    return gap > -height && gap < std::max(a.bottom - a.top, b.bottom - b.top);
  };
  // One line within the span of the other, in its rows.
  const auto within = [&](const LineReading& piece, const LineReading& line) {
    return sharingRows(piece, line) && piece.left >= line.left && piece.right <= line.right;
  };
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < lines.size() && !joined; ++i) {
      for (std::size_t j = 0; j < lines.size() && !joined; ++j) {
        if (i == j || !within(lines[j], lines[i]))
          continue;
        lines[i].top = std::min(lines[i].top, lines[j].top);
        lines[i].bottom = std::max(lines[i].bottom, lines[j].bottom);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
        joined = true;
      }
    }
  }
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < lines.size() && !joined; ++i) {
      for (std::size_t j = i + 1; j < lines.size() && !joined; ++j) {
        if (!joinable(lines[i], lines[j]))
          continue;
        const bool iFirst = lines[i].left <= lines[j].left;
        const LineReading& left = iFirst ? lines[i] : lines[j];
        const LineReading& right = iFirst ? lines[j] : lines[i];
        LineReading both = left;
        both.text += " " + right.text;
        both.words.insert(both.words.end(), right.words.begin(), right.words.end());
        both.top = std::min(left.top, right.top);
        both.bottom = std::max(left.bottom, right.bottom);
        both.right = std::max(left.right, right.right);
        lines[i] = std::move(both);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
        joined = true;
      }
    }
  }
  return lines;
}

bool rowsSetApartInColumns(const std::vector<LineReading>& lines) {
  std::vector<bool> paired(lines.size(), false);
  std::size_t boxed = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineReading& a = lines[i];
    if (!a.boxed || a.words.empty())
      continue;
    ++boxed;
    for (std::size_t j = 0; j < lines.size(); ++j) {
      const LineReading& b = lines[j];
      if (!b.boxed || b.words.empty() || b.left <= a.right)
        continue;
      const int height = std::min(a.bottom - a.top, b.bottom - b.top);
      const int shared = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
      if (height > 0 && 10 * shared >= 6 * height && b.left - a.right > height)
        paired[i] = paired[j] = true;
    }
  }
  const auto inRows = static_cast<std::size_t>(std::count(paired.begin(), paired.end(), true));
  return inRows >= 4 && 2 * inRows >= boxed;
}

std::vector<LineReading> rowsOfMarks(const std::vector<PictureWindow>& marks) {
  std::vector<int> heights;
  for (const PictureWindow& mark : marks)
    heights.push_back(mark.height);
  if (heights.empty())
    return {};
  const int least = middleHeightOf(std::move(heights)) / 2;
  std::vector<const PictureWindow*> bodies;
  for (const PictureWindow& mark : marks) {
    if (mark.height > 0 && mark.height >= least)
      bodies.push_back(&mark);
  }
  // Each mark's row, as the first mark of it; joined while any two marks of
  // different rows share enough height.
  std::vector<std::size_t> rowOf(bodies.size());
  for (std::size_t i = 0; i < bodies.size(); ++i)
    rowOf[i] = i;
  const auto rootOf = [&](std::size_t i) {
    while (rowOf[i] != i)
      i = rowOf[i] = rowOf[rowOf[i]];
    return i;
  };
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    for (std::size_t j = i + 1; j < bodies.size(); ++j) {
      const PictureWindow& a = *bodies[i];
      const PictureWindow& b = *bodies[j];
      const int shared = std::min(a.top + a.height, b.top + b.height) - std::max(a.top, b.top);
      if (2 * shared >= std::min(a.height, b.height))
        rowOf[rootOf(j)] = rootOf(i);
    }
  }
  std::vector<LineReading> rows;
  std::vector<std::size_t> rowRoots;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const std::size_t root = rootOf(i);
    const PictureWindow& mark = *bodies[i];
    const auto at = std::find(rowRoots.begin(), rowRoots.end(), root);
    if (at == rowRoots.end()) {
      rowRoots.push_back(root);
      rows.push_back(
          {{}, true, mark.left, mark.top, mark.left + mark.width, mark.top + mark.height, {}});
      continue;
    }
    LineReading& row = rows[static_cast<std::size_t>(at - rowRoots.begin())];
    row.left = std::min(row.left, mark.left);
    row.top = std::min(row.top, mark.top);
    row.right = std::max(row.right, mark.left + mark.width);
    row.bottom = std::max(row.bottom, mark.top + mark.height);
  }
  std::sort(rows.begin(), rows.end(),
            [](const LineReading& a, const LineReading& b) { return a.top < b.top; });
  return rows;
}

std::vector<LineReading> confinedToMarks(std::vector<LineReading> lines,
                                         const std::vector<PictureWindow>& marks) {
  if (marks.empty())
    return lines;
  const std::vector<LineReading> rows = rowsOfMarks(marks);
  // The row a line over two rows is cut to: the one it shares most height
  // with.
  const auto rowOfTwo = [&](const LineReading& line) -> const LineReading* {
    const LineReading* most = nullptr;
    int mostShared = 0;
    int sharing = 0;
    for (const LineReading& row : rows) {
      const int shared = std::min(line.bottom, row.bottom) - std::max(line.top, row.top);
      if (shared <= 0 || row.right <= line.left || row.left >= line.right)
        continue;
      ++sharing;
      if (shared > mostShared) {
        mostShared = shared;
        most = &row;
      }
    }
    return sharing >= 2 && line.bottom - line.top >= kTwoRowsHigh * (most->bottom - most->top)
               ? most
               : nullptr;
  };
  std::vector<LineReading> confined;
  for (LineReading& line : lines) {
    if (!line.boxed || line.words.empty()) {
      confined.push_back(std::move(line));
      continue;
    }
    if (const LineReading* row = rowOfTwo(line)) {
      line.top = row->top;
      line.bottom = row->bottom;
    }
    int left = line.right;
    int right = line.left;
    for (const PictureWindow& mark : marks) {
      const int x = mark.left + mark.width / 2;
      const int y = mark.top + mark.height / 2;
      if (x < line.left || x >= line.right || y < line.top || y >= line.bottom)
        continue;
      left = std::min(left, mark.left);
      right = std::max(right, mark.left + mark.width);
    }
    if (right <= left)
      continue;
    const int reach = (line.bottom - line.top) / 2;
    line.left = std::max(line.left, left - reach);
    line.right = std::min(line.right, right + reach);
    std::vector<WordReading> words;
    for (WordReading& word : line.words) {
      const int inside = std::min(word.right, line.right) - std::max(word.left, line.left);
      if (2 * inside >= word.right - word.left)
        words.push_back(std::move(word));
    }
    if (words.empty())
      continue;
    if (words.size() != line.words.size()) {
      line.text.clear();
      for (const WordReading& word : words)
        line.text += (line.text.empty() || !word.spaceBefore ? "" : " ") + word.text;
    }
    line.words = std::move(words);
    confined.push_back(std::move(line));
  }
  return confined;
}

PictureWindow areaAround(const LineReading& line, int left, int right, int pictureWidth,
                         int pictureHeight) {
  const int margin = std::max(2, (line.bottom - line.top) / 4);
  PictureWindow area;
  area.left = std::clamp(left - margin, 0, pictureWidth - 1);
  area.top = std::clamp(line.top - margin, 0, pictureHeight - 1);
  area.width = std::clamp(right + margin, area.left + 1, pictureWidth) - area.left;
  area.height = std::clamp(line.bottom + margin, area.top + 1, pictureHeight) - area.top;
  return area;
}
PictureWindow areaAround(const LineReading& line, int pictureWidth, int pictureHeight) {
  return areaAround(line, line.left, line.right, pictureWidth, pictureHeight);
}

std::optional<LineReading> uncoveredPart(LineReading box, const std::vector<LineReading>& found) {
  for (const LineReading& line : found) {
    const int shared = std::min(box.bottom, line.bottom) - std::max(box.top, line.top);
    if (2 * shared < std::min(box.bottom - box.top, line.bottom - line.top) ||
        line.right <= box.left || line.left >= box.right)
      continue;
    // What is left on either side of the found line; the wider part.
    const int before = line.left - box.left;
    const int after = box.right - line.right;
    if (before >= after)
      box.right = line.left;
    else
      box.left = line.right;
  }
  if (box.right - box.left < box.bottom - box.top)
    return std::nullopt;
  return box;
}

std::size_t uncoveredMarks(const LineReading& box, const std::vector<LineReading>& found,
                           const std::vector<PictureWindow>& marks) {
  const auto within = [](int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x < right && y >= top && y < bottom;
  };
  std::size_t count = 0;
  for (const PictureWindow& mark : marks) {
    const int x = mark.left + mark.width / 2;
    const int y = mark.top + mark.height / 2;
    if (!within(x, y, box.left, box.top, box.right, box.bottom))
      continue;
    const bool covered = std::any_of(found.begin(), found.end(), [&](const LineReading& line) {
      const int margin = std::max(2, (line.bottom - line.top) / 4);
      return within(x, y, line.left - margin, line.top - margin, line.right + margin,
                    line.bottom + margin);
    });
    count += covered ? 0 : 1;
  }
  return count;
}

std::vector<LineReading> missedLines(tesseract::TessBaseAPI& engine, const Picture& picture,
                                     const std::vector<LineReading>& found,
                                     const std::vector<PictureWindow>& windows,
                                     const std::vector<PictureWindow>& marks) {
  std::vector<LineReading> missed;
  // The lines' usual height: the middle height of those found, or, where
  // the layout found none (a blurred note it took for a picture whole), of
  // the text's marks.
  std::vector<int> heights;
  if (found.empty()) {
    for (const PictureWindow& mark : marks)
      heights.push_back(mark.height);
    if (heights.empty())
      return missed;
  }
  Picture rest = picture;
  for (const LineReading& line : found) {
    heights.push_back(line.bottom - line.top);
    const PictureWindow area = areaAround(line, picture.width, picture.height);
    for (int y = area.top; y < area.top + area.height; ++y) {
      std::memset(rest.pixels.data() + static_cast<std::size_t>(y) * picture.width + area.left,
                  0xFF, static_cast<std::size_t>(area.width));
    }
  }
  std::nth_element(heights.begin(),
                   heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2),
                   heights.end());
  const double usual = heights[heights.size() / 2];
  readLines(engine, tesseract::PSM_SINGLE_BLOCK);
  for (const PictureWindow& window : windows) {
    showArea(engine, rest, window);
    const std::unique_ptr<tesseract::PageIterator> line(engine.AnalyseLayout());
    if (!line)
      continue;
    do {
      LineReading box;
      box.boxed =
          line->BoundingBox(tesseract::RIL_TEXTLINE, &box.left, &box.top, &box.right, &box.bottom);
      box.left += window.left;
      box.right += window.left;
      box.top += window.top;
      box.bottom += window.top;
      const int height = box.bottom - box.top;
      if (!box.boxed || height < kLeastMissedLineHeight * usual ||
          height > kMostMissedLineHeight * usual)
        continue;
      const std::optional<LineReading> part = uncoveredPart(box, found);
      if (part && (marks.empty() || uncoveredMarks(*part, found, marks) >= kLeastMissedLineMarks))
        missed.push_back(*part);
    } while (line->Next(tesseract::RIL_TEXTLINE));
  }
  // The rows of the marks no line found so far covers; of about the found
  // lines' height, or, where the layout found none, the rows' own.
  std::vector<LineReading> covering = found;
  covering.insert(covering.end(), missed.begin(), missed.end());
  const std::vector<LineReading> rows = rowsOfMarks(marks);
  double usualRow = usual;
  if (found.empty() && !rows.empty()) {
    std::vector<int> rowHeights;
    for (const LineReading& row : rows)
      rowHeights.push_back(row.bottom - row.top);
    usualRow = middleHeightOf(std::move(rowHeights));
  }
  for (const LineReading& row : rows) {
    const int height = row.bottom - row.top;
    if (height < kLeastMissedLineHeight * usualRow || height > kMostMissedLineHeight * usualRow)
      continue;
    const std::optional<LineReading> part = uncoveredPart(row, covering);
    if (!part || uncoveredMarks(*part, covering, marks) < kLeastMissedLineMarks)
      continue;
    missed.push_back(*part);
    covering.push_back(*part);
  }
  return missed;
}

std::vector<LineMark> lineMarksOf(const Picture& picture, const PictureWindow& area) {
  const auto row = [&](int y) {
    return picture.pixels.data() +
           static_cast<std::size_t>(area.top + y) * static_cast<std::size_t>(picture.width) +
           static_cast<std::size_t>(area.left);
  };
  std::uint8_t darkest = 255;
  std::uint8_t lightest = 0;
  for (int y = 0; y < area.height; ++y) {
    const auto [least, most] = std::minmax_element(row(y), row(y) + area.width);
    darkest = std::min(darkest, *least);
    lightest = std::max(lightest, *most);
  }
  if (lightest - darkest < kInkContrast)
    return {};
  const int middle = (darkest + lightest) / 2;
  const InkPix ink(pixCreate(area.width, area.height, 1));
  if (!ink)
    return {};
  l_uint32* bits = pixGetData(ink.get());
  const l_int32 words = pixGetWpl(ink.get());
  for (int y = 0; y < area.height; ++y) {
    const std::uint8_t* grey = row(y);
    setInkBits(bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(words), area.width,
               [&](int x) { return grey[x] < middle; });
  }
  const InkBoxes boxes(pixConnCompBB(ink.get(), 8));
  std::vector<LineMark> marks;
  for (l_int32 i = 0; boxes && i < boxaGetCount(boxes.get()); ++i) {
    l_int32 left = 0;
    l_int32 top = 0;
    l_int32 width = 0;
    l_int32 height = 0;
    boxaGetBoxGeometry(boxes.get(), i, &left, &top, &width, &height);
    marks.push_back({area.left + left, area.top + top, area.left + left + width - 1,
                     area.top + top + height - 1});
  }
  return marks;
}

std::optional<LineMark> decimalPointOf(const std::vector<LineMark>& marks, int lineHeight) {
  std::vector<int> tops;
  std::vector<int> feet;
  for (const LineMark& mark : marks) {
    if (2 * (mark.bottom - mark.top + 1) >= lineHeight) {
      tops.push_back(mark.top);
      feet.push_back(mark.bottom);
    }
  }
  if (tops.size() < 2)
    return std::nullopt;
  const int top = middleHeightOf(tops);
  const int foot = middleHeightOf(feet);
  const int digits = foot - top + 1;
  std::optional<LineMark> point;
  for (const LineMark& mark : marks) {
    const int across = mark.right - mark.left + 1;
    const int high = mark.bottom - mark.top + 1;
    if (100 * across > kPointSize * digits || 100 * high > kPointSize * digits ||
        speck(mark, digits) || 2 * (mark.top - top) < digits ||
        100 * std::abs(mark.bottom - foot) > kPointFoot * digits)
      continue;
    const auto digitOn = [&](bool before) {
      return std::any_of(marks.begin(), marks.end(), [&](const LineMark& digit) {
        return 2 * (digit.bottom - digit.top + 1) >= lineHeight &&
               (before ? digit.right < mark.left : digit.left > mark.right);
      });
    };
    // A colon's lower dot, under its upper one, is no point ("17:12").
    const bool colon = std::any_of(marks.begin(), marks.end(), [&](const LineMark& other) {
      return &other != &mark && other.bottom < mark.top && other.right >= mark.left &&
             other.left <= mark.right && !speck(other, digits) &&
             2 * (other.bottom - other.top + 1) < lineHeight;
    });
    if (!digitOn(true) || !digitOn(false) || colon)
      continue;
    if (point)
      return std::nullopt;
    point = mark;
  }
  return point;
}

}  // namespace pavisk
