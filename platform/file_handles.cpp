/*
 * Wraps POSIX descriptor calls for opening, reading, writing, listing folders and setting file
 * times, retrying open, read, pread and write when a signal interrupts them (EINTR). ReadWholeFile
 * splits a known size into parts, reads each with pread on its own thread so no shared file offset
 * moves, then reads on past that size to the end. All four timestamp setters go through
 * setTimestamp. It opens the file, writes both times with futimens and reads them back with fstat.
 * When the second asked for was not kept, it puts the previous times back. CloseFileHandle resets
 * a handle to -1, so a second close does nothing.
 */
#include "platform/file_handles.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A file is read in parts at once where each part holds this many bytes at least.
constexpr qint64 ParallelReadPartBytes = qint64(16) << 20;

struct timespec toTimespec(const QDateTime &date)
{
    // Drops any fraction of a second: 12:34:56.789 becomes 12:34:56 with 0 nanoseconds, counted
    // from the epoch in the date's own time zone.
    return {time_t(date.toSecsSinceEpoch()), 0};
}

} // namespace

int OpenFileHandle(const QString &path, int mode)
{
    // Any mode other than Write or ReadWrite opens read-only, stray values such as 7 included.
    int flags = O_RDONLY;
    if (mode == FileHandleMode::Write)
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    else if (mode == FileHandleMode::ReadWrite)
        flags = O_RDWR | O_CREAT;
    int handle;
    do {
        // O_CLOEXEC keeps the descriptor out of child processes; 0666, less the umask, matters
        // only when O_CREAT makes the file.
        handle = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0666);
    } while (handle < 0 && errno == EINTR);
    return handle < 0 ? -1 : handle;
}

void CloseFileHandle(int &handle)
{
    if (handle == -1)
        return;
    ::close(handle);
    handle = -1;
}

qint64 ReadFileBytes(int handle, QByteArray &bytes, qint64 count)
{
    if (count <= 0)
        return 0;
    // The array only grows, so bytes past `count` from an earlier call stay; only the first
    // returned-count bytes are new.
    if (bytes.size() < count)
        bytes.resize(count);
    qint64 done = 0;
    // Loops because read may return fewer bytes than asked; 0 is the end of the file and ends the
    // loop with what was gathered.
    while (done < count) {
        const ssize_t got = ::read(handle, bytes.data() + done, size_t(count - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Bytes read before the failure are not reported; the whole call is -1.
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool ReadWholeFile(int handle, qint64 size, QByteArray &bytes)
{
    // pread reads at an explicit offset, so parts on several threads share no file position and
    // the handle's own position is left unchanged.
    const auto readAt = [handle](char *into, qint64 offset, qint64 count) {
        qint64 done = 0;
        while (done < count) {
            const ssize_t got = ::pread(handle, into + done, size_t(count - done), off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return qint64(-1);
            if (got == 0)
                break;
            done += got;
        }
        return done;
    };
    // Sized before any thread starts, so each part owns a fixed slice; a negative size counts as
    // 0, and earlier contents are overwritten or cut off.
    bytes.resize(std::max<qint64>(size, 0));
    // One part per full 16 MiB, at least one and at most the ideal thread count: 48 MiB with 8
    // threads gives 3 parts, 10 MiB gives 1.
    const int parts = int(std::clamp<qint64>(size / ParallelReadPartBytes, 1, std::max(1, QThread::idealThreadCount())));
    std::vector<qint64> got(size_t(parts), 0);
    std::vector<int> errors(size_t(parts), 0);
    const auto readPart = [&](int part) {
        // Boundaries from size*part/parts spread the remainder: size 10 in 3 parts gives 0-3, 3-6
        // and 6-10.
        const qint64 from = size * part / parts;
        const qint64 to = size * (part + 1) / parts;
        got[size_t(part)] = readAt(bytes.data() + from, from, to - from);
        // errno is per thread, so each part records its own right after its read, for the calling
        // thread to set later.
        errors[size_t(part)] = got[size_t(part)] < 0 ? errno : 0;
    };
    std::vector<std::future<void>> others;
    for (int part = 1; part < parts; ++part)
        others.push_back(std::async(std::launch::async, readPart, part));
    // Part 0 runs on the calling thread; the get calls wait for every other part before the
    // results are read, which keeps the captured references valid.
    readPart(0);
    for (std::future<void> &other : others)
        other.get();
    qint64 total = 0;
    for (int part = 0; part < parts; ++part) {
        // The first failed part in order decides errno and the result.
        if (errors[size_t(part)] != 0) {
            errno = errors[size_t(part)];
            return false;
        }
        total += got[size_t(part)];
        // A short part means the file shrank: bytes before the gap are kept, later parts' bytes
        // are cut off, and the call still succeeds.
        if (total != size * (part + 1) / parts) {
            bytes.truncate(total);
            return true;
        }
    }
    // A file grown since is read on to its end.
    char behind[1 << 16];
    // Reached only when every part came back full: reads 64 KiB at a time from `total` until pread
    // returns 0.
    for (;;) {
        const qint64 more = readAt(behind, total, qint64(sizeof behind));
        if (more < 0)
            return false;
        if (more == 0)
            return true;
        bytes.append(behind, more);
        total += more;
    }
}

qint64 WriteFileBytes(int handle, const QByteArray &bytes, qint64 count)
{
    // Capped at the array's size, so asking for 6 bytes of "abc" writes 3.
    count = std::min<qint64>(count, bytes.size());
    qint64 done = 0;
    while (done < count) {
        const ssize_t put = ::write(handle, bytes.constData() + done, size_t(count - done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            // After a partial write the count written is returned with errno set; only a failure
            // before any byte gives -1.
            return done == 0 ? -1 : done;
        }
        done += put;
    }
    return done;
}

void SetFileTimes(int handle, const QDateTime &, const QDateTime &access, const QDateTime &write)
{
    // futimens takes access time first, then modification time; its result is not checked.
    const struct timespec times[2] = {toTimespec(access), toTimespec(write)};
    ::futimens(handle, times);
}

std::optional<std::vector<QByteArray>> NamesInFolder(int folder)
{
    // A new descriptor from "." is handed to fdopendir, which takes it over and closedir closes
    // it; the caller's descriptor and its position stay untouched.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *const stream = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!stream) {
        // Saved before close so that the caller sees the openat or fdopendir error.
        const int error = errno;
        if (listing >= 0)
            ::close(listing);
        errno = error;
        return std::nullopt;
    }
    std::vector<QByteArray> names;
    // readdir returns null both at the end and on error; errno cleared beforehand tells the two
    // apart.
    errno = 0;
    while (const dirent *entry = ::readdir(stream)) {
        const QByteArrayView name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name.toByteArray());
    }
    // Saved before closedir can change it.
    const int error = errno;
    ::closedir(stream);
    if (error != 0) {
        errno = error;
        return std::nullopt;
    }
    return names;
}

bool IsRegularFileAt(int folder, const char *name)
{
    struct stat info;
    // AT_SYMLINK_NOFOLLOW examines a link itself, so a link to a regular file gives false.
    return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

QString SystemErrorText(int error)
{
    if (error == ELOOP)
        return QStringLiteral("リンクは辿りません");
    return QString::fromLocal8Bit(std::strerror(error));
}

bool SetFileDate(const QString &path, const QDateTime &date, QString *errorText, bool *leftChanged)
{
    return SetFileTimestamp(path, toTimespec(date), errorText, leftChanged);
}

namespace {

// SetFileTimestamp for the file that `name` names in `folder`, opened with `openFlags`
// added.
bool setTimestamp(int folder, const QByteArray &name, int openFlags, const struct timespec &time, QString *errorText,
                  bool *leftChanged, const FileIdentity *mustBe = nullptr)
{
    int handle;
    do {
        // O_RDWR needs write permission and fails on a folder; without O_CREAT a missing name
        // fails rather than being made.
        handle = ::openat(folder, name.constData(), O_RDWR | O_CLOEXEC | openFlags);
    } while (handle < 0 && errno == EINTR);
    struct stat before = {};
    struct stat kept = {};
    bool written = false;
    // `set` stays true only while every step succeeds; `before` keeps the previous times for a
    // restore.
    bool set = handle >= 0 && ::fstat(handle, &before) == 0;
    // Another file put at the name since it was looked at keeps its times.
    if (set && mustBe && (quint64(before.st_dev) != mustBe->device || quint64(before.st_ino) != mustBe->inode)) {
        // Nothing was written yet, so the file is reported unchanged.
        CloseFileHandle(handle);
        if (leftChanged)
            *leftChanged = false;
        if (errorText)
            *errorText = QStringLiteral("別のファイルに置き換えられています");
        return false;
    }
    if (set) {
        const struct timespec times[2] = {time, time};
        written = ::futimens(handle, times) == 0;
        // The fstat after futimens reads back what the file system actually kept.
        set = written && ::fstat(handle, &kept) == 0;
    }
    // Taken before the restore calls can change errno; it is the reason reported when `set` is
    // false.
    const int error = errno;
    // Only seconds are compared, so dropped nanoseconds still count as held; asking 12:34:57 and
    // keeping 12:34:56 fails.
    const bool held = set && kept.st_mtim.tv_sec == time.tv_sec;
    bool restored = true;
    if (written && !held) {
        // A date the file system cannot hold changes nothing: the previous times go back.
        const struct timespec previous[2] = {before.st_atim, before.st_mtim};
        struct stat back;
        // The restore counts only when the write time read back matches the previous one to the
        // nanosecond.
        restored = ::futimens(handle, previous) == 0 && ::fstat(handle, &back) == 0
                   && back.st_mtim.tv_sec == before.st_mtim.tv_sec && back.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
    }
    CloseFileHandle(handle);
    // False whenever nothing was written, open and futimens failures included.
    if (leftChanged)
        *leftChanged = !restored;
    if (held)
        return true;
    if (!set) {
        if (errorText)
            *errorText = SystemErrorText(error);
        return false;
    }
    // Here the times were written and read back but another second was kept; the message shows
    // that second as a local date.
    if (errorText)
        *errorText = QStringLiteral("ファイルシステムがこの日時を保持できません (保持された日時 ")
                     + QDateTime::fromSecsSinceEpoch(kept.st_mtim.tv_sec).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
                     + u')';
    return false;
}

} // namespace

bool SetFileTimestamp(const QString &path, const struct timespec &time, QString *errorText, bool *leftChanged)
{
    // AT_FDCWD resolves the path from the working directory, and a link at the name is followed.
    return setTimestamp(AT_FDCWD, QFile::encodeName(path), 0, time, errorText, leftChanged);
}

bool SetFileTimestampAt(int folder, const QByteArray &name, const struct timespec &time, QString *errorText,
                        bool *leftChanged)
{
    // O_NOFOLLOW makes a link as the last name fail with ELOOP.
    return setTimestamp(folder, name, O_NOFOLLOW, time, errorText, leftChanged);
}

bool SetFileDateAt(int folder, const QByteArray &name, const QDateTime &date, QString *errorText,
                   const FileIdentity *mustBe)
{
    // No `leftChanged` is passed, so a failed restore goes unreported to this caller.
    return setTimestamp(folder, name, O_NOFOLLOW, toTimespec(date), errorText, nullptr, mustBe);
}

FileIdentity IdentityOf(const struct stat &info)
{
    // Modification time in nanoseconds: 2 s and 500 ns give 2000000500.
    return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

rlim_t OpenFileLimit()
{
    struct rlimit limit;
    // A failed query is reported as no limit.
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}

void RaiseOpenFileLimit()
{
    struct rlimit limit;
    // Nothing is done when the soft limit already equals the hard one; a failing setrlimit is not
    // reported.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace platform
