#pragma once

// Turning a picture by a few degrees: a photo of a note is seldom taken
// square, and its text is read turned level (TextRecognizer), so that the
// page layout finds its lines whole and each line can be read alone.

#include <optional>

#include "platform/vision/picture_decoder.hpp"

namespace pavisk {

// The angle (degrees, positive clockwise) by which the picture is to be
// turned for its lines of text to run level, when its dark pixels show one
// clearly (leptonica's sweep of row profiles, over a copy of at most about
// a thousand pixels across, up to fifteen degrees either way: a phone held
// by hand turns a note by ten or so); none when they do not. A few
// milliseconds, whatever the picture's size.
std::optional<double> levellingAngle(const Picture& picture);

// The turn that levels the picture (its levellingAngle) when its lines run
// up or down by kLeastLevellingTurn or more; none when they run level (a
// screenshot, a scan) or show no angle, and it is read as it is.
constexpr double kLeastLevellingTurn = 0.5;
std::optional<double> levellingTurn(const Picture& picture);

// A rectangle of a picture, in pixels.
struct PictureWindow {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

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

}  // namespace pavisk
