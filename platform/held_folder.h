#pragma once

#include "platform/descriptor.h"

#include <QString>

namespace platform {

// Folders that a program keeps open for the rest of its run: the data folder and each
// window's work folder. Each is opened once, its name checked then, and everything in it
// is reached through the open descriptor, so that a folder or a link that someone puts at
// its name later redirects nothing.

// Holds `folder`, an open folder that was opened (and checked) as `name`, and returns the
// path through which everything in it is to be reached: /proc/self/fd/<n>, the kernel's
// name of the descriptor, which leads to the opened folder itself, never to what lies at
// `name` now. A folder that is held already (the same device and inode) keeps its first
// descriptor. Where /proc does not show the descriptor as that folder, `name`. A held
// folder stays open until the process ends, also once it is removed (writes into it then
// fail; its number is never given to another file, to which kept paths would lead), but
// a removed folder's path is no longer a held one.
QString holdFolder(Descriptor folder, const QString &name);

// Whether `path` is a path that holdFolder() returned and whose folder is still there.
bool isHeldFolder(const QString &path);

// `text` with every held folder's path replaced by the name the folder was opened as:
// for messages, which name the real folder, and for paths handed to another process,
// which cannot reach our descriptors and checks the name itself.
QString withHeldFolderNames(const QString &text);

// The name of the first held folder whose path `text` holds and that its name no longer
// leads to (the folder was renamed or removed, and maybe something else put there);
// empty when there is none. A path handed on by its name would reach something else.
QString heldFolderNameTaken(const QString &text);

// `path`, where it names a held folder by its name or lies inside one, reached through
// the held folder instead; any other path as it is.
QString throughHeldFolder(const QString &path);

} // namespace platform
