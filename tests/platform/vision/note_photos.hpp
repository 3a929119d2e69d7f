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

// The note's lines in the font and size (pixels), `spacing` sizes apart, on
// paper photographed turned by `turn` degrees (clockwise) on a brown table,
// with `grain` (ImageMagick's attenuation of Gaussian noise). Returns the
// JPEG's path, `name`.jpeg in the folder.
inline std::string photoOfNote(const TempFolder& folder, const std::string& name,
                               const std::string& font, const std::vector<std::string>& lines,
                               int size, double turn, double spacing, double grain) {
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

}  // namespace pavisk::testing
