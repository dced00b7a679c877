/*
 * Keeps a process-wide list of folders held open for the rest of the run, guarded by one mutex.
 * Each entry pairs a descriptor with its /proc/self/fd path, the name the folder was opened as,
 * and its device and inode. holdFolder adds entries. The other functions translate between held
 * paths and names in both directions and check whether a name still leads to its folder. Removed
 * folders stay in the list, so their paths still map back to names, but they are skipped wherever
 * a live folder is wanted.
 */
#include "platform/held_folder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace platform {

namespace {

// `descriptor` belongs to the list and is never closed; `device` and `inode` are taken when the
// folder is held.
struct HeldFolder
{
    int descriptor;
    QString path; // /proc/self/fd/<descriptor>
    QString name;
    dev_t device;
    ino_t inode;
};

struct HeldFolders
{
    std::mutex mutex;
    std::vector<HeldFolder> folders;
};

HeldFolders &heldFolders()
{
    // Built on first use, so the mutex exists before any caller locks it.
    static HeldFolders held;
    return held;
}

QString kernelPathOf(int descriptor)
{
    return QStringLiteral("/proc/self/fd/") + QString::number(descriptor);
}

// A removed folder has no link left; a renamed one keeps its links.
bool isRemoved(int descriptor)
{
    struct stat info;
    // A failed fstat also counts as removed.
    return ::fstat(descriptor, &info) != 0 || info.st_nlink == 0;
}

// Whether the name that `folder` was opened as leads to it still.
bool nameLeadsTo(const HeldFolder &folder)
{
    struct stat named;
    // stat follows links, so a name that now is a link to the same folder still counts as leading
    // to it.
    return ::stat(QFile::encodeName(folder.name).constData(), &named) == 0 && named.st_dev == folder.device
           && named.st_ino == folder.inode;
}

const QRegularExpression &kernelPaths()
{
    // `\d+` is greedy: "/proc/self/fd/123/x" yields "/proc/self/fd/123", which never equals a held
    // "/proc/self/fd/12".
    static const QRegularExpression kernelPath(QStringLiteral("/proc/self/fd/\\d+"));
    return kernelPath;
}

const HeldFolder *heldAt(const std::vector<HeldFolder> &folders, const QString &path)
{
    const auto folder
        = std::find_if(folders.begin(), folders.end(), [&path](const HeldFolder &known) { return known.path == path; });
    return folder == folders.end() ? nullptr : &*folder;
}

} // namespace

QString holdFolder(Descriptor folder, const QString &name)
{
    struct stat opened;
    // On any failure here `name` is returned unchanged.
    if (!folder.isOpen() || ::fstat(folder.get(), &opened) != 0 || !S_ISDIR(opened.st_mode))
        return name;
    HeldFolders &held = heldFolders();
    const std::lock_guard guard(held.mutex);
    // A removed folder's descriptor stays open too: paths through it may still be kept,
    // and a number given to something else would lead them there.
    for (const HeldFolder &known : held.folders)
        if (known.device == opened.st_dev && known.inode == opened.st_ino && !isRemoved(known.descriptor))
            return known.path;
    const QString path = kernelPathOf(folder.get());
    struct stat shown;
    // When /proc is missing or shows something else for the number, the descriptor is not trusted
    // as a path.
    if (::stat(QFile::encodeName(path).constData(), &shown) != 0 || shown.st_dev != opened.st_dev
        || shown.st_ino != opened.st_ino)
        return name;
    // Releases ownership into the list; a removed entry with the same inode stays beside the new
    // one.
    held.folders.push_back({folder.release(), path, name, opened.st_dev, opened.st_ino});
    return path;
}

bool isHeldFolder(const QString &path)
{
    HeldFolders &held = heldFolders();
    const std::lock_guard guard(held.mutex);
    return std::any_of(held.folders.begin(), held.folders.end(), [&path](const HeldFolder &folder) {
        return folder.path == path && !isRemoved(folder.descriptor);
    });
}

QString withHeldFolderNames(const QString &text)
{
    // Text without a kernel path returns unchanged, without taking the lock.
    if (!text.contains(QLatin1String("/proc/self/fd/")))
        return text;
    HeldFolders &held = heldFolders();
    const std::lock_guard guard(held.mutex);
    QString named;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch &match : kernelPaths().globalMatch(text)) {
        const HeldFolder *folder = heldAt(held.folders, match.captured());
        if (!folder)
            continue;
        // Unheld matches are left in place, since copying resumes from `copied`: with 7 held as
        // "/data", "see /proc/self/fd/7/a" gives "see /data/a".
        named += QStringView(text).mid(copied, match.capturedStart() - copied);
        named += folder->name;
        copied = match.capturedEnd();
    }
    named += QStringView(text).mid(copied);
    return named;
}

QString heldFolderNameTaken(const QString &text)
{
    HeldFolders &held = heldFolders();
    const std::lock_guard guard(held.mutex);
    if (!text.contains(QLatin1String("/proc/self/fd/")))
        return QString();
    for (const QRegularExpressionMatch &match : kernelPaths().globalMatch(text))
        if (const HeldFolder *folder = heldAt(held.folders, match.captured()); folder && !nameLeadsTo(*folder))
            return folder->name;
    return QString();
}

QString throughHeldFolder(const QString &path)
{
    // cleanPath drops "." steps and doubled slashes, and resolves ".." by text alone.
    const QString clean = QDir::cleanPath(path);
    HeldFolders &held = heldFolders();
    const std::lock_guard guard(held.mutex);
    const HeldFolder *inside = nullptr;
    // The required slash keeps "/data2" from matching "/data"; the longest name wins, so "/d/w/f"
    // with "/d" and "/d/w" held goes through "/d/w".
    for (const HeldFolder &folder : held.folders)
        if ((clean == folder.name || clean.startsWith(folder.name + u'/'))
            && (!inside || folder.name.size() > inside->name.size()) && !isRemoved(folder.descriptor))
            inside = &folder;
    // With "/d/w" held as "/proc/self/fd/9", "/d/w/f" becomes "/proc/self/fd/9/f"; a path outside
    // every held folder is returned uncleaned.
    return inside ? inside->path + clean.mid(inside->name.size()) : path;
}

} // namespace platform
