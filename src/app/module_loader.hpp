#pragma once

// The program's modules: the voice-note transcriber and the picture reader
// live in libraries of their own (quenbo-speech.so, quenbo-vision.so) beside
// the program, loaded the first time they are needed. A program that never
// reads a voice note or a picture keeps their large libraries out of memory.
//
// The services here stand in for the modules' own: each loads its module on
// first use. When the module is missing or broken, that first use logs one
// line ("load speech module failed: <why>") and every use fails the way the
// service fails (the transcriber and reader throw a short phrase the reply
// shows; the scaler gives nothing), never crashing the program.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "support/clock.hpp"
#include "ports/audio_transcribing.hpp"
#include "ports/image_reading.hpp"
#include "ports/image_scaling.hpp"

namespace pavisk {

// A module that cannot be loaded; what() says which and why.
class ModuleLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the modules are: $QUENBO_MODULE_DIR when set and not empty, else as
// moduleFolderBeside() finds them from the running program (else the working
// folder).
std::filesystem::path moduleFolder();

// The modules' folder for a program in `programFolder`: that folder itself
// when it holds a module (the build writes them beside the programs), else
// the installed layout's private library folder, <libdir>/quenbo, reached
// from the programs' folder <bindir> (`kInstalledModulesFromPrograms`).
std::filesystem::path moduleFolderBeside(const std::filesystem::path& programFolder);

// The installed modules' folder relative to the installed programs' folder,
// as configured ("../lib/x86_64-linux-gnu/quenbo" for the prefix /usr).
extern const char* const kInstalledModulesFromPrograms;

// The address of the function `entry` in the module `file` in `folder`,
// loading the module when it is not loaded yet. A loaded module stays loaded
// until the program ends (what it made may live that long). Throws
// ModuleLoadError when the module cannot be loaded or has no such entry.
void* moduleEntry(const std::filesystem::path& folder, const std::string& file,
                  const std::string& entry);

// The speech module's transcriber for `locale`, waiting `fileWait` seconds
// for files on `clock` and stopping when `stop` is requested.
std::unique_ptr<AudioTranscribing> moduleTranscriber(std::filesystem::path folder,
                                                     std::string locale, double fileWait,
                                                     Clock& clock, std::stop_token stop);
// The vision module's picture reader.
std::unique_ptr<ImageReading> moduleImageReader(std::filesystem::path folder, double fileWait,
                                                Clock& clock, std::stop_token stop);
// The vision module's picture scaler.
std::unique_ptr<ImageScaling> moduleImageScaler(std::filesystem::path folder);

// What the transcriber and the picture reader throw when their module cannot
// be loaded (the reply shows it in brackets).
inline constexpr const char* kSpeechUnavailable = "speech recognition isn't installed";
inline constexpr const char* kVisionUnavailable = "picture reading isn't installed";

}  // namespace pavisk
