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
    return ::fstat(descriptor, &info) != 0 || info.st_nlink == 0;
}

void letGoOfRemovedFolders(std::vector<HeldFolder> &folders)
{
    std::erase_if(folders, [](const HeldFolder &folder) {
        if (!isRemoved(folder.descriptor))
            return false;
        ::close(folder.descriptor);
        return true;
    });
}

} // namespace

QString holdFolder(Descriptor folder, const QString &name)
{
    struct stat opened;
    if (!folder.isOpen() || ::fstat(folder.get(), &opened) != 0 || !S_ISDIR(opened.st_mode))
        return name;
    HeldFolders &held = heldFolders();
    const std::lock_guard guard(held.mutex);
    letGoOfRemovedFolders(held.folders);
    for (const HeldFolder &known : held.folders)
        if (known.device == opened.st_dev && known.inode == opened.st_ino)
            return known.path;
    const QString path = kernelPathOf(folder.get());
    struct stat shown;
    if (::stat(QFile::encodeName(path).constData(), &shown) != 0 || shown.st_dev != opened.st_dev
        || shown.st_ino != opened.st_ino)
        return name;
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
    if (!text.contains(QLatin1String("/proc/self/fd/")))
        return text;
    static const QRegularExpression kernelPath(QStringLiteral("/proc/self/fd/\\d+"));
    HeldFolders &held = heldFolders();
    const std::lock_guard guard(held.mutex);
    QString named;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch &match : kernelPath.globalMatch(text)) {
        const auto folder = std::find_if(held.folders.begin(), held.folders.end(),
                                         [&match](const HeldFolder &known) { return known.path == match.captured(); });
        if (folder == held.folders.end())
            continue;
        named += QStringView(text).mid(copied, match.capturedStart() - copied);
        named += folder->name;
        copied = match.capturedEnd();
    }
    named += QStringView(text).mid(copied);
    return named;
}

QString throughHeldFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    HeldFolders &held = heldFolders();
    const std::lock_guard guard(held.mutex);
    const HeldFolder *inside = nullptr;
    for (const HeldFolder &folder : held.folders)
        if ((clean == folder.name || clean.startsWith(folder.name + u'/'))
            && (!inside || folder.name.size() > inside->name.size()) && !isRemoved(folder.descriptor))
            inside = &folder;
    return inside ? inside->path + clean.mid(inside->name.size()) : path;
}

} // namespace platform
