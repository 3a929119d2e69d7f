#include "support/random.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pavisk {
namespace {

TEST(RandomTest, BytesAreAsManyAsAskedAndDiffer) {
  EXPECT_EQ(secureRandomBytes(0), "");
  EXPECT_EQ(secureRandomBytes(24).size(), 24u);
  EXPECT_NE(secureRandomBytes(24), secureRandomBytes(24));
}

TEST(RandomTest, UuidsAreVersionFourInLowerCase) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string uuid = randomUuid();
    ASSERT_EQ(uuid.size(), 36u);
    EXPECT_EQ(uuid[8], '-');
    EXPECT_EQ(uuid[13], '-');
    EXPECT_EQ(uuid[14], '4');
    EXPECT_EQ(uuid[18], '-');
    EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;
    EXPECT_EQ(uuid[23], '-');
    EXPECT_EQ(uuid.find_first_not_of("0123456789abcdef-"), std::string::npos) << uuid;
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace pavisk
