#pragma once

// The lines of the page layout of a picture: lines cut into pieces side by
// side joined again, lines kept to the marks of ink of a photo's text, the
// area around a stretch of a line, and the lines the layout missed found
// in what it left, and the marks of ink of a stretch of a line (a decimal
// point among them). How each line is read is picture_line_reader.hpp's; the
// engines are text_engines.hpp's.

#include <tesseract/baseapi.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/vision/latin_words.hpp"
#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/picture_turning.hpp"
#include "platform/vision/text_engines.hpp"

namespace pavisk {

// A missed line of a photo holds at least this many marks of ink no found
// line holds.
constexpr std::size_t kLeastMissedLineMarks = 2;

// The page layout sometimes cuts a line of large Han characters into pieces
// side by side (a character whose long stroke it took for a rule). Pieces
// that share a row and nearly touch, side by side, are one line again when
// one of them is to be read again; lines that the first model reads plainly
// stay as they are, and so do lines one above the other (those of a turned
// photo share much of their rows). A piece of a line that the layout also
// read as a line of its own (the tall letters of a line of Arabic), within
// the line's span and in its rows, is read with the line, its rows added.
std::vector<LineReading> withRowPiecesJoined(std::vector<LineReading> lines,
                                             const LatinWordLists& latinLists);

// Whether the page layout set the lines' ends apart as columns of their
// own: of at least two rows, and at least half of the lines, each shares a
// row with a line far beside it (a gap of more than a line's height). So
// the layout reads a receipt, its amounts set flush right, a column apart
// from their labels, and cuts the first digits of each amount off. Such a
// block is read as one block of lines (readPages), each row one line.
bool rowsSetApartInColumns(const std::vector<LineReading>& lines);

// The rows the marks of ink of a photo's text lie in, each by the box
// around its marks: marks at least half the marks' middle height high (not
// the dots and specks of a line) that share at least half the shorter one's
// height are of one row, and so, in turn, are those that share it with
// them. From the top.
std::vector<LineReading> rowsOfMarks(const std::vector<PictureWindow>& marks);

// A line the page layout found is no one line when it is kTwoRowsHigh times
// as high as the row of marks it shares most height with, or more, and
// shares height with another row as well: the layout took two lines of
// Arabic, the dots between them, for one, or a receipt's line with a piece
// of the next.
constexpr double kTwoRowsHigh = 1.6;

// The lines of a photo as far as the marks of ink of its text reach (where
// they are known: none, not known): a line over two rows (kTwoRowsHigh) cut
// to the row it shares most height with (the other row's marks are left to
// the lines the layout missed, missedLines); a line's ends cut to the marks
// whose middles it holds, with half its height more, and its words beyond
// them left out (the page layout reads a ruled line's ends, a sheet's edge
// or a table's grain beside a line as letters); a line that holds no mark
// is none of the text, and left out.
std::vector<LineReading> confinedToMarks(std::vector<LineReading> lines,
                                         const std::vector<PictureWindow>& marks);

// The area around a stretch of a line, a quarter of the line's height wider
// on every side, within the picture.
PictureWindow areaAround(const LineReading& line, int left, int right, int pictureWidth,
                         int pictureHeight);
PictureWindow areaAround(const LineReading& line, int pictureWidth, int pictureHeight);

// The part of a box the layout found that no found line covers: the found
// lines that share half the height of the lower of the two cut it short
// from their side (the layout of what is left of a line after it was
// painted over finds it again, with specks beside it); none when less than
// a letter's width is left.
std::optional<LineReading> uncoveredPart(LineReading box, const std::vector<LineReading>& found);

// How many of the marks have their middle in the box and outside every
// found line's area.
std::size_t uncoveredMarks(const LineReading& box, const std::vector<LineReading>& found,
                           const std::vector<PictureWindow>& marks);

// The lines of the picture that the page layout did not find: the found
// lines are whitened in a copy of the picture, and the layout of one block
// of text finds the rest, of about a line's height (the found lines'
// middle height; where the layout found none, the marks'), in each of the
// windows of the picture that hold its text, but for what the found lines
// cover (uncoveredPart). Where the marks of ink of the picture's text are known
// (a photo's: textAreasOf), a line holds kLeastMissedLineMarks of them
// that no found line holds: the layout of a photo's paper, grain and all,
// finds lines of specks; and a row of the marks (rowsOfMarks) of about a
// line's height is a missed line where no line found so far covers it
// (uncoveredPart, uncoveredMarks): the layout of what is left of a note of
// Arabic in a plain font finds nothing in a row of its dotted words. The
// page layout drops lines of large Han characters and of Arabic in some
// fonts as pictures or noise, and at times a blurred note's every line.
std::vector<LineReading> missedLines(tesseract::TessBaseAPI& engine, const Picture& picture,
                                     const std::vector<LineReading>& found,
                                     const std::vector<PictureWindow>& windows,
                                     const std::vector<PictureWindow>& marks);

// A mark of ink of a stretch of a line: ink pixels that touch (across
// corners too), by its box (its edges' pixels included).
struct LineMark {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// A mark whose box covers less than this share (%) of the square of its
// line's (or digits') height is a speck of noise.
constexpr int kLeastSpeck = 1;
inline bool speck(const LineMark& mark, int height) {
  return 100 * (mark.right - mark.left + 1) * (mark.bottom - mark.top + 1) <
         kLeastSpeck * height * height;
}

// The marks of ink of a part of the picture: what is darker than the
// middle of its darkest and lightest grey, when they differ by ink's
// contrast at least; none where they do not.
std::vector<LineMark> lineMarksOf(const Picture& picture, const PictureWindow& area);

// The decimal point among the marks of ink of an amount on a line
// `lineHeight` high: the one small mark (about a third of the digits'
// height across and high) in the lower half of the digits, its foot on
// theirs, with digits on either side of it; none when there is no such
// mark, or more than one (a space between two words holds none; a comma
// reaches below the digits' foot; a colon has a dot above its lower one).
// The digits are the marks half the line's height high or more, their top
// and foot those of most of them.
std::optional<LineMark> decimalPointOf(const std::vector<LineMark>& marks, int lineHeight);

}  // namespace pavisk
