/*
 * Turns parsed item files into one binary index file and back, so that an index can be filled
 * without parsing unchanged files again. encodeIndexFileRecord makes one file's record, and
 * indexFileBytes joins records into parts behind a checksummed header. On the way back,
 * indexFileParts checks header, checksum, key and part table and cuts out the parts, and
 * decodeIndexFilePart turns a part's records into CachedFile values. Values pass through Out and
 * In with no field names or tags, so each read function must take its fields in the order and
 * width in which its write function put them. Changing that layout needs a new kIndexFileVersion,
 * or older files would pass the version check and be misread.
 */
#include "platform/calendar/vdir_index_file.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/recurrence_rule.hpp"

namespace pavisk::calendar_detail {

namespace {

// Must stay eight characters long: kHeaderSize counts them as eight.
constexpr std::string_view kMagic = "PVDXIDX1";
// Magic, version, payload length and payload checksum, 28 bytes in all. The payload starts right
// after them, and the offsets in the part table count from there.
constexpr size_t kHeaderSize = 8 + 4 + 8 + 8;

// Eight bytes at a time, each multiplied into the sum and mixed down: a
// damaged or shortened file shows, and a large index is summed in well
// under a millisecond.
uint64_t indexChecksum(std::string_view bytes) {
  constexpr uint64_t kPrime = 0x100000001B3ULL;
  // The length is part of the starting value, so inputs that differ only in zero bytes at the end
  // do not start from the same state.
  uint64_t h = 0x9E3779B97F4A7C15ULL ^ bytes.size();
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    uint64_t word = 0;
    // Copied rather than read through a pointer, since the bytes need not be aligned. The word
    // takes the machine's own byte order, so the sum depends on it as well.
    std::memcpy(&word, bytes.data() + at, 8);
    h = (h ^ word) * kPrime;
    // A multiplication carries changes only towards the higher bits; this brings them back down
    // before the next word.
    h ^= h >> 29;
  }
  // The last one to seven bytes, one at a time: 20 bytes are summed as two words and four single
  // bytes.
  for (; at < bytes.size(); ++at) {
    h = (h ^ static_cast<unsigned char>(bytes[at])) * kPrime;
  }
  return h ^ (h >> 32);
}

// ---- writing ------------------------------------------------------------------

class Out {
 public:
  // Holds a reference and appends to the caller's string, which must outlive this object.
  explicit Out(std::string& buffer) : b_(buffer) {}

  template <typename T>
  void raw(T value) {
    // The value's bytes are written as they lie in memory, in the machine's byte order and without
    // padding between values. A type that holds pointers of its own would be meaningless when read
    // back.
    static_assert(std::is_trivially_copyable_v<T>);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    b_.append(bytes, sizeof(T));
  }
  void u8(uint8_t v) { raw(v); }
  void flag(bool v) { raw(static_cast<uint8_t>(v ? 1 : 0)); }
  void i32(int v) { raw(static_cast<int32_t>(v)); }
  void i64(int64_t v) { raw(v); }
  void u64(uint64_t v) { raw(v); }
  void f64(double v) { raw(v); }
  void date(Date d) { f64(d.secondsSince1970()); }
  // Four bytes whatever the width of size_t. In::count reads the same, and decodeIndexFilePart
  // skips these four bytes to find a path in its record.
  void count(size_t n) { raw(static_cast<uint32_t>(n)); }
  void str(std::string_view s) {
    count(s.size());
    b_.append(s);
  }
  template <typename T, typename F>
  void opt(const std::optional<T>& v, F&& write) {
    // One byte says whether a value follows; an absent value takes no more room than that.
    flag(v.has_value());
    if (v) {
      write(*v);
    }
  }
  void optStr(const std::optional<std::string>& v) {
    opt(v, [&](const std::string& s) { str(s); });
  }
  void optDate(const std::optional<Date>& v) {
    opt(v, [&](Date d) { date(d); });
  }
  void optInt(const std::optional<int>& v) {
    opt(v, [&](int i) { i32(i); });
  }
  void dates(const std::vector<Date>& v) {
    count(v.size());
    for (Date d : v) {
      date(d);
    }
  }

 private:
  std::string& b_;
};

void writeWall(Out& o, const ics::WallTime& w) {
  o.i32(w.year);
  o.i32(w.month);
  o.i32(w.day);
  o.i32(w.hour);
  o.i32(w.minute);
  o.i32(w.second);
  o.flag(w.isDate);
  o.flag(w.isUtc);
}

void writeAlarms(Out& o, const std::vector<CalendarAlarm>& alarms) {
  o.count(alarms.size());
  for (const CalendarAlarm& a : alarms) {
    o.optDate(a.absoluteDate);
    o.f64(a.relativeOffset);
    o.u8(static_cast<uint8_t>(a.proximity));
  }
}

// Records are kept without their identifier and calendar: reading a file
// leaves them empty, and the index gives them when it takes the item in.
void writeReminder(Out& o, const ReminderRecord& r) {
  o.str(r.externalIdentifier);
  o.str(r.title);
  o.optStr(r.url);
  o.optStr(r.notes);
  writeAlarms(o, r.alarms);
  o.flag(r.hasRecurrenceRules);
  o.optDate(r.lastModified);
  o.optDate(r.creationDate);
  o.opt(r.dueDateComponents, [&](const DueDateComponents& d) {
    o.i32(d.year);
    o.i32(d.month);
    o.i32(d.day);
    o.optInt(d.hour);
    o.optInt(d.minute);
    o.optInt(d.second);
    o.optStr(d.timeZone);
  });
  o.i32(r.priority);
  o.flag(r.completed);
  o.optDate(r.completionDate);
}

void writeEvent(Out& o, const EventRecord& e) {
  o.str(e.externalIdentifier);
  o.str(e.title);
  o.optStr(e.url);
  o.optStr(e.notes);
  writeAlarms(o, e.alarms);
  o.flag(e.hasRecurrenceRules);
  o.optDate(e.lastModified);
  o.optDate(e.creationDate);
  o.date(e.startDate);
  o.date(e.endDate);
  o.flag(e.allDay);
  o.optStr(e.location);
  o.optStr(e.timeZone);
  o.count(e.recurrenceRules.size());
  for (const std::string& r : e.recurrenceRules) {
    o.str(r);
  }
  o.optDate(e.occurrenceDate);
}

// False when the item cannot be kept: its zone is not one known by id.
bool writeItem(Out& o, const ParsedItem& p) {
  // The zone is settled before anything is written, so an item that cannot be kept leaves no bytes
  // of its own behind.
  std::optional<std::string> zoneId;
  if (p.zone != nullptr) {
    zoneId = ics::knownZoneId(p.zone);
    if (!zoneId) {
      return false;
    }
  }
  o.str(p.uid);
  // Tells readItem which of the two record layouts comes next.
  o.flag(p.isReminder());
  if (p.isReminder()) {
    writeReminder(o, p.reminder());
  } else {
    writeEvent(o, p.event());
  }
  o.optDate(p.dueInstant);
  o.flag(p.repeating);
  o.count(p.rules.size());
  for (const SeriesRule& r : p.rules) {
    // Only the rule's text is kept; readItem parses it again.
    o.str(r.text);
  }
  writeWall(o, p.startWall);
  // A zone is a pointer and means nothing in another run, so its id is written and looked up again
  // on reading.
  o.optStr(zoneId);
  o.f64(p.durationSeconds);
  o.i32(p.durationDays);
  o.dates(p.exdates);
  o.dates(p.rdates);
  o.count(p.periodLengths.size());
  for (const auto& [start, length] : p.periodLengths) {
    o.date(start);
    o.f64(length);
  }
  o.count(p.overrides.size());
  for (const EventRecord& e : p.overrides) {
    writeEvent(o, e);
  }
  o.dates(p.overrideDates);
  o.count(p.excludedDays.size());
  for (int d : p.excludedDays) {
    o.i32(d);
  }
  o.count(p.futureOverrides.size());
  for (const ParsedItem::FutureOverride& f : p.futureOverrides) {
    o.date(f.from);
    writeEvent(o, f.record);
    o.f64(f.shift);
    o.f64(f.length);
  }
  return true;
}

// ---- reading ------------------------------------------------------------------

// Reads values back; any read past the end or any value out of its range
// marks the input bad, after which every read gives a default.
class In {
 public:
  explicit In(std::string_view bytes) : s_(bytes) {}

  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == s_.size(); }
  size_t offset() const { return at_; }
  // For values that can be read but make no sense to the caller. Nothing sets the input good
  // again.
  void refuse() { ok_ = false; }

  template <typename T>
  T raw() {
    T value{};
    // The position does not pass the end, so the subtraction cannot wrap. A failed read leaves the
    // position where it was.
    if (!ok_ || s_.size() - at_ < sizeof(T)) {
      ok_ = false;
      return value;
    }
    std::memcpy(&value, s_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return value;
  }
  uint8_t u8() { return raw<uint8_t>(); }
  bool flag() {
    uint8_t v = u8();
    // Out writes only 0 or 1, so another value means the reader is out of step or the bytes are
    // damaged.
    if (v > 1) {
      ok_ = false;
    }
    return v == 1;
  }
  int i32() { return raw<int32_t>(); }
  int64_t i64() { return raw<int64_t>(); }
  uint64_t u64() { return raw<uint64_t>(); }
  double f64() { return raw<double>(); }
  Date date() { return Date::fromSecondsSince1970(f64()); }
  // A count of things each at least `minBytes` long, checked against what is
  // left so that a damaged count cannot make a huge allocation.
  size_t count(size_t minBytes = 1) {
    size_t n = raw<uint32_t>();
    // With 100 bytes left and things of at least 16 bytes, 6 is the highest count accepted and 7
    // is refused. Zero is returned on bad input, so callers can size a vector or run a loop
    // without asking ok() first.
    if (ok_ && n > (s_.size() - at_) / std::max<size_t>(minBytes, 1)) {
      ok_ = false;
      return 0;
    }
    return ok_ ? n : 0;
  }
  std::string str() {
    // After a failure the count is 0, which gives an empty string and does not move the position.
    size_t n = count();
    std::string out(s_.substr(at_, n));
    at_ += n;
    return out;
  }
  template <typename F>
  auto opt(F&& read) -> std::optional<decltype(read())> {
    // On bad input the flag reads as false, so the value's reader is not called.
    if (!flag()) {
      return std::nullopt;
    }
    return read();
  }
  std::optional<std::string> optStr() {
    return opt([&] { return str(); });
  }
  std::optional<Date> optDate() {
    return opt([&] { return date(); });
  }
  std::optional<int> optInt() {
    return opt([&] { return i32(); });
  }
  std::vector<Date> dates() {
    std::vector<Date> v(count(sizeof(double)));
    for (Date& d : v) {
      d = date();
    }
    return v;
  }

 private:
  std::string_view s_;
  size_t at_ = 0;
  bool ok_ = true;
};

ics::WallTime readWall(In& in) {
  ics::WallTime w;
  w.year = in.i32();
  w.month = in.i32();
  w.day = in.i32();
  w.hour = in.i32();
  w.minute = in.i32();
  w.second = in.i32();
  w.isDate = in.flag();
  w.isUtc = in.flag();
  return w;
}

std::vector<CalendarAlarm> readAlarms(In& in) {
  // An alarm takes at least ten bytes, so the default minimum of one is a loose bound, but it
  // still ties the count to the bytes left.
  std::vector<CalendarAlarm> alarms(in.count());
  for (CalendarAlarm& a : alarms) {
    a.absoluteDate = in.optDate();
    a.relativeOffset = in.f64();
    uint8_t proximity = in.u8();
    // Checked by number, since a byte from the file could lie outside the enumeration. A new last
    // value of AlarmProximity must replace `leave` here, or records holding it are refused.
    if (proximity > static_cast<uint8_t>(AlarmProximity::leave)) {
      in.refuse();
    }
    a.proximity = static_cast<AlarmProximity>(proximity);
  }
  return alarms;
}

ReminderRecord readReminder(In& in) {
  ReminderRecord r;
  r.externalIdentifier = in.str();
  r.title = in.str();
  r.url = in.optStr();
  r.notes = in.optStr();
  r.alarms = readAlarms(in);
  r.hasRecurrenceRules = in.flag();
  r.lastModified = in.optDate();
  r.creationDate = in.optDate();
  r.dueDateComponents = in.opt([&] {
    DueDateComponents d;
    d.year = in.i32();
    d.month = in.i32();
    d.day = in.i32();
    d.hour = in.optInt();
    d.minute = in.optInt();
    d.second = in.optInt();
    d.timeZone = in.optStr();
    return d;
  });
  r.priority = in.i32();
  r.completed = in.flag();
  r.completionDate = in.optDate();
  return r;
}

EventRecord readEvent(In& in) {
  EventRecord e;
  e.externalIdentifier = in.str();
  e.title = in.str();
  e.url = in.optStr();
  e.notes = in.optStr();
  e.alarms = readAlarms(in);
  e.hasRecurrenceRules = in.flag();
  e.lastModified = in.optDate();
  e.creationDate = in.optDate();
  e.startDate = in.date();
  e.endDate = in.date();
  e.allDay = in.flag();
  e.location = in.optStr();
  e.timeZone = in.optStr();
  // Each string takes at least the four bytes of its length.
  e.recurrenceRules.resize(in.count(4));
  for (std::string& r : e.recurrenceRules) {
    r = in.str();
  }
  e.occurrenceDate = in.optDate();
  return e;
}

ParsedItem readItem(In& in) {
  ParsedItem p;
  p.uid = in.str();
  if (in.flag()) {
    p.record = readReminder(in);
  } else {
    p.record = readEvent(in);
  }
  p.dueInstant = in.optDate();
  p.repeating = in.flag();
  size_t rules = in.count(4);
  // Rules are added one by one rather than sized beforehand, because a SeriesRule needs a parsed
  // rule; the loop stops at the first failure.
  for (size_t i = 0; i < rules && in.ok(); ++i) {
    std::string text = in.str();
    // Read as the item reader reads it (spaces after commas allowed).
    std::string compact = text;
    // Spaces are dropped only for parsing; the rule keeps its text as written, so encoding the
    // item again gives the same text.
    std::erase(compact, ' ');
    std::string error;
    std::optional<RecurrenceRule> rule = parseRecurrenceRule(compact, &error);
    if (!rule) {
      // A rule that no longer parses makes the whole part fail to decode, rather than giving an
      // item with a rule missing.
      in.refuse();
      break;
    }
    p.rules.push_back(SeriesRule{std::move(text), std::move(*rule), std::nullopt});
  }
  p.startWall = readWall(in);
  if (std::optional<std::string> zoneId = in.optStr()) {
    // An id that this run does not know refuses the input. Leaving the zone null would instead
    // make the item look like one that had no zone when it was written.
    p.zone = ics::zoneNamed(*zoneId);
    if (p.zone == nullptr) {
      in.refuse();
    }
  }
  p.durationSeconds = in.f64();
  p.durationDays = in.i32();
  p.exdates = in.dates();
  p.rdates = in.dates();
  // Each entry is a date and a length, two doubles or 16 bytes.
  p.periodLengths.resize(in.count(2 * sizeof(double)));
  for (auto& [start, length] : p.periodLengths) {
    start = in.date();
    length = in.f64();
  }
  // Sixteen is below the smallest event, whose fixed fields alone take more, so a true count is
  // not refused.
  p.overrides.resize(in.count(16));
  for (EventRecord& e : p.overrides) {
    e = readEvent(in);
  }
  p.overrideDates = in.dates();
  p.excludedDays.resize(in.count(sizeof(int32_t)));
  for (int& d : p.excludedDays) {
    d = in.i32();
  }
  p.futureOverrides.resize(in.count(16));
  for (ParsedItem::FutureOverride& f : p.futureOverrides) {
    f.from = in.date();
    f.record = readEvent(in);
    f.shift = in.f64();
    f.length = in.f64();
  }
  return p;
}

}  // namespace

bool canKeepItem(const ParsedItem& item) {
  // The same test as writeItem makes, without writing: VdirIndex::readFile asks it first, to tell
  // whether a file's items can all be kept. An item without a zone can.
  return item.zone == nullptr || ics::knownZoneId(item.zone).has_value();
}

// ---- the file -------------------------------------------------------------------

std::optional<std::string> encodeIndexFileRecord(const std::string& rel, const FileState& state,
                                                 bool bad, const std::string& problem,
                                                 const std::vector<const ParsedItem*>& items) {
  // The fields up to the item count are read back by decodeIndexFilePart, in this order. A file
  // that could not be read as items gets a record too, with `bad` set, its problem and no items.
  std::string record;
  Out o(record);
  o.str(rel);
  o.u64(state.size);
  o.i64(state.mtimeNs);
  // Inode and device are widened to 64 bits, so the layout does not depend on the width of the
  // system's types.
  o.u64(static_cast<uint64_t>(state.inode));
  o.u64(static_cast<uint64_t>(state.device));
  o.flag(bad);
  o.str(problem);
  o.count(items.size());
  for (const ParsedItem* p : items) {
    if (!writeItem(o, *p)) {
      // One item that cannot be kept gives up the whole file's record, since a record with items
      // missing would pass for a full reading.
      return std::nullopt;
    }
  }
  return record;
}

std::string indexFileBytes(const IndexFileKey& key, const std::vector<IndexFileRecord>& records) {
  // A part for every thousand files or so, up to four: each is loaded on a
  // thread of its own.
  constexpr size_t kFilesPerIndexFilePart = 1024;
  // indexFileParts refuses more than kMostPartsRead parts, so this must not grow beyond that.
  constexpr size_t kMostIndexFileParts = 4;
  // 500 records make one part, 3000 make two and 10000 make four. No records still make one part,
  // an empty one, because a file with no parts is refused on reading.
  const size_t parts =
      std::clamp<size_t>(records.size() / kFilesPerIndexFilePart, 1, kMostIndexFileParts);
  // The 3 * 4 bytes are the lengths of the two key strings and the part count; each part has 16
  // bytes in the table. Reserving the full size spares copying the records as the string grows.
  size_t size = kHeaderSize + 3 * 4 + key.root.size() + key.floatingZone.size() + parts * 16;
  for (const IndexFileRecord& r : records) {
    size += r.bytes.size();
  }
  std::string out;
  out.reserve(size);
  out.append(kMagic);
  Out o(out);
  o.raw(kIndexFileVersion);
  o.u64(0);  // the payload's length and checksum, set below
  o.u64(0);
  const size_t payloadAt = out.size();
  o.str(key.root);
  o.str(key.floatingZone);
  o.count(parts);
  const size_t tableAt = out.size();
  for (size_t p = 0; p < parts; ++p) {
    o.u64(0);  // set below
    o.u64(0);
  }
  for (size_t p = 0; p < parts; ++p) {
    // Multiplying before dividing spreads the remainder and leaves no gap: 5001 records in four
    // parts are cut at 1250, 2500 and 3750, and the last part takes 1251. The order of the records
    // is kept, as decodeIndexFilePart requires.
    const size_t first = p * records.size() / parts;
    const size_t end = (p + 1) * records.size() / parts;
    // Where the part begins, counted from the payload's start, and how many files it holds. Taken
    // before the part's records are appended, while out.size() is still its beginning.
    const uint64_t place[2] = {out.size() - payloadAt, end - first};
    std::memcpy(out.data() + tableAt + p * 16, place, 16);
    for (size_t i = first; i < end; ++i) {
      out.append(records[i].bytes);
    }
  }
  // Only now are the table filled and the records in place; a view or sum taken earlier would miss
  // them or be left pointing at old memory.
  std::string_view payload = std::string_view(out).substr(payloadAt);
  const uint64_t length = payload.size();
  const uint64_t sum = indexChecksum(payload);
  // Length and checksum go over the zeros written after the magic and the four-byte version, at
  // bytes 12 and 20. They lie outside the payload, so the sum does not cover itself.
  std::memcpy(out.data() + kMagic.size() + 4, &length, 8);
  std::memcpy(out.data() + kMagic.size() + 12, &sum, 8);
  return out;
}

std::optional<std::vector<IndexFilePart>> indexFileParts(std::string_view bytes,
                                                         const IndexFileKey& key,
                                                         std::string& problem) {
  // The size is checked first, so the header can be cut out and read in full below.
  if (bytes.size() < kHeaderSize || bytes.substr(0, kMagic.size()) != kMagic) {
    problem = "it is not an index file";
    return std::nullopt;
  }
  In header(bytes.substr(kMagic.size(), kHeaderSize - kMagic.size()));
  auto version = header.raw<uint32_t>();
  uint64_t length = header.u64();
  uint64_t sum = header.u64();
  // Asked before length and checksum, as another version may lay out or sum its payload
  // differently and would otherwise be reported as damaged.
  if (version != kIndexFileVersion) {
    problem = "it is of another version (" + std::to_string(version) + ")";
    return std::nullopt;
  }
  std::string_view payload = bytes.substr(kHeaderSize);
  if (payload.size() != length) {
    problem = "it is truncated or too long";
    return std::nullopt;
  }
  if (indexChecksum(payload) != sum) {
    problem = "its checksum does not match";
    return std::nullopt;
  }
  In in(payload);
  std::string root = in.str();
  std::string zone = in.str();
  // A key that could not be read is not compared; it ends as damaged below. The time zone counts
  // because items were read with it as the zone of floating times.
  if (in.ok() && (root != key.root || zone != key.floatingZone)) {
    problem = "it is the index of another folder or time zone";
    return std::nullopt;
  }
  std::vector<IndexFilePart> parts(in.count(16));
  std::vector<uint64_t> offsets;
  for (IndexFilePart& part : parts) {
    offsets.push_back(in.u64());
    part.files = in.u64();
  }
  // The parts follow the table and each other, and end where the payload
  // ends.
  offsets.push_back(payload.size());
  constexpr size_t kMostPartsRead = 16;  // more than written: never this many threads
  // The first part must begin exactly where the table ends, so no bytes lie unclaimed between
  // them.
  bool tiled = in.ok() && !parts.empty() && parts.size() <= kMostPartsRead &&
               offsets.front() == in.offset();
  for (size_t p = 0; tiled && p < parts.size(); ++p) {
    // Offsets that go backwards would make the length below wrap around. Equal ones are allowed
    // and give an empty part.
    tiled = offsets[p] <= offsets[p + 1];
    if (tiled) {
      // A view into the caller's bytes, which must stay alive and unchanged as long as the parts
      // are used.
      parts[p].bytes = payload.substr(offsets[p], offsets[p + 1] - offsets[p]);
    }
  }
  if (!tiled) {
    problem = "it is damaged";
    return std::nullopt;
  }
  return parts;
}

bool decodeIndexFilePart(const IndexFilePart& part, std::string& problem,
                         const std::function<void(CachedFile& file, std::string_view record)>& take) {
  In in(part.bytes);
  // Kept as a view of the part rather than of `f.rel`, since `take` gets the file to change or
  // move from and `f` ends with each round.
  std::string_view previous;  // the last file's path, in the part's bytes
  // The file count is not checked beforehand: one that is too high ends at the first read past the
  // part's end.
  for (uint64_t i = 0; i < part.files && in.ok(); ++i) {
    const size_t start = in.offset();
    CachedFile f;
    f.rel = in.str();
    // Paths must rise strictly, in the order a std::map of strings keeps. "a/b.ics" after
    // "a/c.ics", or a second "a/b.ics", refuses the part. Only the order within this part is
    // checked.
    if (i > 0 && previous >= f.rel) {
      in.refuse();  // out of order, or twice
    }
    f.state.size = in.u64();
    f.state.mtimeNs = in.i64();
    f.state.inode = static_cast<ino_t>(in.u64());
    f.state.device = static_cast<dev_t>(in.u64());
    f.bad = in.flag();
    f.problem = in.str();
    size_t items = in.count(16);
    f.items.reserve(items);
    for (size_t j = 0; j < items && in.ok(); ++j) {
      f.items.push_back(readItem(in));
    }
    // A file read only in part is not handed on.
    if (!in.ok()) {
      break;
    }
    // The path's characters begin after its four-byte length.
    previous = part.bytes.substr(start + 4, f.rel.size());
    // Files are handed over as they are read, before the rest of the part is known to be good.
    // When this function returns false, the caller may already hold some and must discard them.
    // `record` is the file's bytes as encodeIndexFileRecord made them.
    take(f, part.bytes.substr(start, in.offset() - start));
  }
  // Bytes left after the last file count as damage too: the table's file count and the part's
  // length must agree.
  if (!in.ok() || !in.atEnd()) {
    problem = "it is damaged";
    return false;
  }
  return true;
}

}  // namespace pavisk::calendar_detail
