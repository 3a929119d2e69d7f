#pragma once

// The angle by which a picture's text is to be turned for its lines to run
// level: told by the direction its marks of ink line up in (text_blocks.hpp)
// and made exact over its ink. The turn itself is picture_turning.hpp's,
// and which parts of a photo are turned by which angle text_areas.hpp's.

#include <optional>

#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/text_blocks.hpp"

namespace pavisk {

// The angle (degrees, positive clockwise) by which the picture is to be
// turned for its lines of text to run level, when they show one clearly;
// none when they do not. Told by the marks of its text (textOfPicture):
// the direction in which marks of a letter's height lie beside one another,
// a few letters apart, which holds for any hand (the slant of italic
// letters and a baseline that waves up and down leave it as it is); then
// made exact over the ink of the text's window (what is darker than the
// paper around it), in a copy in which its letters are twenty to forty
// pixels high (or as high as they are), as the angle at which its rows of
// ink stand out most, within a degree of the marks' direction (of a few
// marks, a line or two of joined letters, within the whole range). Where
// the marks show no direction (joined letters, whose dots, stems and tails
// stand at all heights), the angle at which the rows stand out most over
// the whole range, when they stand out clearly. Over the whole picture
// where no text was found. Up to fifteen degrees either way:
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

}  // namespace pavisk
