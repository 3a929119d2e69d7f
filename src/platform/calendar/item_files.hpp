#pragma once

// The files that hold items, below the calendar root: reading one as a
// document, writing one (with the VTIMEZONEs its times name), removing one,
// naming a new one, and moving an item to another collection. Every write is
// atomic (atomic_file.hpp). Failures throw CalendarStoreError with the text
// the user sees.

#include <filesystem>
#include <string>

#include "platform/calendar/ics_document.hpp"

namespace pavisk::calendar_detail {

class ItemFiles {
 public:
  explicit ItemFiles(std::filesystem::path root);

  // Throws notFound when the file is gone, io when it does not parse.
  ics::Component load(const std::string& rel) const;
  void write(const std::string& rel, ics::Component doc) const;
  void remove(const std::string& rel) const;
  // A free file name in a collection for an item with `uid`.
  std::string newFileName(const std::string& collection, const std::string& uid) const;
  // Writes `moved` (an item split off from `rel`) as `newRel`, then `rest` as
  // `rel`, or removes `rel` when `rest` holds no item. Two steps: the new
  // file is complete before the old one changes.
  void move(const std::string& rel, const ics::Component& rest, const std::string& newRel,
            ics::Component moved) const;

 private:
  std::filesystem::path root_;
};

}  // namespace pavisk::calendar_detail
