// The phone photos of a table of the tests (phone_photo_cases.hpp) drawn
// from many more seeds than the table's own, and read: one line for each
// photo, with what the tests judge a reading by, for
// scripts/measure-photo-reading to add up. Not a test and not a benchmark.
//
// Usage: photo_reading_shares TABLE ROUNDS JOB JOBS FIRST
//   TABLE   tuned, held-out, delivered or delivered-held-out (the photos as
//           phones deliver them)
//   ROUNDS  how many times each of the table's photos is drawn, each time
//           from a seed of its own: in round r, the photo at place p of the
//           table from the seed FIRST + r * (the table's size + 1) + p, so
//           that each photo comes on every kind of table, turn, hand and
//           ink over the rounds (the seed picks them, cycling at their own
//           paces: by the seed's remainder of 5 for the table)
//   JOB, JOBS  this program draws photo n (n = r * the table's size + p)
//           where n % JOBS is JOB
//   FIRST   a seed, or "table" for the table's own photos (one round, each
//           photo from its own seed, as the suite draws it)
//
// Each line, tab-separated: the table, the round, the photo's place, what it
// shows, its seed, the lines written, the rows read, the lines read as rows
// of their own (each row counted once), the rows read in another script
// than their line, the characters written, the characters read wrong, the
// amounts of its receipts, those not read whole, what the seed drew, and the
// text read (line feeds written as " | ").

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/vision/phone_photo_cases.hpp"
#include "platform/vision/phone_photos.hpp"
#include "platform/vision/reading_checks.hpp"
#include "platform/vision/vision_image_reader.hpp"
#include "support/temp_folder.hpp"
#include "support/text.hpp"

namespace {

using pavisk::testing::PhonePhotoCase;

std::string oneLine(const std::string& text) {
  std::string line;
  for (const char c : text)
    line += c == '\n' ? std::string(" | ") : c == '\t' ? std::string(" ") : std::string(1, c);
  return line;
}

int measure(const std::string& table, int rounds, int job, int jobs, bool own,
            std::uint32_t first) {
  namespace testing = pavisk::testing;
  const std::vector<PhonePhotoCase>& photos =
      table == "tuned"       ? testing::tunedPhonePhotos()
      : table == "held-out"  ? testing::heldOutPhonePhotos()
      : table == "delivered" ? testing::tunedDeliveredPhotos()
                             : testing::heldOutDeliveredPhotos();
  pavisk::VisionImageReader reader(0);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t place = 0; place < photos.size(); ++place) {
      const std::size_t n = static_cast<std::size_t>(round) * photos.size() + place;
      if (static_cast<int>(n % static_cast<std::size_t>(jobs)) != job)
        continue;
      const PhonePhotoCase& photoCase = photos[place];
      const std::uint32_t seed =
          own ? photoCase.seed
              : first + static_cast<std::uint32_t>(round * (photos.size() + 1) + place);
      const testing::TempFolder folder;
      const testing::PhonePhoto photo =
          testing::phonePhotoOf(folder, "IMG_" + std::to_string(seed), seed, photoCase.sheets,
                                2400, photoCase.delivery);
      const std::string read = testing::withSingleSpaces(reader.read(photo.path).text);
      const std::vector<std::string> rows = testing::rowsOf(read);
      std::string expected;
      std::map<std::string, int> rowsLeft;
      for (const std::string& row : rows)
        ++rowsLeft[row];
      std::size_t linesRight = 0;
      for (const std::string& line : photo.lines) {
        const std::string single = testing::withSingleSpaces(line);
        expected += (expected.empty() ? "" : "\n") + single;
        if (rowsLeft[single] > 0) {
          --rowsLeft[single];
          ++linesRight;
        }
      }
      std::size_t amounts = 0;
      std::size_t amountsLost = 0;
      for (const testing::PhotoSheet& sheet : photoCase.sheets) {
        if (!sheet.receipt)
          continue;
        for (const std::string& line : sheet.lines) {
          for (const std::string& word : pavisk::text::splitOnWhitespace(line))
            amounts += testing::isPrintedAmount(word) ? 1 : 0;
        }
        amountsLost += testing::amountsNotReadWhole(sheet.lines, read).size();
      }
      std::size_t wrongScripts = 0;
      for (std::size_t i = 0; i < rows.size() && i < photo.lines.size(); ++i)
        wrongScripts += testing::wrongScript(photo.lines[i], rows[i]).empty() ? 0 : 1;
      std::cout << table << '\t' << round << '\t' << place << '\t' << photoCase.what << '\t' << seed
                << '\t' << photo.lines.size() << '\t' << rows.size() << '\t' << linesRight << '\t'
                << wrongScripts << '\t'
                << pavisk::text::codePoints(pavisk::text::nfc(expected)).size() << '\t'
                << testing::characterEdits(expected, read) << '\t' << amounts << '\t'
                << amountsLost << '\t' << photo.style.describe() << '\t' << oneLine(read)
                << std::endl;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string table = argc == 6 ? argv[1] : "";
  if (table != "tuned" && table != "held-out" && table != "delivered" &&
      table != "delivered-held-out") {
    std::cerr << "usage: photo_reading_shares tuned|held-out|delivered|delivered-held-out ROUNDS "
                 "JOB JOBS FIRST\n";
    return 2;
  }
  const int jobs = std::atoi(argv[4]);
  const int job = std::atoi(argv[3]);
  if (jobs < 1 || job < 0 || job >= jobs) {
    std::cerr << "JOB is one of 0 to JOBS - 1\n";
    return 2;
  }
  const bool own = std::string(argv[5]) == "table";
  return measure(argv[1], own ? 1 : std::atoi(argv[2]), job, jobs, own,
                 static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 10)));
}
