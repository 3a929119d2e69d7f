/*
 * Supplies the light and dark colour sets and two separate measures of brightness. contrastRatio
 * weighs linearised channels to compare two colours, while appearanceIsDark takes only the middle
 * of the strongest and weakest channel. Neither measure is used to choose the palette here; the
 * caller passes the dark flag.
 */
#include "ui/presenters/face_palette.hpp"

#include <algorithm>
#include <cmath>

#include "support/text.hpp"
#include "ui/presenters/kind_style.hpp"

namespace pavisk::ui {

FacePalette facePalette(bool dark) {
  // The values fill FacePalette by position, so adding or moving a field means changing both lists
  // in the same order.
  if (dark) {
    return {"#1e1e20", "#f2f2f4", "#a8a8ae", "#6e6e76", "#ffffff", "#3a3a3e",
            "#4a4a50", "#56565c", colorHex(Tint::accent, true), "#0a64d0", "#ffffff",
            "#2c2c2e", colorHex(Tint::green, true), "#21ffffff", "#4d000000"};
  }
  return {"#f4f4f6", "#1c1c1e", "#6c6c72", "#a4a4aa", "#000000", "#ffffff",
          "#d6d6da", "#c4c4c8", colorHex(Tint::accent, false), "#0a64d0", "#ffffff",
          "#ffffff", colorHex(Tint::green, false), "#ffffff", "#1a000000"};
}

namespace {

// The relative luminance of "#rrggbb", 0 (black) to 1 (white); 0 for a text
// that is no such colour.
double facePaletteLuminance(std::string_view hex) {
  if (hex.size() != 7 || hex[0] != '#')
    return 0;
  const double weights[] = {0.2126, 0.7152, 0.0722};
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    const int high = text::hexDigitValue(hex[1 + 2 * i]);
    const int low = text::hexDigitValue(hex[2 + 2 * i]);
    if (high < 0 || low < 0)
      return 0;
    // Two hex digits become a share of 255: "80" is 8 * 16 + 0 = 128, about 0.502, which the curve
    // below turns into about 0.216.
    const double channel = (high * 16 + low) / 255.0;
    const double linear =
        channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    sum += weights[i] * linear;
  }
  return sum;
}

}  // namespace

double contrastRatio(std::string_view a, std::string_view b) {
  const double la = facePaletteLuminance(a);
  const double lb = facePaletteLuminance(b);
  // The lighter colour goes on top, so argument order doesn't matter, and 0.05 keeps the divisor
  // above zero. Black and white give 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool appearanceIsDark(int red, int green, int blue) {
  const int lightest = std::max({red, green, blue});
  const int darkest = std::min({red, green, blue});
  // Compares the doubled lightness to avoid halving: grey 127 sums to 254 and is dark, grey 128
  // sums to 256 and is light.
  return lightest + darkest < 255;
}

}  // namespace pavisk::ui
