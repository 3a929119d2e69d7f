#pragma once

// What kind of picture it is: one drawn by a program (a screenshot, a page
// made on a computer), which is read whole as it is, or a photo, whose text
// is found and read part by part (text_areas.hpp).

#include "platform/vision/picture_decoder.hpp"

namespace pavisk {

// Whether the picture was drawn by a program (a screenshot, a page made on
// a computer) rather than taken by a camera: most of its pixels have the
// grey of the pixel beside them, where a camera's grain leaves few so.
bool drawnByAProgram(const Picture& picture);

}  // namespace pavisk
