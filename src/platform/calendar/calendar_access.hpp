#pragma once

// Whether the program may read and write reminders and events: the status of
// each, and the answer a request gives while the status is notDetermined.
// Callers serialise access (the store's lock).

#include "ports/calendar_store.hpp"

namespace pavisk::calendar_detail {

class CalendarAccess {
 public:
  CalendarAccess(AuthorizationStatus reminders, AuthorizationStatus events);

  AuthorizationStatus status(EntityType type) const { return status_[index(type)]; }
  void setStatus(EntityType type, AuthorizationStatus status) { status_[index(type)] = status; }
  void setRequestAnswer(EntityType type, AccessResponse answer);
  // Grants or refuses as the status and the set answer say.
  AccessResponse requestFullAccess(EntityType type);

  bool canRead(EntityType type) const;
  // Throws CalendarStoreError (accessDenied) without write access.
  void requireWrite(EntityType type) const;

 private:
  static int index(EntityType t) { return t == EntityType::reminder ? 1 : 0; }

  AuthorizationStatus status_[2];
  AccessResponse answers_[2] = {{true, std::nullopt}, {true, std::nullopt}};
};

}  // namespace pavisk::calendar_detail
