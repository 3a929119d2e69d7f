// The JSON reader and the decoders of stored records on any bytes.
//
// Invariants: a text either reads or fails with JsonDecodeError; what reads
// writes back to a text that reads to the same value; every decoder either
// decodes or fails with JsonDecodeError (nothing else escapes), and what it
// decodes encodes to JSON that decodes to the same record.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/commands/undo_record.hpp"
#include "core/engine/engine_ref.hpp"
#include "core/engine/engine_unmerge.hpp"
#include "model/pav_item.hpp"
#include "core/store/bookmark.hpp"
#include "core/store/inbox_note.hpp"
#include "support/json.hpp"
#include "core/sync/source_config.hpp"
#include "detect_fuzz_checks.hpp"

using namespace pavisk;
using pavisk::fuzz::require;

namespace {

// Decodes with `decode`, encodes with `encode` and decodes again; a
// JsonDecodeError on the first reading is an answer, anything else a fault.
template <typename Decode, typename Encode>
void roundTrip(const Json& value, Decode decode, Encode encode, const char* what) {
  std::optional<decltype(decode(value))> first;
  try {
    first = decode(value);
  } catch (const JsonDecodeError&) {
    return;
  } catch (...) {
    fuzz::fail(what);
  }
  Json written;
  try {
    written = encode(*first);
  } catch (const UndoEncodeError&) {
    return;  // a record the writer refuses, as documented
  }
  try {
    require(decode(written) == *first, what);
    // Also through the text.
    require(decode(parseJson(jsonText(written))) == *first, what);
  } catch (const JsonDecodeError&) {
    fuzz::fail(what);
  }
}

template <typename T>
T viaAdl(const Json& j) {
  T out{};
  from_json(j, out);
  return out;
}

template <typename T>
Json toAdl(const T& value) {
  Json j;
  to_json(j, value);
  return j;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Json value;
  try {
    value = parseJson(input);
  } catch (const JsonDecodeError&) {
    return 0;
  } catch (...) {
    fuzz::fail("parseJson throws only JsonDecodeError");
  }
  const std::string written = jsonText(value);
  try {
    require(jsonText(parseJson(written)) == written, "JSON text round trip");
  } catch (const JsonDecodeError&) {
    fuzz::fail("written JSON reads back");
  }

  roundTrip(value, viaAdl<PavItem>, toAdl<PavItem>, "item");
  roundTrip(value, viaAdl<SourceConfig>, toAdl<SourceConfig>, "source config");
  roundTrip(value, viaAdl<EngineRef>, toAdl<EngineRef>, "engine ref");
  roundTrip(value, viaAdl<EngineUnmerge>, toAdl<EngineUnmerge>, "unmerge");
  roundTrip(value, viaAdl<EngineSnapshot>, toAdl<EngineSnapshot>, "snapshot");
  roundTrip(
      value, [](const Json& j) { return Bookmark::fromJson(j); },
      [](const Bookmark& b) { return b.toJson(); }, "bookmark");
  roundTrip(
      value, [](const Json& j) { return InboxNote::fromJson(j); },
      [](const InboxNote& n) { return n.toJson(); }, "inbox note");
  roundTrip(value, undoActionFromJson, undoActionJson, "undo record");
  return 0;
}
