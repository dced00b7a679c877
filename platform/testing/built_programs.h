#pragma once

#include <QString>

namespace platform::testing {

// Folder of the built programs, from which they may start each other: the build folder
// itself, or, where the programs start nothing from there (a checkout that another user
// owns, as under sudo), a folder of the running user's own that holds them, made once per
// test program and removed at its end.
QString builtProgramsFolder();

} // namespace platform::testing
