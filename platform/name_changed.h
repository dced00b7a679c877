#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace platform {

// Every write first looks at the name it writes, then opens, makes or renames there
// without following a link. When another program or user puts something else at the name
// between the two (a link, a folder, a FIFO), the system refuses the second step with a
// reason of its own ("Too many levels of symbolic links", "Is a directory") that tells
// the user nothing of what happened. These are the words for it.

// What kind of entry `mode` is: "シンボリックリンク", "ファイル", "フォルダー", ...
QString entryKindText(mode_t mode);

// Whose the entry that `info` describes is: the user's own, or another user's by name.
QString entryOwnerText(const struct stat &info);

// Why nothing was written to `shown` (the path or name as the user knows it): someone
// put what `now` describes at the name (or moved the entry away, when `now` is null)
// after it was looked at; the system's reason for `error` follows. EPERM with nothing
// there now says that another user's entry stood there and is gone again.
QString nameChangedText(const QString &shown, const struct stat *now, int error);

// The same for the entry `name` of the open folder `folder` (AT_FDCWD: `name` is a
// path), looked at now without following a link.
QString nameChangedAt(int folder, const QByteArray &name, const QString &shown, int error);

} // namespace platform
