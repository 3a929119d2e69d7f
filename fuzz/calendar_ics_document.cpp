// The iCalendar parser on any bytes. A text it accepts must write out in
// lines of at most 75 octets that read back as the same document, and write
// out again byte for byte the same; no control character but tab is written;
// the item reader must take any document.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "platform/calendar/ics_document.hpp"
#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/item_reader.hpp"

using namespace pavisk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLogs();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<ics::Component> doc = ics::parse(text);
  if (!doc) {
    return 0;
  }
  std::string written = ics::serialize(*doc);
  for (size_t pos = 0; pos < written.size();) {
    size_t end = written.find("\r\n", pos);
    fuzz::require(end != std::string::npos, "every written line ends with CRLF");
    fuzz::require(end - pos <= 75, "written lines are folded at 75 octets");
    for (size_t i = pos; i < end; ++i) {
      const auto byte = static_cast<unsigned char>(written[i]);
      fuzz::require((byte >= 0x20 && byte != 0x7F) || written[i] == '\t',
                    "no control character but tab is written");
    }
    pos = end + 2;
  }
  std::string error;
  std::optional<ics::Component> again = ics::parse(written, &error);
  fuzz::require(again.has_value(), "a written document reads back: " + error);
  fuzz::require(*again == *doc, "a written document reads back the same");
  fuzz::require(ics::serialize(*again) == written, "writing is stable");

  // TEXT values decode what they encode, less the control characters other
  // than tab and line feed, which are never written.
  std::string plain;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 0x20 && byte != 0x7F) || c == '\t' || c == '\n') {
      plain += c;
    }
  }
  const std::string escaped = ics::escapeText(text);
  for (char c : escaped) {
    const auto byte = static_cast<unsigned char>(c);
    fuzz::require((byte >= 0x20 && byte != 0x7F) || c == '\t', "TEXT escapes hold no control");
  }
  fuzz::require(ics::unescapeText(ics::escapeText(plain)) == plain, "TEXT escapes round trip");

  std::string itemsError;
  calendar_detail::readItems(*doc, ics::zoneNamed("Europe/Berlin"), "fallback", &itemsError);
  return 0;
}
