#pragma once

// The lines of squared paper, found in a picture of ink so that they can be
// taken out of it before its letters are looked for (text_blocks.hpp) and
// read (text_areas.hpp): a sheet's lines are long, thin and straight, run
// along its text and across it, and are as dark as a light hand's letters
// or darker, so neither a contrast nor a letter's size sets them apart.

#include <cstdint>
#include <vector>

namespace pavisk {

// A picture of ink: one byte a pixel, row by row, not 0 where there is ink;
// where it is known, how much darker than the paper the ink is (else 1).
struct InkPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> ink;
};

// How the lines are looked for: along runs of ink at least `alongLength`
// pixels long in the direction the ink's rows line up in most (within
// `mostAngle` degrees of level, measured in steps of kPaperLineAngleStep),
// and across them at least `acrossLength` long; a run may wander a pixel
// to either side of its course, as a line does whose angle is not measured
// exactly, and break off for up to `gap` pixels, as a thin line does where
// it crosses from one row of pixels to the next. A line's pixels are taken
// only where the line lies on its own, the ink through it across the line
// no thicker than the lines are (the middle thickness of their runs across
// them, and a pixel more; `thickest` at most): where a stroke of a letter
// crosses it, or a letter sits on it, the ink is left to the letter. Nor
// is ink taken that is more than kDarkerThanPaperLines times as dark as
// the lines' own (the middle darkness of the pixels taken): a sheet's
// lines are of one grey, and a stroke far darker than they are is none of
// theirs, where the picture tells how dark its ink is.
constexpr double kPaperLineAngleStep = 0.25;
constexpr double kDarkerThanPaperLines = 2;
struct PaperLineSearch {
  int alongLength = 0;
  int acrossLength = 0;
  double mostAngle = 0;
  int thickest = 3;
  int gap = 1;
};

// The pixels of the lines of squared paper in `picture` (not 0 on a line),
// as large as it; empty when it shows no squared paper: fewer than
// kLeastPaperLines lines of ink each way (a ruled sheet's lines run one way
// only, and a receipt's or a note's letters make no such lines).
constexpr int kLeastPaperLines = 3;
std::vector<std::uint8_t> squaredPaperLines(const InkPicture& picture,
                                            const PaperLineSearch& search);

}  // namespace pavisk
