/*
 * Opens a path for reading without waiting on a FIFO, then keeps the descriptor only when fstat
 * shows a regular file, switching it back to blocking reads. Otherwise the descriptor is closed
 * and the reason is returned in words.
 */
#include "platform/regular_input.h"

#include "platform/file_handles.h"
#include "platform/name_changed.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

QString regularInputProblem(int descriptor)
{
    struct stat info;
    if (::fstat(descriptor, &info) != 0)
        return SystemErrorText(errno);
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("%1で、通常のファイルではありません").arg(entryKindText(info.st_mode));
    const int flags = ::fcntl(descriptor, F_GETFL);
    // Clearing O_NONBLOCK makes later reads of the regular file wait as usual. A failed F_GETFL or
    // F_SETFL is reported like a failed fstat.
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return SystemErrorText(errno);
    return QString();
}

RegularInput openRegularInput(const QString &path)
{
    RegularInput input;
    int opened;
    // The open is retried while a signal interrupts it (EINTR), so only a real failure's errno
    // reaches input.error.
    do {
        opened = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | RegularInputOpenFlags);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        input.error = errno;
        input.problem = SystemErrorText(input.error);
        return input;
    }
    input.descriptor = Descriptor(opened);
    input.problem = regularInputProblem(opened);
    if (!input.problem.isEmpty())
        input.descriptor.reset();
    return input;
}

} // namespace platform
