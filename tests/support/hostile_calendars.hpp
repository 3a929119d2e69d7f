#pragma once

// Calendar files made to hurt a reader, generated rather than stored: repeating
// events with rules that give an occurrence every second or never, components
// nested hundreds of thousands deep, files at the store's size limit, and
// files that differ only inside their own time zone. Used by the tests and by
// the benchmark of the largest files.

#include <cstdio>
#include <string>
#include <vector>

namespace pavisk::testing {

// One VEVENT starting 2025-01-01 00:00 UTC with `rule` (empty: no RRULE).
inline std::string hostileEvent(const std::string& uid, const std::string& rule) {
  std::string out = "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTART:20250101T000000Z\r\n";
  if (!rule.empty()) {
    out += "RRULE:" + rule + "\r\n";
  }
  return out + "SUMMARY:x\r\nEND:VEVENT\r\n";
}

// A VCALENDAR around `body`.
inline std::string hostileCalendar(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:hostile\r\n" + body + "END:VCALENDAR\r\n";
}

// `count` events with `rule`, UIDs "<prefix>-<n>", in one file.
inline std::string repeatedEvents(const std::string& prefix, const std::string& rule, int count) {
  std::string body;
  for (int i = 0; i < count; ++i) {
    body += hostileEvent(prefix + "-" + std::to_string(i), rule);
  }
  return hostileCalendar(body);
}

// An event inside `levels` nested components: a valid stream, only deep.
inline std::string deeplyNested(size_t levels) {
  std::string out = "BEGIN:VCALENDAR\r\n";
  out.reserve(levels * 16 + 200);
  for (size_t i = 0; i < levels; ++i) {
    out += "BEGIN:X-A\r\n";
  }
  for (size_t i = 0; i < levels; ++i) {
    out += "END:X-A\r\n";
  }
  return out + hostileEvent("deep", "") + "END:VCALENDAR\r\n";
}

// Events every second from 2025 on, as many as fit in `bytes`.
inline std::string fileOfSecondlyEvents(const std::string& prefix, size_t bytes) {
  std::string body;
  const std::string head = hostileCalendar("");
  for (int i = 0; body.size() + head.size() + 200 < bytes; ++i) {
    body += hostileEvent(prefix + "-" + std::to_string(i), "FREQ=SECONDLY");
  }
  return hostileCalendar(body);
}

// A weekly event in a zone of the file's own, which differs from file to
// file by its offset (`variant` minutes east of UTC, with a name to match).
inline std::string eventInOwnZone(const std::string& uid, int variant) {
  int minutes = variant % 720;
  char offset[16];
  std::snprintf(offset, sizeof offset, "+%02d%02d", minutes / 60, minutes % 60);
  std::string tzid = "Own/Zone-" + std::to_string(variant);
  return hostileCalendar("BEGIN:VTIMEZONE\r\nTZID:" + tzid +
                         "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:" + offset +
                         "\r\nTZOFFSETTO:" + offset + "\r\nTZNAME:V" + std::to_string(variant) +
                         "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:" + uid +
                         "\r\nDTSTART;TZID=" + tzid +
                         ":20250106T090000\r\nDURATION:PT1H\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:z\r\n" +
                         "END:VEVENT\r\n");
}

// The rules that stall an expander which walks every candidate: one that
// never occurs, ones that occur rarely, and ones that give far too many.
inline std::vector<std::string> hostileRules() {
  return {
      "FREQ=SECONDLY",
      "FREQ=MINUTELY;BYMONTHDAY=30;BYMONTH=2",
      "FREQ=MINUTELY;BYMONTHDAY=29;BYMONTH=2",
      "FREQ=DAILY;BYMONTHDAY=31;BYMONTH=4,6,9,11",
      "FREQ=SECONDLY;BYHOUR=3;BYMINUTE=7",
      "FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYDAY=MO,TU,WE,TH,FR,SA,SU;"
      "BYHOUR=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23",
      "FREQ=YEARLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYHOUR=0,6,12,18;BYMINUTE=0,15,30,45;BYSETPOS=-1",
      "FREQ=SECONDLY;COUNT=2000000000",
      "FREQ=MINUTELY;INTERVAL=7;BYSECOND=0,10,20,30,40,50",
  };
}

}  // namespace pavisk::testing
