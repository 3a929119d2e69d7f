/*
 * Checks pure presenter functions against tables of literal inputs and expected results: the face
 * of a tray icon, the place of its popover, the choice of a screen and the order of display
 * platforms. Screens, pointer positions and environment variables are passed in as plain values,
 * so no test needs a real display or changes the process environment. Most tests loop over a local
 * Case table, and a trace or message names the failing row.
 */
#include <gtest/gtest.h>

#include <map>

#include "ui/presenters/display_platform.hpp"
#include "ui/presenters/popover_placement.hpp"
#include "ui/presenters/tray_icon.hpp"

namespace pavisk::ui {
namespace {

TEST(TrayIconFaceTest, TheLabelsCountSymbolAndColourAndTheStatusAsTooltip) {
  // Line breaks and non-ASCII text must reach the tooltip unchanged.
  const std::string status = "Status\n❌ Reminders access\nListener: stopped";
  struct Case {
    TrayLabel label;
    bool dark;
    TrayIconFace face;
  };
  // The flag after the colour is true just where the label brings its own colour; the text colour
  // fallback still fills in a hex value but leaves the flag false.
  const std::vector<Case> cases = {
      // Overdue items: red, in either appearance's red.
      {{"3", "exclamationmark.circle", LabelColor::red, status},
       false,
       {"exclamationmark.circle", "#ff3b30", true, "3", status}},
      {{"3", "exclamationmark.circle", LabelColor::red, status},
       true,
       {"exclamationmark.circle", "#ff453a", true, "3", status}},
      // A stopped listener: orange.
      {{"", "pause.circle", LabelColor::orange, status},
       false,
       {"pause.circle", "#ff9500", true, "", status}},
      {{"1250", "pause.circle", LabelColor::orange, ""},
       true,
       {"pause.circle", "#ff9f0a", true, "1250", ""}},
      // No colour of its own: the panel's text colour.
      {{"12", "checklist", std::nullopt, status},
       false,
       {"checklist", "#1c1c1e", false, "12", status}},
      {{"", "checklist", std::nullopt, status}, true, {"checklist", "#f2f2f4", false, "", status}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label.symbol + " " + c.label.label + (c.dark ? " dark" : " light"));
    EXPECT_EQ(trayIconFace(c.label, c.dark), c.face);
  }
}

TEST(PopoverPlacementTest, OpensOnTheFarSideOfTheIconOrUnderThePointerAndStaysOnScreen) {
  // Usable areas, not full frames: a 28 pixel panel at the top moves the origin down, while one at
  // the bottom only shortens the height.
  const ScreenRect topPanel{0, 28, 1920, 1052};
  const ScreenRect bottomPanel{0, 0, 1920, 1040};
  struct Case {
    const char* what;
    std::optional<ScreenRect> icon;
    ScreenPoint pointer;
    ScreenRect available;
    int width, height;
    ScreenPoint place;
  };
  // Expected places leave a gap of 4 and are then clamped to the usable area. In the first row the
  // icon's centre is 900 + 12 = 912, so x is 912 - 165 = 747 and y is 2 + 24 + 4 = 30. In the
  // right corner 1862 - 165 = 1697 would overflow, so x becomes 1920 - 330 = 1590. Beside a
  // vertical panel the popover's top lines up with the icon's top instead, unless that runs off
  // the bottom: 900 becomes 1080 - 500 = 580.
  const std::vector<Case> cases = {
      {"top panel, middle", ScreenRect{900, 2, 24, 24}, {}, topPanel, 330, 500, {747, 30}},
      {"top panel, right corner", ScreenRect{1850, 2, 24, 24}, {}, topPanel, 330, 500, {1590, 30}},
      {"top panel, left corner", ScreenRect{4, 2, 24, 24}, {}, topPanel, 330, 500, {0, 30}},
      {"bottom panel", ScreenRect{1800, 1048, 24, 24}, {}, bottomPanel, 330, 500, {1590, 540}},
      {"left panel", ScreenRect{12, 500, 24, 24}, {}, {48, 0, 1872, 1080}, 330, 400, {48, 500}},
      {"right panel, low icon",
       ScreenRect{1884, 900, 24, 24},
       {},
       {0, 0, 1872, 1080},
       330,
       500,
       {1542, 580}},
      {"second screen's top panel",
       ScreenRect{3150, 0, 24, 24},
       {},
       {1920, 28, 1280, 996},
       330,
       500,
       {2870, 28}},
      {"no icon: under the pointer", std::nullopt, {1000, 300}, topPanel, 330, 500, {835, 304}},
      {"an empty icon place counts as none",
       ScreenRect{0, 0, 0, 0},
       {1000, 300},
       topPanel,
       330,
       500,
       {835, 304}},
      {"pointer near the top edge", std::nullopt, {1000, 10}, topPanel, 330, 500, {835, 28}},
      {"no room below the pointer: above it",
       std::nullopt,
       {1000, 1000},
       topPanel,
       330,
       500,
       {835, 496}},
      {"pointer at the right edge", std::nullopt, {1915, 300}, topPanel, 330, 500, {1590, 304}},
      {"taller than the screen: from its top",
       std::nullopt,
       {400, 200},
       {0, 0, 800, 400},
       330,
       500,
       {235, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScreenPoint place = popoverPlace(c.icon, c.pointer, c.available, c.width, c.height);
    EXPECT_EQ(place.x, c.place.x);
    EXPECT_EQ(place.y, c.place.y);
  }
}

TEST(PopoverPlacementTest, TheScreenUnderThePointAndTheRoomItLeaves) {
  // The first rectangle is the whole frame, used to find the screen; the second is the usable
  // part, used to measure room.
  const ScreenArea left{{0, 0, 1920, 1080}, {0, 28, 1920, 1052}};
  const ScreenArea right{{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}};
  const std::vector<ScreenArea> screens = {left, right};
  // The fallback passed here is the other screen, so the check can't pass by falling back.
  EXPECT_EQ(screenAt(screens, {2000, 10}, left), right);
  EXPECT_EQ(screenAt(screens, {1919, 1079}, right), left);
  EXPECT_EQ(screenAt(screens, {1920, 0}, left), right);   // frames end before their right edge
  EXPECT_EQ(screenAt(screens, {5000, 0}, right), right);  // on no screen: the primary
  EXPECT_EQ(screenAt({}, {0, 0}, std::nullopt), std::nullopt);

  // The room is the usable height less 24: 1052 - 24 = 1028. Without a screen a fixed 776 is
  // expected.
  EXPECT_EQ(screenSpace(left), 1028);
  EXPECT_EQ(screenSpace(right), 1000);
  EXPECT_EQ(screenSpace(std::nullopt), 776);
}

TEST(DisplayPlatformTest, TheSessionsDisplayFirstTheOtherNextAndOffscreenLast) {
  struct Case {
    std::map<std::string, std::string> environment;
    std::optional<std::string> platforms;
  };
  // A Wayland session normally puts wayland first, whatever the letter case, but GNOME gets xcb
  // first. GNOME is recognised within a colon-separated list and through either desktop variable.
  const std::vector<Case> cases = {
      {{}, "xcb;wayland;offscreen"},
      {{{"XDG_SESSION_TYPE", "x11"}}, "xcb;wayland;offscreen"},
      {{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, "wayland;xcb;offscreen"},
      {{{"XDG_SESSION_TYPE", "Wayland"}}, "wayland;xcb;offscreen"},
      {{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}},
       "xcb;wayland;offscreen"},
      {{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_SESSION_DESKTOP", "gnome"}},
       "xcb;wayland;offscreen"},
      // The user's own choice stands; an empty one is none.
      {{{"QT_QPA_PLATFORM", "wayland"}, {"XDG_SESSION_TYPE", "x11"}}, std::nullopt},
      {{{"QT_QPA_PLATFORM", ""}}, "xcb;wayland;offscreen"},
  };
  for (const Case& c : cases) {
    // Like getenv, this gives null for an unset name, which keeps it distinct from a variable set
    // to an empty string. The pointer refers into the row's map, so it stays valid for the whole
    // call.
    const auto read = [&](const char* name) -> const char* {
      const auto it = c.environment.find(name);
      return it == c.environment.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(platformsToTry(read), c.platforms) << c.platforms.value_or("(none)");
  }
}

}  // namespace
}  // namespace pavisk::ui
