// The entry of every test program: GoogleTest, with each test in a data
// folder of its own (test_homes.hpp).

#include <gtest/gtest.h>

#include "support/test_homes.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new pavisk::testing::TestHomes);
  return RUN_ALL_TESTS();
}
