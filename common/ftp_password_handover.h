#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace common {

// Passwords of ftp:// addresses handed to a program of the suite that Dirgleam starts (the
// text difference viewer, or a further Dirgleam window) outside its argument list, which
// every user of the machine can read (ps, /proc): the addresses go without their
// passwords, and a file that only the user can read, in the user's runtime folder, holds
// the whole addresses.

// The switch that names the hand-over file, followed by its path. That path is always
// absolute, so the switch's token begins with "-P/" and is never taken for a switch that
// begins with "-P" and a letter ("-PT", "-PF").
inline const QString PasswordFileSwitch = QStringLiteral("-P");

// The hand-over file that `token` names when it is PasswordFileSwitch with an absolute
// path (in any letter case), otherwise nothing.
std::optional<QString> PasswordFileOf(const QString &token);

// `address` without the password of its credentials ("ftp://user:secret@host/a" gives
// "ftp://user@host/a"), the scheme in any letter case; anything else as it is.
QString WithoutFtpPassword(const QString &address);

// The started program's arguments for the two `paths` and `options`: every ftp:// address
// without its password and, when one had a password, PasswordFileSwitch and the absolute
// path of a new file (mode 0600, in the runtime folder) that holds the whole addresses,
// one line per path. `handOverFile` is set to that file, or emptied when no file was
// needed. The caller removes the file when the program could not be started; the program
// removes it once read. Throws common::Failure when the file cannot be written.
QStringList ArgumentsWithoutFtpPasswords(const std::array<QString, 2> &paths, const QStringList &options,
                                         QString &handOverFile);

// Reads the hand-over file `file` and deletes it. Each of `paths` that is, without its
// password, the address on its line takes that whole address. Only a hand-over file made
// by ArgumentsWithoutFtpPasswords is taken: a file elsewhere than in the runtime folder
// under a hand-over name, or one that is not a regular file of this user that nobody else
// may read, is neither taken nor deleted.
void TakeBackFtpPasswords(const QString &file, std::array<std::optional<QString>, 2> &paths);

} // namespace common
