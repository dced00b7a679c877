#include "platform/own_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <QtEndian>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

const QString LinkText = QStringLiteral("シンボリックリンクです");
const QString NotRegularText = QStringLiteral("通常のファイルではありません");
const QString OthersMayWriteText = QStringLiteral("他のユーザーも書き込めます");

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The name of the user `user` in the system's user list; empty when he has none.
QByteArray userName(uid_t user)
{
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd *found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QByteArray(found->pw_name);
}

bool anyOtherMember(gid_t group, const QByteArray &self)
{
    std::vector<char> buffer(65536);
    struct group entry;
    struct group *found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    for (char **member = found->gr_mem; member && *member; ++member)
        if (self != *member)
            return true;
    return false;
}

// Whether a user other than `user` has `group` as his own group. The user list is walked
// with the system's one cursor: callers hold groupHoldsOnlyUser's lock.
bool anyOtherUserOfGroup(gid_t group, uid_t user)
{
    bool found = false;
    ::setpwent();
    while (const struct passwd *entry = ::getpwent()) {
        if (entry->pw_gid == group && entry->pw_uid != user) {
            found = true;
            break;
        }
    }
    ::endpwent();
    return found;
}

// Whether the group `group` holds nobody but this user: no other user has it as his own
// group or is listed as its member. The answer is kept per group, and the lock keeps two
// walks of the user list apart.
bool groupHoldsOnlyUser(gid_t group)
{
    static std::mutex lock;
    static std::map<gid_t, bool> known;
    const std::lock_guard guard(lock);
    const auto found = known.find(group);
    if (found != known.end())
        return found->second;
    const uid_t user = ::geteuid();
    const bool onlyUser = !anyOtherMember(group, userName(user)) && !anyOtherUserOfGroup(group, user);
    known.emplace(group, onlyUser);
    return onlyUser;
}

// The system's name of an entry's access ACL, and its layout there: a version, then
// entries of a tag, permission bits and the id of a named user or group.
constexpr char AccessAclName[] = "system.posix_acl_access";
constexpr quint32 AclVersion = 2;
constexpr qsizetype AclHeaderBytes = 4;
constexpr qsizetype AclEntryBytes = 8;
constexpr quint16 AclNamedUser = 0x02;
constexpr quint16 AclNamedGroup = 0x08;
constexpr quint16 AclMask = 0x10;
constexpr quint16 AclWrite = 0x02;

// Whether the access ACL `acl` (the bytes of the attribute) lets a named user other than
// the user or root, or a named group that holds anyone but the user, write.
bool aclBytesLetOthersWrite(const QByteArray &acl)
{
    if (acl.size() < AclHeaderBytes || qFromLittleEndian<quint32>(acl.constData()) != AclVersion)
        return false;
    bool maskWrites = true; // an ACL without a mask has no named entries either
    bool namedWrites = false;
    const uid_t user = ::geteuid();
    for (qsizetype at = AclHeaderBytes; at + AclEntryBytes <= acl.size(); at += AclEntryBytes) {
        const char *entry = acl.constData() + at;
        const quint16 tag = qFromLittleEndian<quint16>(entry);
        const bool writes = (qFromLittleEndian<quint16>(entry + 2) & AclWrite) != 0;
        const quint32 id = qFromLittleEndian<quint32>(entry + 4);
        if (tag == AclMask)
            maskWrites = writes;
        else if (writes && tag == AclNamedUser && id != user && id != 0)
            namedWrites = true;
        else if (writes && tag == AclNamedGroup && !groupHoldsOnlyUser(gid_t(id)))
            namedWrites = true;
    }
    return maskWrites && namedWrites;
}

// The access ACL that `read` hands over (the attribute's bytes, as getxattr() gives
// them), empty where there is none.
template<typename Read>
QByteArray readAcl(Read read)
{
    QByteArray acl(256, Qt::Uninitialized);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t length = read(acl.data(), size_t(acl.size()));
        if (length >= 0) {
            acl.truncate(length);
            return acl;
        }
        if (errno != ERANGE)
            return {};
        acl.resize(acl.size() * 4);
    }
    return {};
}

// Why the entry `entry` is not used as a file: a link, no regular file, or not trusted.
QString entryProblem(const EntryLook &entry, TrustedOwners owners)
{
    if (S_ISLNK(entry.info.st_mode))
        return LinkText;
    if (!S_ISREG(entry.info.st_mode))
        return NotRegularText;
    return foreignControlProblem(entry, owners);
}

} // namespace

QString ownedByOtherText(uid_t owner)
{
    const QByteArray name = userName(owner);
    return QStringLiteral("他のユーザー (%1) が所有しています")
        .arg(name.isEmpty() ? QString::number(owner) : QString::fromLocal8Bit(name));
}

std::optional<EntryLook> lookAt(int descriptor)
{
    EntryLook entry;
    if (::fstat(descriptor, &entry.info) != 0)
        return std::nullopt;
    const int kept = errno;
    QByteArray acl = readAcl([descriptor](char *bytes, size_t size) {
        return ::fgetxattr(descriptor, AccessAclName, bytes, size);
    });
    // A descriptor opened with O_PATH reads no attribute itself; its entry in /proc does.
    if (acl.isEmpty() && errno == EBADF) {
        const QByteArray self = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(descriptor);
        acl = readAcl([&self](char *bytes, size_t size) {
            return ::getxattr(self.constData(), AccessAclName, bytes, size);
        });
    }
    entry.aclLetsOthersWrite = !S_ISLNK(entry.info.st_mode) && aclBytesLetOthersWrite(acl);
    errno = kept;
    return entry;
}

std::optional<EntryLook> lookAtPath(const QByteArray &path, bool followLink)
{
    EntryLook entry;
    if ((followLink ? ::stat(path.constData(), &entry.info) : ::lstat(path.constData(), &entry.info)) != 0)
        return std::nullopt;
    const int kept = errno;
    if (!S_ISLNK(entry.info.st_mode))
        entry.aclLetsOthersWrite = aclBytesLetOthersWrite(readAcl([&path, followLink](char *bytes, size_t size) {
            return followLink ? ::getxattr(path.constData(), AccessAclName, bytes, size)
                              : ::lgetxattr(path.constData(), AccessAclName, bytes, size);
        }));
    errno = kept;
    return entry;
}

bool othersMayWrite(const EntryLook &entry)
{
    const struct stat &info = entry.info;
    return (info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && !groupHoldsOnlyUser(info.st_gid))
           || entry.aclLetsOthersWrite;
}

QString foreignControlProblem(const EntryLook &entry, TrustedOwners owners)
{
    const uid_t user = ::geteuid();
    const uid_t owner = entry.info.st_uid;
    if (owner != user && !(owners == TrustedOwners::UserOrRoot && owner == 0))
        return ownedByOtherText(owner);
    if (othersMayWrite(entry))
        return OthersMayWriteText;
    return QString();
}

QString entriesReplaceableProblem(const EntryLook &entry)
{
    EntryLook judged = entry;
    if ((judged.info.st_mode & S_ISVTX) != 0) {
        judged.info.st_mode &= ~(S_IWGRP | S_IWOTH);
        judged.aclLetsOthersWrite = false;
    }
    return foreignControlProblem(judged, TrustedOwners::UserOrRoot);
}

QString regularFileProblem(const QString &path, TrustedOwners owners, bool *missing)
{
    const std::optional<EntryLook> entry = lookAtPath(QFile::encodeName(path), false);
    if (!entry) {
        if (missing)
            *missing = errno == ENOENT;
        return systemText(errno);
    }
    return entryProblem(*entry, owners);
}

QString refusalMessage(const QString &lead, const QString &path, const QString &problem)
{
    return lead + QStringLiteral("　\r\n\r\n") + path + QStringLiteral("\r\n(") + problem + u')';
}

QString openFileProblem(int descriptor)
{
    const std::optional<EntryLook> entry = lookAt(descriptor);
    if (!entry)
        return systemText(errno);
    return entryProblem(*entry, TrustedOwners::User);
}

OwnFile openOwnFile(const QString &path)
{
    OwnFile file;
    // Looked at first, so that a device or a FIFO is not even opened.
    file.problem = regularFileProblem(path, TrustedOwners::User, &file.missing);
    if (file.missing)
        file.problem.clear();
    if (file.missing || !file.problem.isEmpty())
        return file;
    Descriptor opened(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!opened.isOpen()) {
        file.missing = errno == ENOENT;
        if (!file.missing)
            file.problem = errno == ELOOP ? LinkText : systemText(errno);
        return file;
    }
    // Judged again as opened: something else may have taken the name in between.
    file.problem = openFileProblem(opened.get());
    if (file.problem.isEmpty())
        file.descriptor = std::move(opened);
    return file;
}

OwnFileContents readOwnFile(const QString &path)
{
    OwnFileContents contents;
    OwnFile file = openOwnFile(path);
    contents.missing = file.missing;
    contents.problem = file.problem;
    if (!file.descriptor.isOpen())
        return contents;
    QFile reader;
    if (!reader.open(file.descriptor.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        contents.problem = reader.errorString();
        return contents;
    }
    contents.bytes = reader.readAll();
    if (reader.error() != QFileDevice::NoError) {
        contents.problem = reader.errorString();
        contents.bytes.clear();
    }
    return contents;
}

} // namespace platform
