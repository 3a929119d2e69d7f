#pragma once

// Photos of notes made at test time, as a phone takes them: lines drawn on
// off-white paper (librsvg), the paper on a table, turned by hand, with
// grain and a slight blur, saved as a phone's JPEG (ImageMagick).

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"
#include "support/text.hpp"
#include "support/tools.hpp"

namespace pavisk::testing {

// The sheet of paper of a note: its lines in the font and size (pixels),
// `spacing` sizes apart, on off-white paper about as wide as its longest
// line needs. Returns the PNG's path, `name`.png in the folder.
inline std::string paperOfNote(const TempFolder& folder, const std::string& name,
                               const std::string& font, const std::vector<std::string>& lines,
                               int size, double spacing) {
  std::string texts;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    longest = std::max(longest, text::graphemeCount(lines[i]));
    texts += "<text x=\"" + std::to_string(size) + "\" y=\"" +
             std::to_string(2 * size + static_cast<int>(size * spacing * static_cast<double>(i))) +
             "\" font-family=\"" + font + "\" font-size=\"" + std::to_string(size) + "\">" +
             lines[i] + "</text>";
  }
  const int width = static_cast<int>(longest) * size * 2 / 3 + 2 * size;
  const int height =
      static_cast<int>(size * spacing * static_cast<double>(lines.size())) + 3 * size;
  const std::string svg = (folder / (name + ".svg")).string();
  std::ofstream(svg) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width
                     << "\" height=\"" << height
                     << "\"><rect width=\"100%\" height=\"100%\" fill=\"#f4f1e8\"/>" << texts
                     << "</svg>";
  const std::string paper = (folder / (name + ".png")).string();
  runTool("rsvg-convert", {svg, "-o", paper});
  return paper;
}

// The note's lines (paperOfNote) photographed turned by `turn` degrees
// (clockwise) on a brown table that fills the corners, with `grain`
// (ImageMagick's attenuation of Gaussian noise). Returns the JPEG's path,
// `name`.jpeg in the folder.
inline std::string photoOfNote(const TempFolder& folder, const std::string& name,
                               const std::string& font, const std::vector<std::string>& lines,
                               int size, double turn, double spacing, double grain) {
  const std::string paper = paperOfNote(folder, name, font, lines, size, spacing);
  const std::string photo = (folder / (name + ".jpeg")).string();
  std::ostringstream turnText;
  turnText << turn;
  std::ostringstream grainText;
  grainText << grain;
  runTool("convert",
          {"-seed", std::to_string(size + static_cast<int>(std::lround(turn))), paper,
           "-background", "#8a7560", "-rotate", turnText.str(), "-attenuate", grainText.str(),
           "+noise", "Gaussian", "-blur", "0x0.9", "-quality", "80", photo});
  return photo;
}

// A phone camera's whole photo, 4000 x 3000 pixels, of a note lying on a
// mottled table: the note's lines (paperOfNote, 1.6 sizes apart), the sheet
// turned by `turn` degrees (clockwise) and laid with the top left corner of
// the box around it at (left, top) of the frame, with the grain and slight
// blur of a phone's camera, saved as its JPEG, `name`.jpeg in the folder.
// The table, grain and blur included, is made once for the process (the
// grain and blur of a 12-megapixel picture take ImageMagick seconds); the
// sheet gets grain and blur of its own.
struct WholeNotePhoto {
  std::string path;
  // The box around the turned sheet in the frame.
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
inline WholeNotePhoto wholePhotoOfNote(const TempFolder& folder, const std::string& name,
                                       const std::string& font,
                                       const std::vector<std::string>& lines, int size, double turn,
                                       int left, int top) {
  static const TempFolder tables;
  static const std::string table = [] {
    const std::string made = (tables / "table.mpc").string();
    runTool("convert",
            {"-seed", "4000", "-size", "500x375", "plasma:#6b4f3a-#8a6a4f", "-resize", "4000x3000!",
             "-attenuate", "0.4", "+noise", "Gaussian", "-blur", "0x1", made});
    return made;
  }();
  const std::string paper = paperOfNote(folder, name, font, lines, size, 1.6);
  WholeNotePhoto photo{(folder / (name + ".jpeg")).string(), left, top};
  std::ostringstream turnText;
  turnText << turn;
  const std::string turned = (folder / (name + "-turned.png")).string();
  runTool("convert", {paper, "-background", "none", "-rotate", turnText.str(), turned});
  std::istringstream(runTool("identify", {"-format", "%w %h", turned})) >> photo.width >>
      photo.height;
  const std::string box = std::to_string(photo.width) + "x" + std::to_string(photo.height) + "+" +
                          std::to_string(left) + "+" + std::to_string(top);
  runTool("convert", {"-seed", std::to_string(size + left + top), table, turned, "-geometry",
                      "+" + std::to_string(left) + "+" + std::to_string(top), "-composite",
                      "-region", box, "-attenuate", "0.4", "+noise", "Gaussian", "-blur", "0x1",
                      "+region", "-quality", "88", photo.path});
  return photo;
}

}  // namespace pavisk::testing
