#pragma once

// What kind of picture it is: one drawn by a program (a screenshot, a page
// made on a computer), which is read whole as it is, or a photo, whose text
// is found and read part by part (text_areas.hpp).

#include "platform/vision/picture_decoder.hpp"

namespace pavisk {

// Whether the picture was drawn by a program (a screenshot, a page made on
// a computer) rather than taken by a camera: no camera is named in its
// EXIF, most of its pixels have the grey of the pixel beside them, and its
// edges are of exact colour, long runs of one grey. A camera's photo,
// however a phone smooths its grain, changes grey within a few pixels.
// Where it is unsure, it is a photo: a screenshot read as a photo loses
// nothing, a photo read as a screenshot is read whole and unturned.
bool drawnByAProgram(const Picture& picture);

}  // namespace pavisk
