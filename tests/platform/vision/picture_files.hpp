#pragma once

// Picture files built byte by byte for the vision tests: what no tool writes
// on request (an EXIF orientation, a header that lies about the size).

#include <cstdint>
#include <string>

namespace pavisk::testing {

// The JPEG with an EXIF block that says how the picture is turned: "Exif",
// a little-endian TIFF header, one IFD entry (orientation, a SHORT padded to
// four bytes), and no next IFD.
inline std::string withExifOrientation(const std::string& jpeg, int orientation) {
  const std::string exif =
      std::string("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24) +
      static_cast<char>(orientation) + std::string(7, '\0');
  const std::size_t length = exif.size() + 2;
  const std::string segment = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
                              static_cast<char>(length & 0xFF) + exif;
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// The JPEG with an EXIF block that names the camera that took it: "Exif",
// a little-endian TIFF header, one IFD entry (the make, "Cam" as ASCII of
// four bytes held in the entry), and no next IFD.
inline std::string withExifCamera(const std::string& jpeg) {
  const std::string exif =
      std::string("Exif\0\0II*\0\x08\0\0\0\x01\0\x0F\x01\x02\0\x04\0\0\0Cam\0\0\0\0\0", 32);
  const std::size_t length = exif.size() + 2;
  const std::string segment = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
                              static_cast<char>(length & 0xFF) + exif;
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

inline std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

inline std::string bigEndian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A PNG whose header declares width x height grey pixels, with one tiny
// (and far too short) image chunk: enough for a decoder that trusts headers
// to allocate the whole picture.
inline std::string pngDeclaring(std::uint32_t width, std::uint32_t height) {
  const std::string header =
      "IHDR" + bigEndian(width) + bigEndian(height) + "\x08" + std::string("\0\0\0\0", 4);
  const std::string data = std::string("IDAT\x78\x9c\x03\0\0\0\0\x01", 12);
  return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + header + bigEndian(crc32(header)) +
         bigEndian(8) + data + bigEndian(crc32(data)) + bigEndian(0) + "IEND" +
         bigEndian(crc32("IEND"));
}

}  // namespace pavisk::testing
