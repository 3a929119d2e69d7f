#pragma once

// Turning a picture by a few degrees, and the windows of a picture: a photo
// of a note is seldom taken square, and its text is read turned level
// (TextRecognizer), so that the page layout finds its lines whole and each
// line can be read alone. Holds the turn itself and the smaller copies the
// finders look at; where a picture's text lies is found in text_blocks.hpp,
// the angle to turn it by in text_angle.hpp, and the parts it is read in in
// text_areas.hpp.

#include "platform/vision/picture_decoder.hpp"

namespace pavisk {

// A rectangle of a picture, in pixels.
struct PictureWindow {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The box around both windows; whether two windows overlap.
PictureWindow windowAroundBoth(const PictureWindow& a, const PictureWindow& b);
bool windowsOverlap(const PictureWindow& a, const PictureWindow& b);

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

// A copy of the picture `step` times smaller each way, each of its pixels
// the mean grey of the step by step pixels it stands for (those of the
// right and bottom edges that make no whole block are left out).
Picture reducedPicture(const Picture& picture, int step);
// The same of a window of the picture (within it).
Picture reducedPicture(const Picture& picture, int step, const PictureWindow& window);

}  // namespace pavisk
