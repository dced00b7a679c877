/*
 * Pure rules for a backup: comparing modification times at the grain of the disk that holds them,
 * deciding which side of a copy is newer and whether a copy is due, excluding paths by name starts
 * and extensions, skipping system items at a volume's root, writing numbers with thousands commas,
 * and editing paths as text. No state is shared; Exclusions parses its two comma lists once, then
 * answers copies() for any number of paths.
 */
#include "idlebackup/copy_rules.h"

#include "platform/byte_text.h"

#include <QStringList>

#include <cmath>

namespace idlebackup {

namespace {

// Splits on commas, drops empty items and puts `lead` before each, so "tmp,,cache" with '/' gives
// "/tmp" and "/cache".
QByteArrayList tokensOf(const QString &list, char lead)
{
    QByteArrayList tokens;
    for (const QString &token : list.split(u',', Qt::SkipEmptyParts))
        tokens.append(lead + token.toUtf8());
    return tokens;
}

constexpr qint64 NanosecondsPerSecond = 1000000000;

// The step that a disk may have cut `time` down to: the largest power of ten
// nanoseconds, up to a second, that its nanoseconds are a multiple of.
qint64 timeStep(const timespec &time)
{
    qint64 step = 1;
    // For tv_nsec 120000000 the loop stops at 10,000,000, because 120000000 is not a multiple of
    // 100,000,000; a tv_nsec of 0 runs up to a whole second.
    while (step < NanosecondsPerSecond && time.tv_nsec % (step * 10) == 0)
        step *= 10;
    return step;
}

bool inTwoSeconds(TimeGrain grain, const timespec &time)
{
    // A FAT time always counts as two-second grained; a network time does so only when it is an
    // even whole second.
    return grain == TimeGrain::Fat || (grain == TimeGrain::Network && time.tv_nsec == 0 && time.tv_sec % 2 == 0);
}

} // namespace

bool ComparedInTwoSeconds(TimeGrain oneGrain, const timespec &one, TimeGrain otherGrain, const timespec &other)
{
    return inTwoSeconds(oneGrain, one) || inTwoSeconds(otherGrain, other);
}

QString FoldedName(QByteArrayView name)
{
    return platform::TextOfBytes(name).toCaseFolded();
}

NewerFile NewerOf(const timespec &source, const timespec &copy, bool sizesDiffer, bool onFat)
{
    // The tolerance is the coarser grain of the two times: source 5.000000000 (step 1e9) against
    // copy 5.300000000 (step 1e8) gives one second.
    const qint64 step = onFat ? 2 * NanosecondsPerSecond : qMax(timeStep(source), timeStep(copy));
    const qint64 seconds = qint64(copy.tv_sec) - qint64(source.tv_sec);
    // Beyond any step; closer, the difference fits in nanoseconds.
    if (seconds > 2)
        return NewerFile::Copy;
    if (seconds < -2)
        return NewerFile::Source;
    // Copy 6.3 s against source 5.0 s: seconds 1, difference 1.3e9, which is at least a one-second
    // step, so the copy is newer.
    const qint64 difference = seconds * NanosecondsPerSecond + (qint64(copy.tv_nsec) - qint64(source.tv_nsec));
    if (difference >= step)
        return NewerFile::Copy;
    if (difference <= -step)
        return NewerFile::Source;
    // Within the tolerance, the times count as equal and only the sizes tell whether both sides
    // changed.
    return sizesDiffer ? NewerFile::BothChanged : NewerFile::Neither;
}

bool IsCopyUnderFoldedName(const timespec &original, qint64 originalSize, const timespec &backup, qint64 backupSize)
{
    // Same size and times within two seconds of each other, whatever the disk, since onFat forces
    // the two-second step.
    return originalSize == backupSize && NewerOf(original, backup, false, true) == NewerFile::Neither;
}

bool CopyIsDue(qint64 seconds, bool sizesDiffer, bool newOverWrite, bool onFat)
{
    // On FAT a difference of one second either way counts as none. For example, seconds 1 with
    // equal sizes is not due.
    if (seconds == 0 || (onFat && seconds >= -1 && seconds <= 1))
        return sizesDiffer;
    if (seconds < 0)
        return true;
    // A positive difference leads to a copy only when newOverWrite is set.
    return seconds > 0 && newOverWrite;
}

Exclusions::Exclusions(const QString &noneStr, const QString &noneExt)
    : m_nameStarts(tokensOf(noneStr, '/'))
    , m_extensions(tokensOf(noneExt, '.'))
{
}

// Trailing slashes go first. A name-start token "/tmp" excludes "tmp/a" through its start and
// "x/tmpfile" through the contained "/tmp"; the text compare is case-sensitive.
bool Exclusions::copies(QByteArrayView relativePath) const
{
    QByteArrayView path = relativePath;
    while (path.endsWith('/'))
        path.chop(1);
    for (const QByteArray &token : m_nameStarts) {
        if (path.startsWith(token.sliced(1)) || path.contains(token))
            return false;
    }
    // With no slash, lastIndexOf gives -1, so the whole path is the name.
    const QByteArrayView name = path.sliced(path.lastIndexOf('/') + 1);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0)
        return true;
    // The extension keeps its dot and takes only the last one, so "a.tar.gz" gives ".gz" and
    // ".bashrc" is itself an extension.
    const QByteArrayView extension = name.sliced(dot);
    for (const QByteArray &token : m_extensions) {
        if (token == extension)
            return false;
    }
    return true;
}

bool CheckTarget(const QString &relativePath, const QString &noneStr, const QString &noneExt)
{
    // Builds the exclusions anew on every call.
    return Exclusions(noneStr, noneExt).copies(relativePath.toUtf8());
}

bool IsSkippedRootItem(QByteArrayView name)
{
    static const QByteArray prefixes[] = {QByteArrayLiteral("RECYCLER"), QByteArrayLiteral("SYSTEM VOLUME INFORMATION")};
    for (const QByteArray &prefix : prefixes) {
        // The size is checked first because first() needs a length no greater than the view's; the
        // prefixes match in any case.
        if (name.size() >= prefix.size() && name.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0)
            return true;
    }
    static const QByteArray trashNumbered = QByteArrayLiteral(".Trash-");
    return name == ".Trash" || name == "lost+found"
           || (name.startsWith(trashNumbered) && platform::IsDecimalNumber(name.sliced(trashNumbered.size())));
}

QString DisplayPath(QByteArrayView path)
{
    return platform::ShownBytes(path);
}

// The whole part is grouped in threes, and the fraction is taken from the 15-digit text unless
// that text uses an exponent. For example, -1234567.5 gives "-1,234,567.5"; the loop runs at least
// once, so 0 gives "0".
QString CommaEdit(double value)
{
    QString sign;
    if (value < 0) {
        sign = QStringLiteral("-");
        value = -value;
    }
    QString fraction;
    double whole = std::trunc(value);
    if (whole != value) {
        const QString text = QString::number(value, 'g', 15);
        const qsizetype point = text.indexOf(u'.');
        if (point >= 0 && !text.contains(u'e'))
            fraction = text.mid(point);
    }
    QString text;
    for (;;) {
        const double remainder = std::fmod(whole, 1000);
        const QString part = QString::number(qint64(remainder));
        // Only groups with more digits to their left are zero-padded, so 1005 gives "1,005".
        text.prepend(whole >= 1000 ? part.rightJustified(3, u'0') : part);
        whole = std::trunc(whole / 1000);
        if (whole <= 0)
            break;
        text.prepend(u',');
    }
    return sign + text + fraction;
}

// "/" gives an empty name, "/a/b/" gives "b", and a path without a slash is its own name.
QString FileNameOf(const QString &path)
{
    const QString trimmed = WithoutTrailingSlash(path);
    if (trimmed == u"/")
        return QString();
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

QString WithTrailingSlash(const QString &path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

QByteArray WithTrailingSlash(QByteArray path)
{
    if (!path.endsWith('/'))
        path += '/';
    return path;
}

QString WithoutTrailingSlash(const QString &path)
{
    QString trimmed = path;
    // A lone "/" is kept, so the root stays a path.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed;
}

QByteArray WithoutTrailingSlash(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// "/a/b/" gives "/a", "/a" gives "/", and a name without a slash gives an empty string.
QString ParentFolderOf(const QString &path)
{
    const QString trimmed = WithoutTrailingSlash(path);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
}

QString FileCopyPath(const QString &original, const QString &destination)
{
    return WithTrailingSlash(destination) + FileNameOf(original);
}

QString FolderCopyRoot(const QString &original, const QString &destination)
{
    const QString name = FileNameOf(original);
    // When the destination already ends in the original's name, or the original is the root, the
    // copy goes straight into the destination: "/data/photos" into "/backup/photos" gives
    // "/backup/photos/", and into "/backup" also gives "/backup/photos/".
    if (name.isEmpty() || name == FileNameOf(destination))
        return WithTrailingSlash(destination);
    return WithTrailingSlash(destination) + name + u'/';
}

bool FileEntryOverlaps(const QString &original, const QString &destination)
{
    // Compares plain text, so "/a/b" and "/a/bc" count as overlapping here.
    return original == destination || original.startsWith(destination) || destination.startsWith(original);
}

bool FolderEntryOverlaps(const QString &original, const QString &destination)
{
    const QString originalFolder = WithTrailingSlash(original);
    const QString destinationFolder = WithTrailingSlash(destination);
    // The added slashes make only whole folder names match: "/a/b/" and "/a/bc/" do not overlap,
    // while "/a/" and "/a/b/" do.
    return originalFolder.startsWith(destinationFolder) || destinationFolder.startsWith(originalFolder);
}

} // namespace idlebackup
