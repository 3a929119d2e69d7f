#pragma once

// Phone photos of notes and receipts, drawn at test time the way phones take
// them, from a seed: the table the sheets lie on (near-white, light grey,
// light wood, dark, brown), the turn of the phone (level, 2, 5 or 9 degrees
// either way), the hand (regular, italic, light, italic on a wavy
// baseline), the ink (black, blue, grey), ruled paper, light falling off
// across the frame, one sheet or two turned different ways, where they
// lie, with the grain, blur and JPEG of a phone's camera. Asked for, also
// what phones do to their photos (the grain smoothed away: a stronger
// blur, a median, a selective blur, despeckling), squared paper, printed
// sheets (always upright), and letters of other sizes. The same seed
// draws the same photo, so a failure can be drawn again and looked at.
//
// The lines are drawn by librsvg in the machine's fonts (it shapes Arabic
// and Devanagari and sets right-to-left lines as they are written); the
// table, the turn, the light and the camera are ImageMagick's, in one run.
// The benchmarks draw the same photos.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vision/line_readings.hpp"
#include "support/temp_folder.hpp"
#include "support/text.hpp"
#include "support/tools.hpp"

namespace pavisk::testing {

enum class PhotoTable { nearWhite, lightGrey, lightWood, dark, brown };
enum class PhotoHand { regular, italic, light, wavy };
enum class PhotoInk { black, blue, grey };
// What a phone does to its photo after the sensor's grain, against noise:
// nothing more than the camera's slight blur, a stronger blur, a median,
// a blur of like greys only (selective), or despeckling twice.
enum class PhotoSmoothing { none, blur, median, selectiveBlur, despeckle };

// One sheet of a photo: its lines, and the fonts it may be written in (the
// seed picks one). A receipt is printed: each line's last piece after two
// spaces ("Milk 1L  1.29") is set flush right, in a monospaced font, and
// the hand is always regular, on plain paper. A printed sheet is in the
// regular hand too; a squared one is paper of squares a letter's size
// wide, its lines on every second line of them.
struct PhotoSheet {
  std::vector<std::string> lines;
  std::vector<std::string> fonts = {"DejaVu Sans", "DejaVu Serif", "Lato"};
  bool receipt = false;
  bool printed = false;
  bool squared = false;
};

// How the phone delivers the photo, where a table asks for more than its
// camera: the grain smoothed (the seed picks how), and the letters' sizes
// (pixels, at 2400 pixels across).
struct PhotoDelivery {
  bool smoothed = false;
  int leastLetter = 24;
  int mostLetter = 34;
};

// What the seed drew.
struct PhotoStyle {
  PhotoTable table = PhotoTable::brown;
  std::vector<double> turns;  // of each sheet, degrees clockwise
  PhotoHand hand = PhotoHand::regular;
  PhotoInk ink = PhotoInk::black;
  bool ruled = false;
  bool lightFallsOff = false;
  PhotoSmoothing smoothing = PhotoSmoothing::none;
  int letterSize = 0;  // pixels
  std::vector<std::string> fonts;  // of each sheet

  std::string describe() const {
    static const char* const kTables[] = {"near-white", "light grey", "light wood", "dark",
                                          "brown"};
    static const char* const kHands[] = {"regular", "italic", "light", "wavy italic"};
    static const char* const kInks[] = {"black", "blue", "grey"};
    static const char* const kSmoothings[] = {"", ", smoothed by a blur", ", smoothed by a median",
                                              ", smoothed by a selective blur",
                                              ", smoothed by despeckling"};
    std::ostringstream out;
    out << kTables[static_cast<int>(table)] << " table, " << kHands[static_cast<int>(hand)]
        << " hand, " << kInks[static_cast<int>(ink)] << " ink, " << letterSize << " px"
        << (ruled ? ", ruled" : "") << (lightFallsOff ? ", light falling off" : "")
        << kSmoothings[static_cast<int>(smoothing)];
    for (std::size_t i = 0; i < turns.size(); ++i)
      out << ", sheet " << i + 1 << " in " << fonts[i] << " turned " << turns[i];
    return out.str();
  }
};

// The turns a phone held by hand gives, degrees clockwise.
inline const std::vector<double>& photoTurns() {
  static const std::vector<double> turns = {0, 2, -2, 5, -5, 9, -9};
  return turns;
}

// The style the seed draws for a photo of `sheets` sheets. Each choice
// cycles through all its values over consecutive seeds, at its own pace, so
// a few dozen seeds show every table, turn, hand and ink (and smoothing,
// where the delivery asks for it); the second sheet's turn is 4 degrees or
// more away from the first's.
inline PhotoStyle photoStyleOf(std::uint32_t seed, const std::vector<PhotoSheet>& sheets,
                               const PhotoDelivery& delivery = {}) {
  PhotoStyle style;
  style.table = static_cast<PhotoTable>(seed % 5);
  const std::vector<double>& turns = photoTurns();
  const std::size_t turn = (seed + seed / 5) % turns.size();
  style.turns.push_back(turns[turn]);
  for (std::size_t more = 1; more < sheets.size(); ++more) {
    std::size_t other = (turn + 3 * more) % turns.size();
    while (std::abs(turns[other] - style.turns.front()) < 4)
      other = (other + 1) % turns.size();
    style.turns.push_back(turns[other]);
  }
  style.hand = static_cast<PhotoHand>((seed + seed / 7) % 4);
  style.ink = static_cast<PhotoInk>((seed + seed / 4) % 3);
  style.ruled = (seed + seed / 3) % 3 == 1;
  style.lightFallsOff = (seed + seed / 2) % 2 == 1;
  if (delivery.smoothed)
    style.smoothing = static_cast<PhotoSmoothing>(1 + (seed + seed / 6) % 4);
  std::mt19937 random(seed);
  style.letterSize =
      std::uniform_int_distribution<int>(delivery.leastLetter, delivery.mostLetter)(random);
  for (const PhotoSheet& sheet : sheets) {
    style.fonts.push_back(sheet.receipt ? "DejaVu Sans Mono"
                                        : sheet.fonts[random() % sheet.fonts.size()]);
  }
  return style;
}

// A phone photo drawn from a seed: where it is and what was drawn.
struct PhonePhoto {
  std::string path;
  PhotoStyle style;
  std::vector<std::string> lines;  // of every sheet, the first sheet's first
};

namespace photo_drawing {

inline std::string svgEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text)
    escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  return escaped;
}

// About how wide the line is drawn in letters of `size` pixels: Han, kana
// and Hangul a square each, other characters two thirds of one.
inline int drawnWidth(const std::string& line, int size) {
  int width = 0;
  for (const std::string& character : text::graphemes(line)) {
    const WritingScript script = mainScriptOf(character);
    const bool square = script == WritingScript::han || script == WritingScript::kana ||
                        script == WritingScript::hangul;
    width += square ? size : size * 2 / 3;
  }
  return width;
}

inline std::string number(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace photo_drawing

// Draws the photo of the sheets from the seed, `name`.jpeg in the folder, in
// a frame `frameWidth` pixels wide (4:3; the letters scale with it: 24 to
// 34 pixels high at 2400, or as the delivery says).
inline PhonePhoto phonePhotoOf(const TempFolder& folder, const std::string& name,
                               std::uint32_t seed, const std::vector<PhotoSheet>& sheets,
                               int frameWidth = 2400, const PhotoDelivery& delivery = {}) {
  using photo_drawing::drawnWidth;
  using photo_drawing::number;
  PhonePhoto photo;
  photo.style = photoStyleOf(seed, sheets, delivery);
  photo.path = (folder / (name + ".jpeg")).string();
  const PhotoStyle& style = photo.style;
  const int frameHeight = frameWidth * 3 / 4;
  const int size = style.letterSize * frameWidth / 2400;
  std::mt19937 random(seed * 7919U + 17U);
  const auto between = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  static const char* const kInkColours[] = {"#1c1c1e", "#1f3d8f", "#6b6b6b"};
  const std::string ink = kInkColours[static_cast<int>(style.ink)];

  // Each sheet drawn flat, then bent (a wavy hand) and turned; its size on
  // the frame once turned.
  struct DrawnSheet {
    std::string png;
    std::string paper;
    int width = 0;
    int height = 0;
    int turnedWidth = 0;
    int turnedHeight = 0;
  };
  std::vector<DrawnSheet> drawn;
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    const PhotoSheet& sheet = sheets[s];
    const bool receipt = sheet.receipt;
    const PhotoHand hand = receipt || sheet.printed ? PhotoHand::regular : style.hand;
    const bool ruled = style.ruled && !receipt && !sheet.squared;
    const double spacing =
        receipt ? 1.45 : ruled || sheet.squared ? 2.0 : between(1.45, 1.8);
    DrawnSheet paper;
    paper.paper = receipt ? "#fbfbf9" : (seed + s) % 2 == 0 ? "#f4f1e8" : "#fafaf6";
    int longest = 0;
    for (const std::string& line : sheet.lines)
      longest = std::max(longest, drawnWidth(line, size));
    paper.width = longest + 3 * size;
    const int lineHeight = static_cast<int>(size * spacing);
    paper.height = lineHeight * static_cast<int>(sheet.lines.size()) + 2 * size;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << paper.width << "\" height=\""
        << paper.height << "\"><rect width=\"100%\" height=\"100%\" fill=\"" << paper.paper
        << "\"/>";
    if (ruled) {
      svg << "<g stroke=\"#a9c1df\" stroke-width=\"" << std::max(1, size / 16) << "\">";
      for (std::size_t i = 0; i < sheet.lines.size(); ++i) {
        const int y = 2 * size + lineHeight * static_cast<int>(i) + size / 6;
        svg << "<line x1=\"0\" x2=\"" << paper.width << "\" y1=\"" << y << "\" y2=\"" << y
            << "\"/>";
      }
      svg << "</g>";
    }
    if (sheet.squared) {
      // Squares half a line high, a line of them just under each line's
      // letters, over the whole sheet.
      const int square = lineHeight / 2;
      svg << "<g stroke=\"#9fb4c8\" stroke-width=\"" << std::max(1, size / 16) << "\">";
      for (int y = (2 * size + size / 6) % square; y < paper.height; y += square) {
        svg << "<line x1=\"0\" x2=\"" << paper.width << "\" y1=\"" << y << "\" y2=\"" << y
            << "\"/>";
      }
      for (int x = (size * 3 / 2) % square; x < paper.width; x += square) {
        svg << "<line y1=\"0\" y2=\"" << paper.height << "\" x1=\"" << x << "\" x2=\"" << x
            << "\"/>";
      }
      svg << "</g>";
    }
    svg << "<g font-family=\"" << style.fonts[s] << "\" font-size=\"" << size << "\" fill=\""
        << ink << "\"" << (hand == PhotoHand::italic || hand == PhotoHand::wavy
                               ? " font-style=\"italic\""
                               : "")
        << (hand == PhotoHand::light ? " font-weight=\"300\"" : "") << ">";
    for (std::size_t i = 0; i < sheet.lines.size(); ++i) {
      const int y = 2 * size + lineHeight * static_cast<int>(i);
      std::string left = sheet.lines[i];
      std::string right;
      const std::size_t gap = left.rfind("  ");
      if (receipt && gap != std::string::npos) {
        right = left.substr(gap + 2);
        left = left.substr(0, gap);
      }
      svg << "<text x=\"" << size * 3 / 2 << "\" y=\"" << y << "\">"
          << photo_drawing::svgEscaped(left) << "</text>";
      if (!right.empty()) {
        svg << "<text x=\"" << paper.width - size * 3 / 2 << "\" y=\"" << y
            << "\" text-anchor=\"end\">" << photo_drawing::svgEscaped(right) << "</text>";
      }
    }
    svg << "</g></svg>";
    const std::string svgPath = (folder / (name + "-sheet" + std::to_string(s) + ".svg")).string();
    std::ofstream(svgPath) << svg.str();
    paper.png = (folder / (name + "-sheet" + std::to_string(s) + ".png")).string();
    runTool("rsvg-convert", {svgPath, "-o", paper.png});
    if (hand == PhotoHand::wavy)
      paper.height += 2 * std::max(2, size / 6);
    const double radians = std::abs(style.turns[s]) * M_PI / 180;
    paper.turnedWidth = static_cast<int>(
        std::ceil(paper.width * std::cos(radians) + paper.height * std::sin(radians))) + 2;
    paper.turnedHeight = static_cast<int>(
        std::ceil(paper.width * std::sin(radians) + paper.height * std::cos(radians))) + 2;
    drawn.push_back(paper);
    photo.lines.insert(photo.lines.end(), sheet.lines.begin(), sheet.lines.end());
  }

  // The table.
  struct TableLook {
    const char* dark;
    const char* light;
    bool grain;  // streaks along the frame, as wood has
  };
  static const TableLook kTableLooks[] = {{"#e9e8e4", "#f3f2ee", false},
                                         {"#bcbcba", "#d2d2ce", false},
                                         {"#c4a272", "#e0c69c", true},
                                         {"#26262a", "#3c3a38", false},
                                         {"#6b4f3a", "#8a6a4f", false}};
  const TableLook& look = kTableLooks[static_cast<int>(style.table)];
  const std::string frame = std::to_string(frameWidth) + "x" + std::to_string(frameHeight);
  const std::string mottle = look.grain ? std::to_string(frameWidth / 40) + "x" +
                                              std::to_string(frameHeight)
                                        : std::to_string(frameWidth / 32) + "x" +
                                              std::to_string(frameHeight / 32);
  std::vector<std::string> arguments = {
      "-seed",     std::to_string(seed), "(",           "-size",       mottle,
      "xc:gray50", "+noise",             "Random",      "-colorspace", "gray",
      "-blur",     "0x1.5",              "-resize",     frame + "!",   "-auto-level",
      "-colorspace", "sRGB",             "+level-colors", std::string(look.dark) + "," + look.light,
      "-type",     "TrueColor",          ")",         "-compose",           "over"};

  // The sheets: one anywhere on the frame; two side by side (or one above
  // the other where they do not fit side by side), the first on the left
  // (or above).
  const bool sideBySide =
      drawn.size() < 2 || drawn[0].turnedWidth + drawn[1].turnedWidth < frameWidth * 9 / 10;
  for (std::size_t s = 0; s < drawn.size(); ++s) {
    const DrawnSheet& sheet = drawn[s];
    int spanLeft = 0;
    int spanTop = 0;
    int spanWidth = frameWidth;
    int spanHeight = frameHeight;
    if (drawn.size() == 2 && sideBySide) {
      spanWidth = frameWidth / 2;
      spanLeft = static_cast<int>(s) * spanWidth;
    } else if (drawn.size() == 2) {
      spanHeight = frameHeight / 2;
      spanTop = static_cast<int>(s) * spanHeight;
    }
    const int room = std::max(0, spanWidth - sheet.turnedWidth);
    const int roomDown = std::max(0, spanHeight - sheet.turnedHeight);
    const int left = spanLeft + static_cast<int>(between(0.1, 0.9) * room);
    const int top = spanTop + static_cast<int>(between(0.1, 0.9) * roomDown);
    arguments.insert(arguments.end(), {"(", sheet.png});
    if (!sheets[s].receipt && !sheets[s].printed && style.hand == PhotoHand::wavy) {
      arguments.insert(arguments.end(),
                       {"-background", sheet.paper, "-wave",
                        std::to_string(std::max(2, size / 6)) + "x" +
                            std::to_string(static_cast<int>(size * between(14, 20)))});
    }
    arguments.insert(arguments.end(),
                     {"-background", "none", "-rotate", number(style.turns[s]), ")", "-geometry",
                      "+" + std::to_string(left) + "+" + std::to_string(top), "-composite"});
  }

  // Light falling off across the frame, from one side to the other.
  if (style.lightFallsOff) {
    const bool across = seed % 2 == 0;
    const std::string gradient = std::string("gradient:white-gray") +
                                 std::to_string(static_cast<int>(between(58, 72)));
    if (across) {
      arguments.insert(arguments.end(), {"(", "-size",
                                         std::to_string(frameHeight) + "x" +
                                             std::to_string(frameWidth),
                                         gradient, "-rotate", "-90", ")"});
    } else {
      arguments.insert(arguments.end(), {"(", "-size", frame, gradient, ")"});
    }
    arguments.insert(arguments.end(), {"-compose", "multiply", "-composite"});
  }

  // The camera: grain, a slight blur, its JPEG; or, smoothed, the grain and
  // the phone's smoothing (as much stronger as the frame is larger).
  const std::string grain = number(between(0.3, 0.6));
  const std::string blur = "0x" + number(between(0.7, 1.0));
  const std::string quality = std::to_string(static_cast<int>(between(80, 90)));
  const double scale = frameWidth / 2400.0;
  arguments.insert(arguments.end(), {"-attenuate", grain, "+noise", "Gaussian"});
  switch (style.smoothing) {
    case PhotoSmoothing::none:
      arguments.insert(arguments.end(), {"-blur", blur});
      break;
    case PhotoSmoothing::blur:
      arguments.insert(arguments.end(), {"-blur", "0x" + number(between(1.1, 1.5) * scale)});
      break;
    case PhotoSmoothing::median: {
      const std::string side = std::to_string(2 * static_cast<int>(std::lround(scale)) + 1);
      arguments.insert(arguments.end(), {"-statistic", "Median", side + "x" + side});
      break;
    }
    case PhotoSmoothing::selectiveBlur:
      arguments.insert(arguments.end(),
                       {"-selective-blur", "0x" + number(3 * scale) + "+10%"});
      break;
    case PhotoSmoothing::despeckle:
      arguments.insert(arguments.end(), {"-despeckle", "-despeckle"});
      break;
  }
  arguments.insert(arguments.end(), {"-quality", quality, photo.path});
  runTool("convert", arguments);
  return photo;
}

}  // namespace pavisk::testing
