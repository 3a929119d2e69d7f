#pragma once

// Where a picture's text lies: its marks of ink and the blocks they make
// (the lines of a sheet, a column of a receipt), found on a smaller copy of
// the picture. The angle of each block is measured in text_angle.hpp, and
// the parts a photo is read in are made of the blocks in text_areas.hpp.

#include <optional>
#include <vector>

#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/picture_turning.hpp"

namespace pavisk {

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

}  // namespace pavisk
