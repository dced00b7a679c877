#include "platform/report_target.h"

#include "platform/atomic_file.h"
#include "platform/name_changed.h"
#include "platform/own_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

// As many symbolic links as the kernel follows in one path.
constexpr int LinkHopsMax = 40;

std::shared_ptr<const Descriptor> openFolderAt(int folder, const char *name)
{
    return std::make_shared<const Descriptor>(
        ::openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool isDescriptorFileSystem(int folder)
{
    struct statfs info;
    return ::fstatfs(folder, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// Whether the kernel's rule for links in shared folders lets the user follow the link
// `link` in the folder `folder`: it is his own, or the folder is no sticky folder that
// others may write to, or the link belongs to the folder's owner. A group that others
// are in counts as others, as it does for every name the programs use.
bool mayFollow(const struct stat &link, const EntryLook &folder)
{
    if (link.st_uid == ::geteuid())
        return true;
    if ((folder.info.st_mode & S_ISVTX) == 0 || !othersMayWrite(folder))
        return true;
    return link.st_uid == folder.info.st_uid;
}

QByteArray readLinkAt(int folder, const QByteArray &name, const struct stat &info)
{
    QByteArray text(qsizetype(info.st_size > 0 ? info.st_size : 256) + 1, Qt::Uninitialized);
    const ssize_t length = ::readlinkat(folder, name.constData(), text.data(), size_t(text.size()));
    if (length < 0 || length >= text.size())
        return {};
    text.truncate(length);
    return text;
}

void pushFront(std::deque<QByteArray> &names, const QByteArray &path)
{
    const QList<QByteArray> parts = path.split('/');
    for (auto part = parts.crbegin(); part != parts.crend(); ++part)
        if (!part->isEmpty() && *part != ".")
            names.push_front(*part);
}

// The walk's result for the entry `name` of `folder`, the last name of the path.
ReportTarget atLastName(std::shared_ptr<const Descriptor> folder, const QByteArray &name, const QByteArray &shown)
{
    ReportTarget target;
    target.name = name;
    if (::fstatat(folder->get(), name.constData(), &target.info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            target.error = errno;
        else
            target.folder = std::move(folder);
        return target;
    }
    target.exists = true;
    if (!S_ISREG(target.info.st_mode)) {
        target.problem
            = QStringLiteral("%1 は通常のファイルではありません (%2で、%3)")
                  .arg(QFile::decodeName(shown), entryKindText(target.info.st_mode), entryOwnerText(target.info));
        return target;
    }
    target.folder = std::move(folder);
    return target;
}

// Whether `info` is the object that the process's standard output or error is open on.
bool isStandardOutput(const struct stat &info)
{
    for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open;
        const int flags = ::fcntl(standard, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(standard, &open) == 0
            && open.st_dev == info.st_dev && open.st_ino == info.st_ino)
            return true;
    }
    return false;
}

// Opens the descriptor that the link `name` of the descriptor folder `folder` stands for,
// without waiting; a regular file there is emptied first, as the shell's ">" would.
// What the link leads to is looked at first, without opening it: only a regular file or
// the process's own standard output or error is opened; anything else (its standard
// input's pipe, a FIFO, a device) is refused as it is by its own name (`shown`).
ReportTarget ownDescriptor(int folder, const QByteArray &name, const QByteArray &shown)
{
    ReportTarget target;
    target.name = name;
    if (::fstatat(folder, name.constData(), &target.info, 0) != 0) {
        target.error = errno;
        return target;
    }
    target.exists = true;
    if (!S_ISREG(target.info.st_mode) && !isStandardOutput(target.info)) {
        target.problem
            = QStringLiteral("%1 は通常のファイルではありません (%2で、%3)")
                  .arg(QFile::decodeName(shown), entryKindText(target.info.st_mode), entryOwnerText(target.info));
        return target;
    }
    target.own = Descriptor(::openat(folder, name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!target.own.isOpen()) {
        target.error = errno;
        return target;
    }
    const int flags = ::fcntl(target.own.get(), F_GETFL);
    if (flags < 0 || ::fcntl(target.own.get(), F_SETFL, flags & ~O_NONBLOCK) != 0
        || ::fstat(target.own.get(), &target.info) != 0
        || (S_ISREG(target.info.st_mode) && ::ftruncate(target.own.get(), 0) != 0)) {
        target.error = errno;
        target.own.reset();
    }
    target.exists = true;
    return target;
}

// Whether `path` names a row file of a report's row folder: "<report>.dir/" followed by
// eight digits, a dot and the report's extension. Such a folder is the report's own,
// filled by one run after another, so it must be the user's as his settings are.
bool isRowFilePath(const QByteArray &path)
{
    const QList<QByteArray> parts = path.split('/');
    if (parts.size() < 2 || !parts.at(parts.size() - 2).endsWith(".dir"))
        return false;
    const QByteArray &name = parts.last();
    if (name.size() < 9 || name.at(8) != '.')
        return false;
    return std::all_of(name.cbegin(), name.cbegin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

// Takes the row folder `folder` (open, no link) back where it is the user's own but
// others may write to it, as a folder made under umask 000 is: it is the report's own
// folder, so the others' write bits go, on the folder as opened, and from then on nobody
// else can put a file or link in it (one put there before is judged at its row's name).
void takeBackRowFolder(int folder)
{
    std::optional<EntryLook> entry = lookAt(folder);
    if (!entry || entry->info.st_uid != ::geteuid() || !S_ISDIR(entry->info.st_mode) || !othersMayWrite(*entry))
        return;
    const Descriptor opened(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.isOpen())
        return;
    // A group that holds only the user keeps its write bit, as it may for his own files;
    // where an ACL lets others write, the group bits are its mask, which then loses its
    // write bit.
    mode_t mode = entry->info.st_mode & 07777 & ~mode_t(S_IWOTH);
    entry->info.st_mode = (entry->info.st_mode & ~mode_t(07777)) | mode;
    if (othersMayWrite(*entry))
        mode &= ~mode_t(S_IWGRP);
    [[maybe_unused]] const int taken = ::fchmod(opened.get(), mode);
}

// Why the row folder `folder` (shown as `shown`) takes no row file: it belongs to someone
// else, or others may write to it even after takeBackRowFolder(), so that a file or link
// of theirs could be in it.
QString rowFolderProblem(int folder, const QByteArray &shown)
{
    takeBackRowFolder(folder);
    const std::optional<EntryLook> entry = lookAt(folder);
    if (!entry)
        return QString();
    const QString problem = foreignControlProblem(*entry, TrustedOwners::User);
    if (problem.isEmpty())
        return problem;
    // Only another user's folder, or one the system keeps open to others, comes here:
    // the user cannot make it his, so the report has to go elsewhere.
    const uid_t owner = entry->info.st_uid;
    return QStringLiteral("%1 は行ごとの差分のフォルダーですが、%2。レポートは別の名前か別のフォルダーに出力してください")
        .arg(QFile::decodeName(shown), owner == ::geteuid() ? problem : ownedByOtherText(owner));
}

ReportTarget failed(int error)
{
    ReportTarget target;
    target.error = error;
    return target;
}

// Makes the folder `name` in `folder` for a report: with exactly the bits that the umask
// gives, the user's group and no ACL, which it would otherwise take from the
// folder it is made in (a setgid team folder, one with a default ACL) and hand on to every
// row file. Returns it open, or closed with errno set; EEXIST when something was put at
// the name meanwhile, which the walk then judges as it judges any name.
std::shared_ptr<const Descriptor> makeFolderAt(int folder, const QByteArray &name)
{
    if (::mkdirat(folder, name.constData(), 0777) != 0) {
        const int error = errno;
        auto none = std::make_shared<const Descriptor>(-1);
        errno = error;
        return none;
    }
    auto made = std::make_shared<const Descriptor>(
        ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (made->isOpen() && ::fstat(made->get(), &info) == 0 && info.st_uid == ::geteuid()) {
        [[maybe_unused]] const int grouped = ::fchown(made->get(), uid_t(-1), ::getegid());
        [[maybe_unused]] const int unnamed = ::fremovexattr(made->get(), "system.posix_acl_access");
        [[maybe_unused]] const int narrowed = ::fchmod(made->get(), withoutUmask(0777));
        [[maybe_unused]] const int dropped = ::fremovexattr(made->get(), "system.posix_acl_default");
    }
    return made;
}

// What the walk does with the path's last name.
enum class LastName {
    Entry,         // looks at the entry there (atLastName), the report's or a row's name
    ComparedFile,  // the same for a file that is no report's: no rule of a row folder
    RowFolder,     // opens the folder there: a report's row folder, as the walk reaches it
    MadeFolder,    // opens the folder there, making each missing folder on the way
    MadeRowFolder, // the same for a row folder, where nothing is made past another's link
};

// The refusal of a row folder that the walk reached through `link`, another user's link
// (`owner`): he chose which folder that is, so it may be any folder of the user's, and it
// is not the report's own.
ReportTarget rowFolderThroughOthersLink(const QByteArray &link, uid_t owner, const QByteArray &rowFolder)
{
    ReportTarget refused;
    refused.problem
        = QStringLiteral("%1 は行ごとの差分のフォルダー %2 への道にあるシンボリックリンクで、%3。"
                         "レポートは別の名前か別のフォルダーに出力してください")
              .arg(QFile::decodeName(link), QFile::decodeName(rowFolder), ownedByOtherText(owner));
    return refused;
}

// Walks `encoded`; where it fails, `unmade` (when given) is set to the path walked up to
// the name that could not be opened or made.
ReportTarget walk(const QByteArray &encoded, LastName lastName, QByteArray *unmade = nullptr)
{
    std::deque<QByteArray> names;
    pushFront(names, encoded);
    if (names.empty())
        return failed(encoded.isEmpty() ? ENOENT : EISDIR);
    std::shared_ptr<const Descriptor> folder = openFolderAt(AT_FDCWD, encoded.startsWith('/') ? "/" : ".");
    QByteArray shown = encoded.startsWith('/') ? QByteArray() : QByteArray(".");
    bool rowFolderJudged = lastName != LastName::Entry || !isRowFilePath(encoded);
    const bool entryLast = lastName == LastName::Entry || lastName == LastName::ComparedFile;
    // The first link on the way that belongs to neither the user nor root, and its owner.
    QByteArray othersLink;
    uid_t othersLinkOwner = 0;
    QByteArray trying = shown;
    int hops = 0;
    while (folder->isOpen()) {
        const QByteArray name = names.front();
        names.pop_front();
        const bool last = names.empty();
        const QByteArray entryShown = shown + '/' + name;
        // The row folder is judged where the row's own name is, before a link there is.
        const bool rowName = last && !rowFolderJudged;
        if (rowName) {
            rowFolderJudged = true;
            if (!othersLink.isEmpty())
                return rowFolderThroughOthersLink(othersLink, othersLinkOwner, shown);
            if (const QString problem = rowFolderProblem(folder->get(), shown); !problem.isEmpty()) {
                ReportTarget refused;
                refused.problem = problem;
                return refused;
            }
        }
        struct stat info;
        const bool looked = name != ".." && ::fstatat(folder->get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (looked && S_ISLNK(info.st_mode)) {
            if (last && lastName == LastName::Entry && isDescriptorFileSystem(folder->get()))
                return ownDescriptor(folder->get(), name, encoded);
            const std::optional<EntryLook> folderLook = lookAt(folder->get());
            if (!folderLook)
                return failed(errno);
            if (!mayFollow(info, *folderLook)) {
                ReportTarget refused;
                refused.problem = QStringLiteral("%1 は他のユーザーも書き込めるフォルダーにあるシンボリックリンクで、%2")
                                      .arg(QFile::decodeName(entryShown), ownedByOtherText(info.st_uid));
                return refused;
            }
            // Only the user puts links in his row folder: another's was put there while
            // others could still write to it.
            if (rowName && info.st_uid != ::geteuid()) {
                ReportTarget refused;
                refused.problem = QStringLiteral("%1 は行ごとの差分のフォルダーにあるシンボリックリンクで、%2")
                                      .arg(QFile::decodeName(entryShown), ownedByOtherText(info.st_uid));
                return refused;
            }
            if (++hops > LinkHopsMax)
                return failed(ELOOP);
            if (othersLink.isEmpty() && info.st_uid != ::geteuid() && info.st_uid != 0) {
                othersLink = entryShown;
                othersLinkOwner = info.st_uid;
            }
            const QByteArray text = readLinkAt(folder->get(), name, info);
            if (text.isEmpty())
                return failed(errno ? errno : ENAMETOOLONG);
            if (text.startsWith('/')) {
                folder = openFolderAt(AT_FDCWD, "/");
                shown.clear();
            }
            pushFront(names, text);
            if (names.empty())
                return failed(EISDIR);
            continue;
        }
        if (last && entryLast)
            return name == ".." ? failed(EISDIR) : atLastName(std::move(folder), name, entryShown);
        trying = entryShown;
        std::shared_ptr<const Descriptor> below = openFolderAt(folder->get(), name.constData());
        const bool makes = lastName == LastName::MadeFolder || lastName == LastName::MadeRowFolder;
        if (!below->isOpen() && errno == ENOENT && !looked && makes && name != "..") {
            // A row folder reached through another user's link is refused whether it
            // stands already or not: no folder is made in the place he chose.
            if (lastName == LastName::MadeRowFolder && !othersLink.isEmpty())
                return rowFolderThroughOthersLink(othersLink, othersLinkOwner, encoded);
            below = makeFolderAt(folder->get(), name);
            if (!below->isOpen() && errno == EEXIST && ++hops <= LinkHopsMax) {
                names.push_front(name);
                continue;
            }
        }
        if (last && below->isOpen()) {
            if ((lastName == LastName::RowFolder || lastName == LastName::MadeRowFolder) && !othersLink.isEmpty())
                return rowFolderThroughOthersLink(othersLink, othersLinkOwner, entryShown);
            ReportTarget reached;
            reached.folder = std::move(below);
            return reached;
        }
        // A folder that was one a moment ago and now leads nowhere the walk may go.
        if (const int error = errno; !below->isOpen() && looked && S_ISDIR(info.st_mode)
                                      && (error == ELOOP || error == ENOTDIR)) {
            ReportTarget refused;
            refused.problem = nameChangedAt(folder->get(), name, QFile::decodeName(entryShown), error);
            return refused;
        }
        folder = std::move(below);
        shown = entryShown;
    }
    const int error = errno;
    // A row folder that is missing, or that a missing folder on the way keeps from being
    // reached, would be made where another user's link leads.
    if (!othersLink.isEmpty() && lastName == LastName::RowFolder)
        return rowFolderThroughOthersLink(othersLink, othersLinkOwner, encoded);
    if (!othersLink.isEmpty() && !rowFolderJudged)
        return rowFolderThroughOthersLink(othersLink, othersLinkOwner, encoded.left(encoded.lastIndexOf('/')));
    if (unmade)
        *unmade = trying;
    return failed(error);
}

} // namespace

QString existingRowFolderProblem(const QString &folderPath)
{
    const QByteArray path = QFile::encodeName(folderPath);
    const ReportTarget reached = walk(path, LastName::RowFolder);
    if (!reached.problem.isEmpty() || !reached.folder)
        return reached.problem;
    return rowFolderProblem(reached.folder->get(), path);
}

int makeReportFolders(const QString &reportPath, QString *failed)
{
    QByteArray unmade;
    const LastName lastName
        = isRowFilePath(QFile::encodeName(reportPath)) ? LastName::MadeRowFolder : LastName::MadeFolder;
    const ReportTarget reached = walk(QFile::encodeName(QFileInfo(reportPath).absolutePath()), lastName, &unmade);
    // A link that the rule does not follow stops the making there: the write that follows
    // refuses the report and names the link.
    if (reached.folder || !reached.problem.isEmpty())
        return 0;
    if (failed)
        *failed = QFile::decodeName(unmade);
    return reached.error ? reached.error : ENOENT;
}

QString entryAtReportName(int folder, const QByteArray &name, const QString &shown)
{
    struct stat info;
    if (name.isEmpty() || ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
        || (S_ISREG(info.st_mode) && info.st_uid == ::geteuid()))
        return QString();
    return entryAtReportNameText(info, shown);
}

QString entryAtReportNameText(const struct stat &info, const QString &shown)
{
    return QStringLiteral("%1 にあるのは%2で、%3").arg(shown, entryKindText(info.st_mode), entryOwnerText(info));
}

ReportTarget findReportTarget(const QString &path)
{
    return walk(QFile::encodeName(path), LastName::Entry);
}

ReportTarget findComparedFileTarget(const QString &path)
{
    return walk(QFile::encodeName(path), LastName::ComparedFile);
}

} // namespace platform
