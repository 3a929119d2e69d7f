/*
 * Checks how failures are written to the log, from exceptions, plain strings and exception
 * pointers. A scoped capture collects the entries, so it has to exist before the record call it
 * observes.
 */
#include "support/core_log.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pavisk {
namespace {

TEST(CoreLogTest, RecordWritesOneErrorEntryWithThePrivateError) {
  ScopedLogCapture capture;
  CoreLog::record("queue reply", CoreLog::pipeline(), std::runtime_error("timeout"));
  const auto entries = capture.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, LogLevel::error);
  EXPECT_EQ(entries[0].category, "pipeline");
  EXPECT_EQ(entries[0].subsystem, kBundleIdentifier);
  EXPECT_EQ(entries[0].text(true), "[pipeline] queue reply failed: timeout");
  // The error text is private: text(true) shows it and text(false) masks it, while the category
  // and the operation stay readable.
  EXPECT_EQ(entries[0].text(false), "[pipeline] queue reply failed: <private>");
}

TEST(CoreLogTest, RecordWritesNothingWhenErrorsAreNotRecorded) {
  // Capturing from fault upward leaves out the error level that record writes at.
  ScopedLogCapture capture(LogLevel::fault);
  CoreLog::record("save digest day", CoreLog::alerts(), "disk full");
  EXPECT_TRUE(capture.entries().empty());
}

TEST(CoreLogTest, ErrorsOfAnyKindAreDescribed) {
  ScopedLogCapture capture;
  CoreLog::record("a", CoreLog::alerts(), std::make_exception_ptr(std::logic_error("bad")));
  // A thrown int has no what() to read, so a fixed text stands in for the description.
  CoreLog::record("b", CoreLog::alerts(), std::make_exception_ptr(42));
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"[alerts] a failed: bad",
                                                       "[alerts] b failed: unknown error"}));
}

}  // namespace
}  // namespace pavisk
