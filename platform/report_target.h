#pragma once

#include "platform/descriptor.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <memory>

namespace platform {

// Where a report named by a path goes. A report's name is often in a folder that others
// write to as well (/tmp, a team share), where anyone may have put a link or a FIFO at it
// beforehand. The path is walked one name at a time, each folder opened without following
// a link, and a link on the way is followed only where the kernel's own rule for links
// in shared folders (protected_symlinks) would follow it: the link is the user's own, or
// its folder is not a sticky folder that others may write to, or the link belongs to that
// folder's owner. The report is then written within the folder as opened.
struct ReportTarget
{
    // The folder that the report's name is in, open; null when the report is not written
    // there (a refusal, or a descriptor of the process's own below).
    std::shared_ptr<const Descriptor> folder;
    QByteArray name;            // the report's name in `folder`
    bool exists = false;        // something is at the name
    struct stat info = {};      // what is there, the entry itself
    // What the path leads to through the system's descriptor links ("/dev/stdout",
    // "/proc/self/fd/1"), when it is a regular file or the process's own standard output
    // or error: opened for writing without waiting, written into directly. Anything else
    // there (a pipe, a FIFO, a device) is refused as it is by its own name.
    Descriptor own;
    int error = 0;              // the system's reason when the path could not be walked
    QString problem;            // why the report is not written, in words
};

// Walks `path` as said above. A folder on the way that is missing, or a link that the
// rule does not follow, ends the walk with `error` or `problem` set; so does an existing
// entry at the name that is not a regular file (a FIFO, a device, a folder), which is
// looked at but never opened. A row file of a report ("<report>.dir/00000012.html") is
// written only into a row folder of the user's own that nobody else may write to: one of
// his own that others may write to (made under umask 000, say) is the report's own folder
// and loses the others' write bits, on the folder as opened; one that another user made,
// or that others may still write to, is refused and named with its owner; so is a row
// folder reached through another user's link anywhere on the way (he chose which folder
// it is), before anything about it changes. A link at the row's name is followed only
// when it is the user's own.
ReportTarget findReportTarget(const QString &path);

// Why the report's row folder `folderPath` ("<report>.dir") would take no row file: the
// same words findReportTarget() gives for a row file in it (the path walked as it walks
// it, a link another user planted in a shared folder named with its owner, another
// user's link anywhere on the way, also where the row folder or a folder above it is
// still missing, for it would be made where his link leads), after the same taking back
// of a folder of the user's own; empty where it is missing, is (now) the user's own that
// nobody else may write to, or is no folder. Asked before a report is written, so that a
// run refused there leaves the old report as it was and makes nothing.
QString existingRowFolderProblem(const QString &folderPath);

// Where a change to the existing file `path` goes: `path` walked as findReportTarget()
// walks a report's path, with no rule of a row folder, and with a link of the system's
// descriptor folders (/proc/self/fd/N, /dev/stdin) followed by what it names, never
// opened. `problem` names a link that the rule does not follow (another user's link in a
// sticky folder that others may write to: a file the user compared through it is not his
// to change, the link's owner chose which file it is), or what stands at the name where
// it is no regular file. Otherwise `folder` is the folder the walk reached, opened, and
// `name` the file's name there, which the change goes through, whatever is put on the
// path meanwhile; `error` where the path could not be walked.
ReportTarget findComparedFileTarget(const QString &path);

// Makes the missing folders above the report `reportPath`, from the top down, one level
// at a time within the folder above as opened, as findReportTarget() walks: a link on the
// way is followed only where the same rule follows it, and where it is not, nothing more
// is made (0 comes back, and the write that follows refuses the report and names the
// link). For a row file ("<report>.dir/00000012.html") nothing is made past another
// user's link either, as its write is refused. Each new folder gets exactly the bits that
// the umask gives, the user's group and no default ACL, which it would otherwise take
// from the folder it is made in and hand on to every row file. Returns 0, or the system's
// error number for the first folder that could not be made; `failed` is then that folder.
int makeReportFolders(const QString &reportPath, QString *failed = nullptr);

// What stands at the name `name` of the open folder `folder` (the report's path `shown`),
// looked at without following a link, when it is not a regular file of the user's own:
// "<shown> にあるのは<kind>で、<its owner>"; empty when it is one, or nothing is there.
// A write that failed tells by it that someone put that there meanwhile (nameChangedAt).
QString entryAtReportName(int folder, const QByteArray &name, const QString &shown);

// The same words for the entry that `info` describes, as it was when it was looked at:
// a refusal says what stood there then, even where it is gone again.
QString entryAtReportNameText(const struct stat &info, const QString &shown);

} // namespace platform
