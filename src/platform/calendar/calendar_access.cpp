/*
 * Holds one authorization status for reminders and one for events, and answers access requests
 * from them. A request can move the status, and canRead() and requireWrite() then judge by the
 * result.
 */
#include "platform/calendar/calendar_access.hpp"

#include <string>
#include <utility>

namespace pavisk::calendar_detail {

CalendarAccess::CalendarAccess(AuthorizationStatus reminders, AuthorizationStatus events) {
  status_[index(EntityType::reminder)] = reminders;
  status_[index(EntityType::event)] = events;
}

void CalendarAccess::setRequestAnswer(EntityType type, AccessResponse answer) {
  answers_[index(type)] = std::move(answer);
}

AccessResponse CalendarAccess::requestFullAccess(EntityType type) {
  // A reference, so the assignments below change the stored status.
  AuthorizationStatus& status = status_[index(type)];
  switch (status) {
    case AuthorizationStatus::fullAccess:
      return {true, std::nullopt};
    case AuthorizationStatus::denied:
    case AuthorizationStatus::restricted:
      return {false, std::nullopt};
    case AuthorizationStatus::notDetermined:
    case AuthorizationStatus::writeOnly: {
      AccessResponse answer = answers_[index(type)];
      // An error outweighs a grant: an answer with both is returned as refused.
      if (answer.error) {
        answer.granted = false;
      }
      if (answer.granted) {
        status = AuthorizationStatus::fullAccess;
      } else if (status == AuthorizationStatus::notDetermined) {
        // After this, later requests are refused without looking at the set answer. A refused
        // writeOnly status is left alone, so the write access it already had remains.
        status = AuthorizationStatus::denied;
      }
      return answer;
    }
  }
  return {false, std::nullopt};
}

bool CalendarAccess::canRead(EntityType type) const {
  return status_[index(type)] == AuthorizationStatus::fullAccess;
}

void CalendarAccess::requireWrite(EntityType type) const {
  AuthorizationStatus s = status_[index(type)];
  // writeOnly is enough here, although canRead() refuses it.
  if (s != AuthorizationStatus::fullAccess && s != AuthorizationStatus::writeOnly) {
    throw CalendarStoreError(CalendarStoreErrorCode::accessDenied,
                             std::string("No access to ") +
                                 (type == EntityType::reminder ? "Reminders" : "Calendars") + ".");
  }
}

}  // namespace pavisk::calendar_detail
