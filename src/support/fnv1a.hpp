#pragma once

// The 64-bit FNV-1a hash: fast, not cryptographic. Bytes read in pieces are
// hashed by handing each piece the hash of those before it.

#include <cstdint>
#include <string_view>

namespace pavisk {

inline constexpr std::uint64_t kFnv1aOffsetBasis = 14695981039346656037ULL;

constexpr std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = kFnv1aOffsetBasis) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;  // the FNV prime
  }
  return hash;
}

}  // namespace pavisk
