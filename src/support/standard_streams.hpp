#pragma once

// A program may be started with its standard input, output or error closed
// (a desktop launcher or a service manager can do that). The next file it
// opens then takes that number, and whatever writes to the stream writes
// into that file: the log would go into the data folder's lock file, a
// message meant for the terminal into a database. Each program calls this
// first thing in main, before anything is opened.

namespace pavisk {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. They
// stay open across exec, as standard streams are.
void openClosedStandardStreams();

}  // namespace pavisk
