/*
 * Opens paths and chains of folders through open descriptors, so that a name which is swapped for
 * something else between steps cannot redirect the walk. walkPath takes a path one entry at a time
 * with O_PATH and O_NOFOLLOW. It reads each link through the entry's own descriptor and walks the
 * link's target from the folder that holds it, with one link budget shared across the nested
 * walks. OpenFoldersBelow descends level by level through OpenFolderAt, makes missing levels on
 * request, and records where and why it stopped.
 */
#include "platform/folder_descent.h"

#include "platform/own_file.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Asks about the entry itself, not what it leads to; a failed fstatat counts as no link.
bool isLink(int folder, const QByteArray &name)
{
    struct stat info;
    return ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// As many links as the system follows on one path.
constexpr int MaxLinksOnAPath = 40;

// Follows `path` from the open folder `start` (or from "/" when it is absolute), as
// OpenPastOthersLinks() tells. `last` tells whether the path's end is the end of the
// path that the user named; `linksLeft` counts down the links followed.
Descriptor walkPath(int start, const QByteArray &path, bool last, int &linksLeft, OthersLink *refused)
{
    // An absolute path starts from "/" whatever `start` is, so a link's absolute target ignores
    // the folder holding it; a relative one starts from `start`.
    Descriptor folder(::openat(path.startsWith('/') ? AT_FDCWD : start, path.startsWith('/') ? "/" : ".",
                               O_PATH | O_DIRECTORY | O_CLOEXEC));
    QList<QByteArray> steps = path.split('/');
    // Doubled and trailing slashes and "." steps vanish, e.g. "a//./b/" gives {"a", "b"}; ".."
    // stays and is opened as an ordinary entry.
    steps.removeAll(QByteArray());
    steps.removeAll(QByteArrayLiteral("."));
    for (qsizetype step = 0; step < steps.size() && folder.isOpen(); ++step) {
        const QByteArray &name = steps.at(step);
        // Inside a link's target, `last` is passed on only when the link itself stood at the last
        // step, so only the user's final entry counts as last.
        const bool lastStep = last && step == steps.size() - 1;
        Descriptor entry(::openat(folder.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat info;
        if (!entry.isOpen() || ::fstat(entry.get(), &info) != 0)
            return Descriptor();
        if (S_ISLNK(info.st_mode)) {
            const bool others = info.st_uid != ::geteuid() && info.st_uid != 0;
            // The folder around the link is looked at only for another user's link before the last
            // step; at the last step such a link is refused whatever the folder allows.
            const std::optional<EntryLook> around = others && !lastStep ? lookAt(folder.get()) : std::nullopt;
            if (others && (lastStep || (around && othersMayWrite(*around)))) {
                if (refused)
                    *refused = OthersLink{(path.startsWith('/') ? QByteArrayLiteral("/") : QByteArray())
                                              + steps.mid(0, step + 1).join('/'),
                                          info.st_uid};
                errno = EPERM;
                return Descriptor();
            }
            // `linksLeft` is shared by reference through the recursion, so the 41st link on the
            // whole walk, nested targets included, fails with ELOOP.
            if (--linksLeft < 0) {
                errno = ELOOP;
                return Descriptor();
            }
            QByteArray target(PATH_MAX, '\0');
            // An empty name reads the link behind the O_PATH descriptor itself, not whatever now
            // lies at its name in `folder`.
            const ssize_t length = ::readlinkat(entry.get(), "", target.data(), target.size());
            if (length < 0)
                return Descriptor();
            target.truncate(length);
            // A failed nested walk leaves `entry` closed, which stops the loop and returns closed
            // with the nested errno.
            entry = walkPath(folder.get(), target, lastStep, linksLeft, refused);
        }
        folder = std::move(entry);
    }
    return folder;
}

} // namespace

Descriptor OpenPastOthersLinks(const QByteArray &path, OthersLink *refused)
{
    // Each call starts with a fresh link budget.
    int linksLeft = MaxLinksOnAPath;
    return walkPath(AT_FDCWD, path, true, linksLeft, refused);
}

Descriptor OpenFolderPastOthersLinks(const QByteArray &path, OthersLink *refused)
{
    const Descriptor reached = OpenPastOthersLinks(path, refused);
    if (!reached.isOpen())
        return Descriptor();
    // An O_PATH descriptor cannot list entries; reopening "." through it gives a readable one, or
    // fails with ENOTDIR when the path led to a non-folder.
    return Descriptor(::openat(reached.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Descriptor OpenFolder(const QByteArray &path)
{
    return Descriptor(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Descriptor OpenFolderAt(int parent, const QByteArray &name)
{
    if (name == "." || name == "..") {
        errno = EINVAL;
        return Descriptor();
    }
    return Descriptor(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

FolderDescent OpenFoldersBelow(Descriptor top, const QList<QByteArray> &names, bool make)
{
    FolderDescent descent;
    descent.folder = std::move(top);
    for (qsizetype level = 0; level < names.size(); ++level) {
        const QByteArray &name = names.at(level);
        // Closes the folder, records the level and the error, and sets errno too, for callers that
        // read it.
        const auto fail = [&](int error) {
            descent.folder.reset();
            descent.failedLevel = level;
            descent.error = error;
            errno = error;
            return std::move(descent);
        };
        struct stat info;
        // Only ENOENT leads to mkdirat: an existing link is not made over, and OpenFolderAt
        // reports it below.
        if (make && ::fstatat(descent.folder.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return fail(errno);
            // The mode is subject to the umask; EEXIST from a level made meanwhile is not a
            // failure.
            if (::mkdirat(descent.folder.get(), name.constData(), 0777) == 0)
                descent.created = true;
            else if (errno != EEXIST)
                return fail(errno);
        }
        Descriptor below = OpenFolderAt(descent.folder.get(), name);
        if (!below.isOpen()) {
            // Saved before isLink, whose fstatat may change errno.
            const int error = errno;
            // The system tells a link at the name only as "no folder".
            return fail(error == ENOTDIR && isLink(descent.folder.get(), name) ? ELOOP : error);
        }
        descent.folder = std::move(below);
    }
    return descent;
}

} // namespace platform
