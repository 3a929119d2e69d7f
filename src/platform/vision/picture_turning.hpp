#pragma once

// Turning a picture by a few degrees: a photo of a note is seldom taken
// square, and its text is read turned level (TextRecognizer), so that the
// page layout finds its lines whole and each line can be read alone.

#include <optional>
#include <vector>

#include "platform/vision/picture_decoder.hpp"

namespace pavisk {

// A rectangle of a picture, in pixels.
struct PictureWindow {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// A block of a picture's text: marks of ink that lie near one another (the
// lines of a sheet, a column of a receipt, a line standing apart).
struct TextBlock {
  PictureWindow window;              // the box around its marks, in the picture's pixels
  std::vector<PictureWindow> marks;  // each mark's box, in the picture's pixels
  int letterHeight = 0;              // the usual height of its marks, pixels
};

// Where a picture's text lies, and how high its letters are, whatever part
// of the picture it fills: found on a copy of at most about a thousand
// pixels across, as marks of ink (darker than the paper around them: the
// lightest grey near them) that lie near one another, three or more
// together. None when the copy shows no such marks.
struct PictureText {
  PictureWindow window;              // the box around the marks, in the picture's pixels
  std::vector<PictureWindow> marks;  // each mark's box, in the picture's pixels
  int letterHeight = 0;              // the usual height of the marks (letters or words), pixels
  std::vector<TextBlock> blocks;     // the marks, block by block
  // The paper's grey around each part of the picture, in the copy
  // (`paperStep` times smaller each way than the picture).
  Picture paper;
  int paperStep = 1;
};
std::optional<PictureText> textOfPicture(const Picture& picture);

// The angle (degrees, positive clockwise) by which the picture is to be
// turned for its lines of text to run level, when they show one clearly;
// none when they do not. Told by the marks of its text (textOfPicture):
// the direction in which marks of a letter's height lie beside one another,
// a few letters apart, which holds for any hand (the slant of italic
// letters and a baseline that waves up and down leave it as it is); then
// made exact over the ink of the text's window (what is darker than the
// paper around it), in a copy in which its letters are twenty to forty
// pixels high (or as high as they are), as the angle at which its rows of
// ink stand out most, within a degree of the marks' direction. Over the
// whole picture where no text was found. Up to fifteen degrees either way:
// a phone held by hand turns a note by ten or so.
std::optional<double> levellingAngle(const Picture& picture);
std::optional<double> levellingAngle(const Picture& picture,
                                     const std::optional<PictureText>& text);
// The same over one block of the text.
std::optional<double> levellingAngle(const Picture& picture, const PictureText& text,
                                     const TextBlock& block);

// The turn that levels the picture (its levellingAngle) when its lines run
// up or down by kLeastLevellingTurn or more; none when they run level (a
// screenshot, a scan) or show no angle, and it is read as it is.
constexpr double kLeastLevellingTurn = 0.5;
std::optional<double> levellingTurn(const Picture& picture);
std::optional<double> levellingTurn(const Picture& picture, const std::optional<PictureText>& text);

// Whether the picture was drawn by a program (a screenshot, a page made on
// a computer) rather than taken by a camera: most of its pixels have the
// grey of the pixel beside them, where a camera's grain leaves few so.
bool drawnByAProgram(const Picture& picture);

// A part of a photo read on its own: blocks of its text whose lines run the
// same way, turned level together. `window` is a window of the canvas of the
// picture turned by `turn` (turnedCanvas; the picture itself when `turn` is
// 0), and each of `blocks` a window of `window` (in its pixels) around one
// block of text or more, with kBlockMargin letters' heights more on every
// side (a table's grain or a sheet's edge close around the text, where more
// of it is shown, makes the page layout take all for a picture); none of
// them overlap. `marks` are the blocks' marks of ink turned with them, in
// the window's pixels, and `letterHeight` their usual height.
constexpr double kBlockMargin = 2;
struct TextArea {
  double turn = 0;
  PictureWindow window;
  std::vector<PictureWindow> blocks;
  std::vector<PictureWindow> marks;
  int letterHeight = 0;
};

// The parts of a photo its text is read in (textOfPicture): its blocks,
// each turned level by its own angle (blocks whose angles are within
// kSameTurn of one another are turned by one angle, a block whose lines
// show no angle by that of the nearest block that shows one, and level when
// none does), in the order a person reads them: from the top, areas side by
// side from the left. None when the picture is to be read whole: a picture
// drawn by a program (a screenshot: most of it is of even colour, which no
// camera's grain leaves), one whose text runs edge to edge (a scan: its
// text spans kEdgeToEdge of the picture each way), or one in which no text
// was found.
constexpr double kSameTurn = 1.5;
constexpr double kEdgeToEdge = 0.85;
std::optional<std::vector<TextArea>> textAreasOf(const Picture& picture);

// An area as it is read: its picture, and its blocks' windows and marks in
// that picture.
struct AreaPicture {
  Picture picture;
  std::vector<PictureWindow> blocks;
  std::vector<PictureWindow> marks;
  double slant = 0;  // how far the hand leaned, across per pixel up (see below)
};

// The area of the picture, turned level (a window of the turned picture,
// turnedPicture), with what lies away from its text (more than
// kAwayAcross letters' heights beside every mark, or kAwayAlong above or
// below it) painted in the grey most of the rest has, its paper's: a
// table's grain, a sheet's edge or a shadow beside the text is not read,
// nor taken by the page layout for a picture that swallows the text. So is
// what lies near the text off its sheet, where the paper around is far
// darker than the text's (a dark table, however little of it the window
// holds, and the sheet's blurred edge against it): a sheet's edge beside a
// line makes the layout take the line for one as high as the edge. A
// hand that leans (italic letters, and Han characters slanted with them,
// which the Han models do not read) is set upright: the slant at which the
// columns of its ink stand out most, when it is kLeastSlant or more either
// way and they stand out clearly more than as written, is sheared back.
constexpr double kAwayAcross = 2;
constexpr double kAwayAlong = 1;
constexpr double kLeastSlant = 0.07;
AreaPicture areaPicture(const Picture& picture, const TextArea& area);

// The canvas that holds all of the picture turned about its middle by the
// angle (degrees, positive clockwise): {0, 0, its width, its height}.
PictureWindow turnedCanvas(const Picture& picture, double degrees);

// The picture turned about its middle by the angle (degrees, positive
// clockwise), on a canvas large enough to hold all of it (turnedCanvas), or
// the window of that canvas alone (within it): what lies outside is not
// turned at all. What the turn brings in at the corners takes the grey most
// of the picture's edge has (white for a screenshot, the table for a photo
// of a note on it), so that it adds no edges to read. The picture itself
// when it cannot be turned.
Picture turnedPicture(const Picture& picture, double degrees);
Picture turnedPicture(const Picture& picture, double degrees, const PictureWindow& window);

// The picture as it is to be read when its lines run up or down
// (levellingTurn): turned level, and of a large picture (a phone's photo,
// at least kLeastWindowedSide across, which its text seldom fills) only the
// window around its text (textOfPicture), with kTextMargin letters' heights
// more on every side; what lies outside it is neither turned nor read.
// None when the picture is to be read as it is.
constexpr int kLeastWindowedSide = 2000;
constexpr int kTextMargin = 4;
std::optional<Picture> levelledText(const Picture& picture);

// A copy of the picture `step` times smaller each way, each of its pixels
// the mean grey of the step by step pixels it stands for (those of the
// right and bottom edges that make no whole block are left out).
Picture reducedPicture(const Picture& picture, int step);
// The same of a window of the picture (within it).
Picture reducedPicture(const Picture& picture, int step, const PictureWindow& window);

}  // namespace pavisk
