#pragma once

// Running the programs the benchmarks make their recordings and pictures
// with (flite, ffmpeg, qrencode, ImageMagick), as the tests make theirs,
// with time to spare on a busy machine (a 12-megapixel photo takes a while).

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/messages/child_process.hpp"
#include "support/tools.hpp"

namespace pavisk::bench {

// Run as the tests run their tools (testing::toolArguments): ImageMagick on
// one thread, so a seed draws the same picture on any machine.
inline void runFixtureProgram(const std::string& program, std::vector<std::string> arguments) {
  arguments = testing::toolArguments(program, arguments);
  arguments.insert(arguments.begin(), program);
  if (!runProcess(program, arguments, 600).succeeded())
    throw std::runtime_error(program + " failed");
}

}  // namespace pavisk::bench
