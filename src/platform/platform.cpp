// Anchors the platform library so that it always has at least one object file.
namespace pavisk::platform {
const char* libraryName() {
  return "pavisk_platform";
}
}  // namespace pavisk::platform
