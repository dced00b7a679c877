#include "idlebackup/copy_record.h"

#include "platform/atomic_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>

namespace idlebackup {

namespace {

constexpr qint64 NanosecondsPerSecond = 1000000000;
// Fields of a line: target, source, the state read (3), the state placed (3), the mark.
constexpr int FieldCount = 9;
// A record is written anew without the lines that later ones replaced once these
// outnumber the copies known by this much.
constexpr qsizetype StaleLinesBeforeCompaction = 4096;

// A path in a line: '%', tabs and line ends as %25, %09, %0A and %0D; every other byte as
// it is.
QByteArray escaped(const QByteArray &path)
{
    QByteArray out;
    out.reserve(path.size());
    for (const char byte : path) {
        if (byte == '%' || byte == '\t' || byte == '\n' || byte == '\r') {
            constexpr char Hex[] = "0123456789ABCDEF";
            out += '%';
            out += Hex[(uchar(byte) >> 4) & 0xF];
            out += Hex[uchar(byte) & 0xF];
        } else {
            out += byte;
        }
    }
    return out;
}

// The path of a field of a line held by the record's buffer, which outlives it: taken from
// the buffer without a copy where nothing in it is escaped.
QByteArray unescaped(QByteArrayView field)
{
    if (!field.contains('%'))
        return QByteArray::fromRawData(field.data(), field.size());
    return QByteArray::fromPercentEncoding(field.toByteArray());
}

QByteArray lineOf(const QByteArray &target, const PlacedCopy &copy)
{
    const auto number = [](auto value) { return QByteArray::number(value); };
    return escaped(target) + '\t' + escaped(copy.source) + '\t' + number(copy.read.size) + '\t'
           + number(copy.read.modifiedNs) + '\t' + number(copy.read.inode) + '\t' + number(copy.placed.size) + '\t'
           + number(copy.placed.modifiedNs) + '\t' + number(copy.placed.inode) + '\t' + (copy.incomplete ? "I" : "W")
           + '\n';
}

bool parseLine(QByteArrayView line, QByteArray &target, PlacedCopy &copy)
{
    QByteArrayView fields[FieldCount];
    int count = 0;
    for (qsizetype from = 0; count < FieldCount; ++count) {
        const qsizetype end = line.indexOf('\t', from);
        if ((end < 0) != (count == FieldCount - 1))
            return false;
        fields[count] = line.sliced(from, (end < 0 ? line.size() : end) - from);
        from = end + 1;
    }
    bool ok = true;
    const auto number = [&ok](QByteArrayView field) {
        qint64 value = 0;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        ok = ok && error == std::errc() && end == field.data() + field.size() && !field.isEmpty();
        return value;
    };
    target = unescaped(fields[0]);
    copy.source = unescaped(fields[1]);
    copy.read = FileState{number(fields[2]), number(fields[3]), quint64(number(fields[4]))};
    copy.placed = FileState{number(fields[5]), number(fields[6]), quint64(number(fields[7]))};
    copy.incomplete = fields[8] == "I";
    return ok && (fields[8] == "I" || fields[8] == "W") && !target.isEmpty();
}

} // namespace

FileState FileState::of(const struct stat &info)
{
    return FileState{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * NanosecondsPerSecond + info.st_mtim.tv_nsec,
                     quint64(info.st_ino)};
}

bool FileState::sameVersionAs(const FileState &seen) const
{
    // Inode 0: a disk that does not keep inode numbers (platform::KeptIdentityOf).
    if (size != seen.size || (seen.inode != 0 && inode != seen.inode))
        return false;
    // A time cut to a step shows it in its zeros (ten milliseconds at least). FUSE FAT
    // cuts down or rounds up to its two seconds, and may show either after the other,
    // so a time on a step is the same within one step either way of the one noted.
    constexpr qint64 FinestCutStep = 10000000;
    constexpr qint64 CoarsestStep = 2 * NanosecondsPerSecond;
    return modifiedNs == seen.modifiedNs
           || (modifiedNs % FinestCutStep == 0 && qAbs(seen.modifiedNs - modifiedNs) <= CoarsestStep);
}

bool PlacedCopy::standsAt(const FileState &state) const
{
    if (incomplete)
        return state.size == placed.size
               && (placed.inode == 0 || state.inode == placed.inode || state.modifiedNs == placed.modifiedNs);
    return state.sameVersionAs(placed);
}

QString CopyRecordFolder(const QString &iniPath)
{
    const QFileInfo ini(iniPath);
    return ini.dir().filePath(ini.completeBaseName() + QStringLiteral(".copies"));
}

void CopyRecord::open(const QString &folder, const QString &original, const QString &destination)
{
    close();
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const QByteArray key = QCryptographicHash::hash((original + QChar(0) + destination).toUtf8(),
                                                    QCryptographicHash::Sha1)
                               .toHex();
    const QByteArray path = QFile::encodeName(folder) + "/copies-" + key;
    m_file = platform::Descriptor(
        ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, platform::PrivateFileMode));
    // Only a regular file of the user's own is trusted and written.
    struct stat info;
    if (!m_file.isOpen() || ::fstat(m_file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        m_file.reset();
        return;
    }
    m_path = path;
    m_inode = info.st_ino;
    // A record read on an earlier pass and written only by this process since is taken
    // as it was kept: an unchanged pass does not read it again.
    if (const auto kept = m_kept.find(path);
        kept != m_kept.end() && kept->second.inode == info.st_ino && kept->second.size == info.st_size) {
        m_copies = std::move(kept->second.copies);
        m_buffer = std::move(kept->second.buffer);
        m_size = kept->second.size;
        m_lines = kept->second.lines;
        m_kept.erase(kept);
        if (m_lines - m_copies.size() > StaleLinesBeforeCompaction)
            rewriteCompacted(path);
        return;
    }
    m_kept.erase(path);
    m_size = info.st_size;
    QFile read;
    if (!read.open(m_file.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return;
    m_buffer = read.readAll();
    const QByteArray &all = m_buffer;
    m_copies.reserve(all.size() / 96);
    qsizetype lines = 0;
    qsizetype from = 0;
    // A line cut short by a kill is passed over: it has no end.
    for (qsizetype end = all.indexOf('\n'); end >= 0; from = end + 1, end = all.indexOf('\n', from)) {
        QByteArray target;
        PlacedCopy copy;
        if (parseLine(QByteArrayView(all).sliced(from, end - from), target, copy))
            m_copies.insert(std::move(target), std::move(copy));
        ++lines;
    }
    m_lines = lines;
    if (lines - m_copies.size() > StaleLinesBeforeCompaction || from < all.size())
        rewriteCompacted(path);
}

void CopyRecord::rewriteCompacted(const QByteArray &path)
{
    QByteArray all;
    for (auto copy = m_copies.cbegin(); copy != m_copies.cend(); ++copy)
        all += lineOf(copy.key(), copy.value());
    // Where the record cannot be written anew, lines go on being appended to the old one.
    if (platform::writeWholeFile(QFile::decodeName(path), all, platform::PrivateFileMode).has_value())
        return;
    m_file = platform::Descriptor(::open(path.constData(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (m_file.isOpen() && ::fstat(m_file.get(), &info) == 0) {
        m_inode = info.st_ino;
        m_size = info.st_size;
        m_lines = m_copies.size();
    }
}

void CopyRecord::close()
{
    if (m_file.isOpen())
        m_kept[m_path] = Kept{std::move(m_copies), std::move(m_buffer), m_inode, m_size, m_lines};
    m_copies.clear();
    m_buffer.clear();
    m_file.reset();
}

const PlacedCopy *CopyRecord::copyAt(const QByteArray &target, const QByteArray &source) const
{
    const auto found = m_copies.constFind(target);
    return found != m_copies.cend() && found->source == source ? &*found : nullptr;
}

void CopyRecord::note(const QByteArray &target, const PlacedCopy &copy)
{
    m_copies.insert(target, copy);
    if (!m_file.isOpen())
        return;
    const QByteArray line = lineOf(target, copy);
    ssize_t written;
    do {
        written = ::write(m_file.get(), line.constData(), size_t(line.size()));
    } while (written < 0 && errno == EINTR);
    // A line not written whole leaves the file in a state that the next open reads anew.
    m_size = written == ssize_t(line.size()) ? m_size + written : -1;
    ++m_lines;
}

} // namespace idlebackup
