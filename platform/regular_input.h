#pragma once

#include "platform/descriptor.h"

#include <QString>

#include <fcntl.h>

namespace platform {

// A file that a program reads because it was named to it or found in a folder (a compared
// file, a document): anyone who may write to its folder may have put something else at
// its name. Opening a FIFO waits for a writer, and a device such as /dev/zero never ends,
// so such a file is opened without waiting and read only when it is a regular file.

// The open flags for such a file, to be added to those of the open.
inline constexpr int RegularInputOpenFlags = O_NONBLOCK;

// Checks `descriptor`, opened with RegularInputOpenFlags: empty, and the descriptor set
// back to reads that wait, when it is a regular file; otherwise what it is, in words
// ("FIFO で、通常のファイルではありません"), or the system's reason.
QString regularInputProblem(int descriptor);

// A file opened for reading as above.
struct RegularInput
{
    Descriptor descriptor; // open when the file is a regular file
    int error = 0;         // errno of a failed open (ENOENT: nothing at the name)
    QString problem;       // otherwise, why it is not read, in words
};

// Opens `path` (a link at it followed) for reading when it is a regular file.
RegularInput openRegularInput(const QString &path);

} // namespace platform
