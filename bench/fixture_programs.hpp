#pragma once

// Running the programs the benchmarks make their recordings and pictures
// with (flite, ffmpeg, qrencode, ImageMagick), as the tests make theirs,
// with time to spare on a busy machine (a 12-megapixel photo takes a while).

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/messages/child_process.hpp"

namespace pavisk::bench {

inline void runFixtureProgram(const std::string& program, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), program);
  if (!runProcess(program, arguments, 600).succeeded())
    throw std::runtime_error(program + " failed");
}

}  // namespace pavisk::bench
