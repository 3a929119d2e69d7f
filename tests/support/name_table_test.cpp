#include "support/name_table.hpp"

#include <gtest/gtest.h>

namespace pavisk {
namespace {

enum class Shade { light, dark, unnamed };

// Two names for one value: the first is the one written, both are read.
constexpr auto kShades =
    nameTable<Shade>({{Shade::light, "light"}, {Shade::dark, "dark"}, {Shade::dark, "night"}});

static_assert(kShades.name(Shade::dark) == "dark");
static_assert(kShades.value("light") == Shade::light);

TEST(NameTable, NamesAndValuesBothWays) {
  EXPECT_EQ(kShades.name(Shade::light), "light");
  EXPECT_EQ(kShades.name(Shade::dark), "dark");
  EXPECT_EQ(kShades.value("night"), Shade::dark);
  // A value without an entry has no name; names match exactly, case and blanks included.
  EXPECT_EQ(kShades.name(Shade::unnamed), "");
  for (std::string_view other : {"", "Light", "light ", "dar"})
    EXPECT_EQ(kShades.value(other), std::nullopt) << other;
  const auto values = kShades.values();
  EXPECT_EQ((std::vector<Shade>(values.begin(), values.end())),
            (std::vector<Shade>{Shade::light, Shade::dark, Shade::dark}));
}

}  // namespace
}  // namespace pavisk
