#pragma once

#include "platform/descriptor.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>

namespace platform {

// The programs find their own files by fixed names (settings, listings, history, locks,
// undo copies, downloads) and start each other by name. Anyone who may write to the
// folder could have put something else there: a file of his own, a link, a FIFO. Such an
// entry is used only when it belongs to the user and nobody else may write to it.

// Who may own an entry that the programs use.
enum class TrustedOwners { User, UserOrRoot };

// An entry as the judges below see it: its status, and what its access ACL (a list of
// users and groups that may use it besides its owner, group and others) gives others.
struct EntryLook
{
    struct stat info = {};
    // The access ACL lets a named user other than the user (or root), or a named group
    // that holds anyone but the user, write to the entry: their entry has the write bit,
    // and so does the ACL's mask.
    bool aclLetsOthersWrite = false;
};

// Looks at the entry open as `descriptor` (one opened with O_PATH too); nullopt, with
// errno, when it cannot be looked at.
std::optional<EntryLook> lookAt(int descriptor);

// Looks at the entry at `path`, following a link at its end or not; nullopt, with errno,
// when it cannot be looked at.
std::optional<EntryLook> lookAtPath(const QByteArray &path, bool followLink);

// Why the entry `entry` is not used, in words; empty when it belongs to `owners` and
// nobody else may write to it: no write bit for others, nor for a group that holds anyone
// but the user (his private group, as under umask 002, holds only him), nor an ACL that
// lets anyone else write.
QString foreignControlProblem(const EntryLook &entry, TrustedOwners owners = TrustedOwners::User);

// Whether anyone but the user may write to the entry `entry`: it has the write bit for
// others, or for a group that holds anyone but the user, or its ACL lets someone else
// write.
bool othersMayWrite(const EntryLook &entry);

// Why someone else may rename or replace the entries of the folder `entry`, in words;
// empty when nobody may: it belongs to the user or root, and either nobody else may write
// to it, or it is sticky (as /tmp), which keeps others from renaming what is not theirs,
// whoever lets them write. The owner of a folder may rename anything in it, sticky or not.
QString entriesReplaceableProblem(const EntryLook &entry);

// "他のユーザー (<name>) が所有しています": the entry belongs to `owner`, named by the
// system's user name where there is one, else by number.
QString ownedByOtherText(uid_t owner);

// Why the entry at `path` is not used, looked at without following a link at its name;
// empty when it is a regular file that foreignControlProblem() accepts. `missing` is set
// when there is nothing at the name.
QString regularFileProblem(const QString &path, TrustedOwners owners, bool *missing = nullptr);

// A file that the programs read by a fixed name.
struct OwnFile
{
    Descriptor descriptor; // open for reading when the file is used
    bool missing = false;  // nothing at the name
    QString problem;       // otherwise, why it is not used, in words
};

// Opens `path` for reading when it is a regular file of the user's own that nobody else
// may write to. It is opened without following a link and without waiting, so that a FIFO
// put at the name never holds the program up, and checked again once open; anything else
// at the name is left alone.
OwnFile openOwnFile(const QString &path);

// The whole file at `path`, opened as openOwnFile() opens it.
struct OwnFileContents
{
    QByteArray bytes;
    bool missing = false; // nothing at the name: no bytes, no problem
    QString problem;      // why the file was not read (not used, or a read failure)
};
OwnFileContents readOwnFile(const QString &path);

// The message that the entry at `path` is not used: `lead` ("設定ファイルを使用しません。",
// say), the path on a line of its own and `problem` in brackets.
QString refusalMessage(const QString &lead, const QString &path, const QString &problem);

// Why the open file `descriptor` is not used: it is no regular file, or
// foreignControlProblem() refuses it; empty when it is used.
QString openFileProblem(int descriptor);

} // namespace platform
