#pragma once

// The recogniser writes every number as words ("remind me at ten am"); the
// capture reads times, dates and durations in digits, as people type them.
// This turns the number words of an English transcript into digits where
// they name a time, a date or a duration, or are plainly a number, and keeps
// every other word as it was heard:
//
//   "ten am" → "10 am"              "five thirty pm" → "5:30 pm"
//   "at five thirty" → "at 5:30"    "at nine tomorrow" → "at 9 tomorrow"
//   "half past three" → "3:30"      "quarter to five" → "4:45"
//   "five o'clock" → "5:00"         "ten in the evening" → "10 pm"
//   "twelve noon" → "noon"          "two to four pm" → "2 to 4 pm"
//   "in ten minutes" → "in 10 minutes"
//   "march third" → "march 3rd"     "on the twenty first" → "on the 21st"
//   "the third of may" → "the 3rd of may"
//   "twenty five" → "25"            "one hundred and ten" → "110"
//
// A number alone under ten stays a word ("buy two apples"), as do "one",
// "second" and the like where they are not a count or a time ("one of the",
// "no one", "a second opinion", "at one point"), an ordinal that is not a
// day ("the first floor"), and number words that follow each other without
// forming a time, a date or one number ("five six seven").

#include <string>
#include <string_view>

namespace pavisk {

// The transcript with its numbers in digits as described above. The text
// between the words it changes is kept byte for byte. Never throws beyond
// allocation failure.
std::string spokenNumbersInDigits(std::string_view transcript);

}  // namespace pavisk
