#pragma once

// Turning a picture by a few degrees: a photo of a note is seldom taken
// square, and its text is read again turned level when the page layout
// mixes up its lines (TextRecognizer).

#include <optional>

#include "platform/vision/picture_decoder.hpp"

namespace pavisk {

// The angle (degrees, positive clockwise) by which the picture is to be
// turned for its lines of text to run level, when its dark pixels show one
// clearly (leptonica's sweep of row profiles, over a copy of at most about
// a thousand pixels across, up to twelve degrees either way); none when
// they do not.
std::optional<double> levellingAngle(const Picture& picture);

// The picture turned about its middle by the angle (degrees, positive
// clockwise), on a canvas large enough to hold all of it. What the turn
// brings in at the corners takes the grey most of the picture's edge has
// (white for a screenshot, the table for a photo of a note on it), so that
// it adds no edges to read. The picture itself when it cannot be turned.
Picture turnedPicture(const Picture& picture, double degrees);

}  // namespace pavisk
