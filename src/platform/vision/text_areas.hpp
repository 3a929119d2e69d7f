#pragma once

// The parts a photo's text is read in: its blocks of text (text_blocks.hpp)
// gathered by the angle of their lines (text_angle.hpp), each part turned
// level (picture_turning.hpp) and shown the engine with what lies away from
// its text painted over; and a picture read whole, turned level. Whether a
// picture is a photo at all is picture_kind.hpp's to say; reading the parts
// is TextRecognizer's.

#include <optional>
#include <vector>

#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/picture_turning.hpp"

namespace pavisk {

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
// And on squared paper the lines through the text are taken out, of any
// darkness (as dark as a light hand's letters, they are no faint pixels):
// runs of what is darker than the paper by kLightestLineShare of the ink's
// contrast (the contrast the grey kInkShare of the pixels near the text
// are darker than), kPaperLineAlong letters' heights long along the text
// and kPaperLineAcross across it, within kMostPaperLineTurn degrees of
// level (as the area was turned), as squaredPaperLines finds them; but
// where the ink across a line is thicker than the lines (a stroke crossing
// it; kPaperLineThickest letters' heights, three pixels, at most), or far
// darker than they are (kDarkerThanPaperLines). Then the
// faint pixels (kLightestLineShare to kFaintShare of the ink's contrast),
// the lines' blurred edges, are paper too: on squared paper, or where what
// lies near the text holds kLinedPaper times as many faint pixels as
// pixels of ink (darker still), the faint lines of paper whose lines were
// not found. A plain sheet's faint pixels, the edges of its letters, are
// far fewer.
constexpr double kPaperLineAlong = 4;
constexpr double kPaperLineAcross = 2.5;
constexpr double kMostPaperLineTurn = 3;
constexpr double kPaperLineThickest = 0.4;
constexpr double kFaintShare = 0.4;
constexpr double kInkShare = 0.02;
constexpr double kLightestLineShare = 0.15;
constexpr double kLinedPaper = 1.2;
constexpr double kAwayAcross = 2;
constexpr double kAwayAlong = 1;
constexpr double kLeastSlant = 0.07;
AreaPicture areaPicture(const Picture& picture, const TextArea& area);

// The picture as it is to be read when its lines run up or down
// (levellingTurn): turned level, and of a large picture (a phone's photo,
// at least kLeastWindowedSide across, which its text seldom fills) only the
// window around its text (textOfPicture), with kTextMargin letters' heights
// more on every side; what lies outside it is neither turned nor read.
// None when the picture is to be read as it is.
constexpr int kLeastWindowedSide = 2000;
constexpr int kTextMargin = 4;
std::optional<Picture> levelledText(const Picture& picture);

}  // namespace pavisk
