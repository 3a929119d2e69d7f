#include "platform/vision/vision_image_reader.hpp"

#include <malloc.h>

#include <algorithm>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/vision/barcode_detector.hpp"
#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/text_recognizer.hpp"
#include "support/attachment_file.hpp"
#include "support/either_stop.hpp"
#include "support/processor_slots.hpp"
#include "support/text.hpp"
#include "support/url.hpp"

namespace pavisk {

namespace {

// Pictures decoded and recognised at the same time, in the whole process:
// one per processor (each read is one thread of text and one of barcodes,
// and a large photo takes some hundred MB while it is read).
ProcessorSlots& pictureReadingSlots() {
  static ProcessorSlots slots;
  return slots;
}

// A phone's photo is read through pictures of ten MB and more each: the
// decoded frame, its turned and painted parts, the engines' own copies. The
// allocator would map each such block afresh and give it back to the
// system when it is freed, so that every page of the next photo's is
// faulted in again, which costs more than decoding the photo. Blocks up to
// kLargestHeapBlock are taken from the heap instead, and up to
// kKeptFreeHeap of it stays free for the next picture rather than going
// back to the system.
constexpr int kLargestHeapBlock = 32 << 20;
constexpr int kKeptFreeHeap = 128 << 20;

void keepPictureMemory() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    ::mallopt(M_TRIM_THRESHOLD, kKeptFreeHeap);
  });
}

}  // namespace

VisionImageReader::VisionImageReader(double fileWait, Clock& clock, std::stop_token stop)
    : fileWait_(fileWait),
      clock_(&clock),
      stop_(std::move(stop)),
      text_(std::make_shared<TextRecognizer>()) {
  keepPictureMemory();
}

SeenImage VisionImageReader::read(const std::filesystem::path& imageFile, std::stop_token stop) {
  const EitherStop stopped(stop_, stop);
  if (!AttachmentFile::waitUntilComplete(imageFile, fileWait_, *clock_, stopped.token()))
    throw ImageReadError::fileMissing(imageFile.filename().string());
  const ProcessorSlots::Held slot(pictureReadingSlots());

  // Both readers look at one decoded picture; a file that is not a picture
  // fails the read as the text recognition's own failure.
  const Picture picture = decodePicture(imageFile);

  // Barcodes on a thread of their own while the text is read here. The
  // future is waited for on every path out, a failed text recognition
  // included, so no reader outlives the read.
  std::future<std::vector<std::string>> barcodes =
      std::async(std::launch::async, [&picture] { return detectBarcodes(picture); });
  std::vector<std::vector<TextPiece>> parts;
  try {
    parts = text_->recognize(picture);
  } catch (...) {
    barcodes.wait();
    throw;
  }

  SeenImage seen;
  std::vector<std::string> payloads;
  try {
    payloads = barcodes.get();
  } catch (const std::exception&) {
    // A failed detection reads as no barcodes.
  }
  for (const std::string& payload : payloads) {
    std::string trimmed = text::trimWhitespaceAndNewlines(payload);
    if (trimmed.empty())
      continue;
    const std::optional<Url> url = Url::parse(trimmed);
    if (url && (url->scheme() == "http" || url->scheme() == "https")) {
      if (std::find(seen.links.begin(), seen.links.end(), *url) == seen.links.end())
        seen.links.push_back(*url);
      continue;
    }
    if (std::find(seen.codes.begin(), seen.codes.end(), trimmed) == seen.codes.end())
      seen.codes.push_back(std::move(trimmed));
  }

  // The parts of a photo one after the other, each laid out in rows.
  for (std::vector<TextPiece>& part : parts) {
    std::string text = rows(std::move(part));
    if (text.empty())
      continue;
    seen.text += (seen.text.empty() ? "" : "\n") + text;
  }
  return seen;
}

std::string VisionImageReader::rows(std::vector<TextPiece> pieces) {
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const TextPiece& a, const TextPiece& b) { return a.midY > b.midY; });
  std::vector<std::vector<const TextPiece*>> grouped;
  for (const TextPiece& piece : pieces) {
    if (!grouped.empty()) {
      const TextPiece& reference = *grouped.back().front();
      if (reference.midY - piece.midY < 0.5 * std::min(reference.height, piece.height)) {
        grouped.back().push_back(&piece);
        continue;
      }
    }
    grouped.push_back({&piece});
  }

  std::string result;
  for (std::size_t r = 0; r < grouped.size(); ++r) {
    std::vector<const TextPiece*>& row = grouped[r];
    std::stable_sort(row.begin(), row.end(),
                     [](const TextPiece* a, const TextPiece* b) { return a->x < b->x; });
    if (r > 0)
      result += "\n";
    for (std::size_t i = 0; i < row.size(); ++i)
      result += (i > 0 ? "  " : "") + row[i]->text;
  }
  return result;
}

}  // namespace pavisk
