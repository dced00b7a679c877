/*
 * Builds the message for a name that changed between a look and a write. nameChangedAt looks at
 * the entry now, without following a link. nameChangedText then picks one of three texts from what
 * was found and the error, naming the entry's kind and owner and ending with the system's reason.
 */
#include "platform/name_changed.h"

#include "platform/file_handles.h"
#include "platform/own_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

QString entryKindText(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("シンボリックリンク");
    if (S_ISREG(mode))
        return QStringLiteral("ファイル");
    if (S_ISFIFO(mode))
        return QStringLiteral("FIFO");
    if (S_ISDIR(mode))
        return QStringLiteral("フォルダー");
    if (S_ISSOCK(mode))
        return QStringLiteral("ソケット");
    // Anything none of the kinds above, such as a character or block device, is called a device.
    return QStringLiteral("デバイス");
}

QString entryOwnerText(const struct stat &info)
{
    return info.st_uid == ::geteuid() ? QStringLiteral("ユーザー自身が所有しています") : ownedByOtherText(info.st_uid);
}

QString nameChangedText(const QString &shown, const struct stat *now, int error)
{
    // In a sticky folder the system refuses to replace another user's entry: one stood at
    // the name when the file was put there.
    if (!now && error == EPERM)
        return QStringLiteral("%1 には、確かめた後で別のユーザーが何かを置いたため、何も書き込みませんでした。今はもうありません (%2)")
            .arg(shown, SystemErrorText(error));
    // When nothing is there now and the error is anything but EPERM, the entry is reported as
    // moved or deleted.
    if (!now)
        return QStringLiteral("%1 は、確かめた後で別のプログラムかユーザーが移動または削除したため、何も書き込みませんでした (%2)")
            .arg(shown, SystemErrorText(error));
    return QStringLiteral("%1 は、確かめた後で別のプログラムかユーザーが別のものに置き換えたため、何も書き込みませんでした。"
                          "今あるのは%2で、%3 (%4)")
        .arg(shown, entryKindText(now->st_mode), entryOwnerText(*now), SystemErrorText(error));
}

QString nameChangedAt(int folder, const QByteArray &name, const QString &shown, int error)
{
    struct stat now;
    // A failing fstatat, for any reason, counts as nothing there; only `error` is reported, never
    // fstatat's own errno.
    const bool there = ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    return nameChangedText(shown, there ? &now : nullptr, error);
}

} // namespace platform
