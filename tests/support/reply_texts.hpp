#pragma once

// Pieces of the program's replies as the tests expect to read them: the
// signature that opens every reply, the indent of a list entry's second
// line, the answer when the model cannot give one (or none is installed),
// and the answer to "undo" when the last change's undo record could not be
// saved.

#include <string>

namespace pavisk::testing {

inline const std::string kSigned = "📓 Quenbo:\n\n";
inline const std::string kIndent = "\u2003\u2003\u2002";
inline const std::string kCannotGenerate =
    "Quenbo AI can't generate a reply right now. You can still search and manage your saved "
    "entries.";
// The same where no language model is installed.
inline const std::string kNoModelInstalled =
    "No language model is installed here, so Quenbo AI can't answer that. You can still search "
    "and manage your saved entries.";
inline const std::string kCannotUndo =
    "The last change can't be undone: its undo record could not be saved.";

}  // namespace pavisk::testing
