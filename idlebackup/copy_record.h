#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <map>

#include "platform/descriptor.h"

struct stat;

namespace idlebackup {

// What a look at a file tells of its version: its size, its modification time to the
// nanosecond and its inode.
struct FileState
{
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;

    static FileState of(const struct stat &info);
    friend bool operator==(const FileState &, const FileState &) = default;
    // Whether a look that found this state found the file `seen` (a state noted when it
    // was written or read) unchanged: the same inode (where `seen` has one) and size, and
    // the same time as far as the disk keeps it. A disk that keeps coarser times (FUSE
    // FAT: two seconds) shows the exact time it was given until its cache of the file
    // expires, then the time cut to its step.
    bool sameVersionAs(const FileState &seen) const;
};

// A copy that the backup placed: the file it was read from, that file's state as read,
// the state of the copy as placed, and whether the file changed while it was read (the
// copy holds a mix of versions).
struct PlacedCopy
{
    QByteArray source; // its path
    FileState read;
    FileState placed;
    bool incomplete = false;

    // Whether the file found in the state `state` at the copy's path is still that very
    // copy: its state is the one placed (FileState::sameVersionAs). An incomplete copy
    // stays known as long as it is the file placed (its inode, where the disk keeps one)
    // at the size placed, whatever its time: a disk that gives a file the time of its
    // renaming (FUSE FAT) may do so before the copy gets its time back.
    bool standsAt(const FileState &state) const;
};

// What the backup knows of the copies it placed for one entry, kept across runs in the
// program's data folder: a file that is exactly a copy placed is told from a file that
// someone wrote by the record, not by the times (a writer such as cp -p or tar -x gives
// the file it writes its old time only at the end, and a copy made meanwhile would look
// newer than the finished file). The record is appended to before each placement, one
// line a copy, so that a kill loses nothing written; a copy whose line is lost or whose
// file changed since is judged by the times.
class CopyRecord
{
public:
    CopyRecord() = default;
    CopyRecord(const CopyRecord &) = delete;
    CopyRecord &operator=(const CopyRecord &) = delete;

    // Reads the record of the entry that copies `original` to `destination`, kept in the
    // folder `folder` (made when missing); an empty `folder` keeps no record.
    void open(const QString &folder, const QString &original, const QString &destination);
    void close();

    // The copy placed at the path `target` that was read from `source`; null when none
    // is known.
    const PlacedCopy *copyAt(const QByteArray &target, const QByteArray &source) const;
    // Notes the copy `copy` about to be placed at `target`.
    void note(const QByteArray &target, const PlacedCopy &copy);

private:
    void rewriteCompacted(const QByteArray &path);

    // The record of an entry closed, as it was when the file had that inode and size.
    struct Kept
    {
        QHash<QByteArray, PlacedCopy> copies;
        QByteArray buffer;
        quint64 inode = 0;
        qint64 size = 0;
        qsizetype lines = 0;
    };

    QHash<QByteArray, PlacedCopy> m_copies;
    // The file as read: the paths of m_copies point into it.
    QByteArray m_buffer;
    platform::Descriptor m_file;
    QByteArray m_path;
    quint64 m_inode = 0;
    qint64 m_size = 0;
    qsizetype m_lines = 0; // in the file, replaced ones too
    std::map<QByteArray, Kept> m_kept;
};

// The folder of the copy records that go with the settings file `iniPath`: beside it,
// named after it ("Zelquin.copies" for "Zelquin.ini").
QString CopyRecordFolder(const QString &iniPath);

} // namespace idlebackup
