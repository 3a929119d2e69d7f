#pragma once

// The application's logs: one logger per category ("app", "sync", "server",
// "listener") and the one function through which the application records a
// failure it survives, as "<operation> failed: <error>" with the error
// private. A situation the program expects and handles, such as no Messages
// database before the first one is made, is no failure: it is a notice,
// with its reason shown where that holds none of the user's data. Lines go wherever CoreLog's sink sends them (standard error with a
// syslog priority prefix, by default).

#include <exception>
#include <string_view>

#include "support/core_log.hpp"

namespace pavisk::AppLog {

const Logger& app();
const Logger& sync();
const Logger& server();
const Logger& listener();

// Writes nothing when the logger does not record errors; never throws.
void record(std::string_view operation, const Logger& category, std::string_view error);
void record(std::string_view operation, const Logger& category, const std::exception& error);
void record(std::string_view operation, const Logger& category, const std::exception_ptr& error);

}  // namespace pavisk::AppLog
