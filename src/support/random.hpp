#pragma once

// Random bytes from the kernel's cryptographically secure source.

#include <cstddef>
#include <string>

namespace pavisk {

// `count` bytes from getrandom(2). Throws std::system_error when the kernel
// cannot give them.
std::string secureRandomBytes(std::size_t count);

// A random (version 4) UUID in lower case: "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string randomUuid();

}  // namespace pavisk
