#pragma once

#include "platform/descriptor.h"

#include <QByteArray>
#include <QList>

#include <sys/types.h>

namespace platform {

// Walks down folder trees through open folders without following a link that the walk
// did not choose: the folder a user named is opened as named (links and all), every
// level below it in the one above it, so that a folder swapped for a link meanwhile
// leads nowhere else.

// Opens the folder `path` (an encoded path; links on the way and at its end are
// followed, as the user's own paths are). Closed, with errno set, on failure.
Descriptor OpenFolder(const QByteArray &path);

// A link on a path that another user controls, which OpenPastOthersLinks() refused.
struct OthersLink
{
    QByteArray path; // the link's own path, as far as the walk had come
    uid_t owner = 0;
};

// Opens (O_PATH) whatever `path` (an encoded path) leads to, following the links on the
// way one step at a time, each read through its own open entry, except a link that
// belongs to neither the user nor the superuser when it stands at the path's last step,
// or in a folder that others may write to: whoever may rename entries there could have
// put it in place of the user's own entry, to have the user's files read or written
// where he chose. Such a link fails the open with EPERM and is told in `refused`.
// Closed, with errno set, on failure.
Descriptor OpenPastOthersLinks(const QByteArray &path, OthersLink *refused = nullptr);

// Opens the folder `path` for reading as OpenPastOthersLinks() reaches it.
Descriptor OpenFolderPastOthersLinks(const QByteArray &path, OthersLink *refused = nullptr);

// Opens the folder `name` of the open folder `parent` without following a link at
// `name` (the system then fails with ENOTDIR), and refuses "." and ".." (no entry of
// their own, as a path typed or kept in settings may hold) with EINVAL, so a walk never
// leaves its tree. Closed, with errno set, on failure.
Descriptor OpenFolderAt(int parent, const QByteArray &name);

// How a walk down through the levels of a path ended.
struct FolderDescent
{
    // The last level, open; closed when the walk failed.
    Descriptor folder;
    // The index of the level that failed, -1 when none did.
    qsizetype failedLevel = -1;
    // Why it failed: ELOOP for a link (whatever it leads to), ENOTDIR for an entry that
    // is no folder, EINVAL for "." or "..", ENOENT for a level that is missing, else the
    // system's error; 0 on success.
    int error = 0;
    // Whether any level was made.
    bool created = false;
};

// Opens below the open folder `top` the folders `names`, each in the one above it
// through no link (OpenFolderAt); with `make`, a missing level is made first (mkdirat).
// The walk ends at the first level that fails.
FolderDescent OpenFoldersBelow(Descriptor top, const QList<QByteArray> &names, bool make);

} // namespace platform
