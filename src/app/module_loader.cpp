/*
 * Loads the speech and vision services from shared libraries and offers them behind the program's
 * own interfaces. The factories at the end return wrappers that hold just the arguments; the first
 * transcribe(), read() or jpeg() makes OnFirstUse::get() open the library through moduleEntry(),
 * call its entry point and keep the result. A failed load leaves a null service, which the
 * transcriber and the reader report as an exception and the scaler as no picture.
 */
#include "app/module_loader.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <utility>

#include "app/app_log.hpp"
#include "platform/messages/child_process.hpp"
#include "platform/speech/speech_module.hpp"
#include "platform/vision/vision_module.hpp"

namespace pavisk {
namespace {

// A module's service, made the first time it is asked for. A failure is
// logged once, with the operation's name, and remembered: the module is not
// tried again (it would fail again), so a program without it logs one line,
// not one per message. Callers may ask from several threads at once; the
// service itself is used outside the lock.
template <class Service>
class OnFirstUse {
 public:
  // Runs nothing yet. The logger is kept by address, so it must outlive this object.
  OnFirstUse(std::string operation, const Logger& category, std::function<Service*()> make)
      : operation_(std::move(operation)), category_(&category), make_(std::move(make)) {}

  // The service; null when it could not be made.
  Service* get() {
    // Held during the load as well: callers that arrive meanwhile wait, then get the same service
    // instead of loading a second one.
    std::lock_guard lock(mutex_);
    if (!tried_) {
      // Set before the attempt, so that one that throws counts as tried too.
      tried_ = true;
      try {
        // Takes ownership of the raw pointer the entry point returns; the service is deleted with
        // this object.
        service_.reset(make_());
        if (!service_)
          throw ModuleLoadError("the module's entry point made nothing");
      } catch (const std::exception& error) {
        AppLog::record(operation_, *category_, error);
      }
      // Frees the closure and its captures, as tried_ keeps it from being called again.
      make_ = nullptr;
    }
    return service_.get();
  }

 private:
  std::string operation_;
  const Logger* category_;
  std::function<Service*()> make_;
  std::mutex mutex_;
  bool tried_ = false;
  std::unique_ptr<Service> service_;
};

template <class Entry>
Entry entryOf(const std::filesystem::path& folder, const char* file, const char* entry) {
  // The cast is unchecked: dlsym gives a bare address, so Entry must match the signature the
  // module was built with.
  return reinterpret_cast<Entry>(moduleEntry(folder, file, entry));
}

class ModuleTranscriber final : public AudioTranscribing {
 public:
  ModuleTranscriber(std::filesystem::path folder, std::string locale, double fileWait, Clock& clock,
                    std::stop_token stop)
      : service_("load speech module", AppLog::listener(),
                 [folder = std::move(folder), locale = std::move(locale), fileWait, &clock,
                  stop = std::move(stop)] {
                   const auto make =
                       entryOf<SpeechModuleEntry>(folder, kSpeechModuleFile, kSpeechModuleEntry);
                   // The locale's characters and the stop token belong to the closure, which get()
                   // destroys after this call, so these two pointers hold for the call alone. The
                   // clock is the caller's.
                   return make(locale.c_str(), fileWait, &clock, &stop);
                 }) {}

  std::string transcribe(const std::filesystem::path& audioFile,
                         std::stop_token stop) override {
    // Null on each call after a failed load, so each transcription throws while the log has the
    // one line.
    AudioTranscribing* transcriber = service_.get();
    if (transcriber == nullptr)
      throw std::runtime_error(kSpeechUnavailable);
    // This token covers the single transcription; the constructor's went to the module when the
    // service was made.
    return transcriber->transcribe(audioFile, std::move(stop));
  }

 private:
  OnFirstUse<AudioTranscribing> service_;
};

class ModuleImageReader final : public ImageReading {
 public:
  ModuleImageReader(std::filesystem::path folder, double fileWait, Clock& clock,
                    std::stop_token stop)
      : service_("load vision module", AppLog::listener(),
                 [folder = std::move(folder), fileWait, &clock, stop = std::move(stop)] {
                   const auto make =
                       entryOf<VisionReaderEntry>(folder, kVisionModuleFile, kVisionReaderEntry);
                   return make(fileWait, &clock, &stop);
                 }) {}

  SeenImage read(const std::filesystem::path& imageFile, std::stop_token stop) override {
    ImageReading* reader = service_.get();
    if (reader == nullptr)
      throw std::runtime_error(kVisionUnavailable);
    return reader->read(imageFile, std::move(stop));
  }

 private:
  OnFirstUse<ImageReading> service_;
};

// Opens the same file as the image reader but through an OnFirstUse of its own, so a module that
// cannot be loaded is logged once for each of them, here under the server's category. When both
// succeed, dlopen hands back the library already in memory.
class ModuleImageScaler final : public ImageScaling {
 public:
  explicit ModuleImageScaler(std::filesystem::path folder)
      : service_("load vision module", AppLog::server(), [folder = std::move(folder)] {
          const auto make =
              entryOf<VisionScalerEntry>(folder, kVisionModuleFile, kVisionScalerEntry);
          return make();
        }) {}

  std::optional<std::string> jpeg(const std::filesystem::path& file, int maxPixels) const override {
    // A picture that cannot be scaled is not served, as when it is no picture.
    ImageScaling* scaler = service_.get();
    return scaler != nullptr ? scaler->jpeg(file, maxPixels) : std::nullopt;
  }

 private:
  // Mutable because jpeg() is const, yet its first call makes the service.
  mutable OnFirstUse<ImageScaling> service_;
};

}  // namespace

const char* const kInstalledModulesFromPrograms = QUENBO_INSTALLED_MODULES_FROM_PROGRAMS;

std::filesystem::path moduleFolderBeside(const std::filesystem::path& programFolder) {
  // One of the two files is enough to choose the program's folder. With the error code passed, a
  // file that cannot be examined counts as absent instead of throwing.
  for (const char* file : {kSpeechModuleFile, kVisionModuleFile}) {
    std::error_code error;
    if (std::filesystem::exists(programFolder / file, error))
      return programFolder;
  }
  // Resolved as text, without looking at the disk: a relative path of "../lib/x" would turn
  // "/usr/bin" into "/usr/lib/x".
  return (programFolder / kInstalledModulesFromPrograms).lexically_normal();
}

std::filesystem::path moduleFolder() {
  const char* configured = std::getenv("QUENBO_MODULE_DIR");
  // Taken as given, ahead of the search beside the program; a wrong folder shows when a module is
  // first loaded. An empty value counts as unset.
  if (configured != nullptr && *configured != '\0')
    return configured;
  if (const auto program = currentExecutable())
    return moduleFolderBeside(program->parent_path());
  // The working directory, when the program's own path is unknown.
  return ".";
}

// Nothing here closes the library again: the returned address and the services made through it
// need its code to stay loaded.
void* moduleEntry(const std::filesystem::path& folder, const std::string& file,
                  const std::string& entry) {
  const std::filesystem::path path = folder / file;
  // Every symbol bound now: a module that does not fit the libraries
  // installed fails here, not in the middle of a call.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    // Kept in a variable because dlerror() clears the message as it returns it; a second call
    // would give null.
    const char* why = ::dlerror();
    throw ModuleLoadError(why != nullptr ? why : path.string() + " cannot be loaded");
  }
  ::dlerror();
  void* function = ::dlsym(module, entry.c_str());
  if (function == nullptr)
    throw ModuleLoadError(path.string() + " has no " + entry + " (a module of another build?)");
  return function;
}

// Succeeds even when the module is missing, which shows at the first transcribe(). The clock is
// held by reference, so it must still exist then.
std::unique_ptr<AudioTranscribing> moduleTranscriber(std::filesystem::path folder,
                                                     std::string locale, double fileWait,
                                                     Clock& clock, std::stop_token stop) {
  return std::make_unique<ModuleTranscriber>(std::move(folder), std::move(locale), fileWait, clock,
                                             std::move(stop));
}

std::unique_ptr<ImageReading> moduleImageReader(std::filesystem::path folder, double fileWait,
                                                Clock& clock, std::stop_token stop) {
  return std::make_unique<ModuleImageReader>(std::move(folder), fileWait, clock, std::move(stop));
}

std::unique_ptr<ImageScaling> moduleImageScaler(std::filesystem::path folder) {
  return std::make_unique<ModuleImageScaler>(std::move(folder));
}

}  // namespace pavisk
