#pragma once

#include "platform/testing/script_process.h"
#include "platform/testing/temporary_folder.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace platform::testing {

// True when a connection to 127.0.0.1:port is answered with a "220" greeting.
bool greetsWithFtp(quint16 port);

// A helper process of ftp_test_server.py (a server or a proxy) that counts as started
// once it greets a connection with "220".
class FtpTestProcess : public ScriptProcess
{
public:
    explicit FtpTestProcess(QStringList arguments);

    // The login names received since the last start(), in order: a server's are user
    // names, a proxy's "alice@127.0.0.1:40000".
    QStringList logins();

protected:
    bool answers(quint16 port) const override;
    // The printed lines that begin with `prefix`, without it, in order.
    QStringList linesAfter(const QString &prefix);
};

// pyftpdlib serving `rootFolder` to one account with full rights. Names pass as raw bytes,
// so a tree may hold names in Shift-JIS, EUC-JP and UTF-8 bytes. LIST shows local time to
// the minute (only the day for entries older than half a year) and a symbolic link as
// vsftpd does, as an "l" line with "-> target"; MLSD shows UTC to the second and a link
// as what it leads to ("type=dir" for a link to a folder).
class FtpTestServer : public FtpTestProcess
{
public:
    explicit FtpTestServer(const QString &rootFolder, const QString &user = QStringLiteral("alice"),
                           const QString &password = QStringLiteral("secret"));

    QString user() const { return m_user; }
    QString password() const { return m_password; }

    // "ftp://user:password@127.0.0.1:<port>" followed by `path` ("/pub/").
    QString url(const QString &path) const;

    // From the next start() on, LIST in the folder `folder` ("/pub") answers `listing`
    // in place of the folder's entries; every other command sees the real tree. The
    // server then offers no MLSD.
    void answerListWith(const QString &folder, const QByteArray &listing);

    // From the next start() on, the server behaves as some real servers do:
    // refuses `command` (such as "EPSV", "PASV", or "LIST -a" for LIST with options) with 550;
    void refuse(const QString &command);
    // leaves out names beginning with "." from LIST without "-a";
    void hideDotFilesFromPlainList();
    // lists nothing for LIST with options, as servers that take "-a" for a name do;
    void takeListOptionsForNames();
    // offers no MLSD;
    void offerNoMlsd();
    // refuses to send the file `path` ("/pub/secret.txt") with "550 Permission denied.";
    void refuseToSend(const QString &path);
    // breaks both connections of an upload once it has received `bytes` bytes, keeping
    // them on disk;
    void dropUploadsAfter(qint64 bytes);
    // the same for the upload of `path` ("/pub/a.txt") alone;
    void dropUploadOfAfter(const QString &path, qint64 bytes);
    // deletes the file that each of the first `count` RNFR commands names before
    // answering it, as another program that sweeps the folder might;
    void vanishBeforeRename(int count);
    // refuses RNTO with "550 File exists." when a file has the new name.
    void refuseRenameOverExisting();
    // From the next start() on, the server behaves as a hostile one might:
    // LIST in `folder` ("/pub") sends listing lines without end (the server then offers no
    // MLSD);
    void listWithoutEnd(const QString &folder);
    // RETR of `path` sends one byte every 0.2 s, without end.
    void trickle(const QString &path);

    // From the next start() on, the server logs the commands it receives after the login
    // into a file of its own; commands() gives them ("RETR /pub/a.txt"), in order, since
    // that start. However many there are, the server never waits for the test to read them.
    void recordCommands();
    QStringList commands();

private:
    QString m_user;
    QString m_password;
    TemporaryFolder m_commandLog;
};

// An FTP proxy of the "USER name@host:port" kind: it logs in at host:port as name and
// relays the session.
class FtpTestProxy : public FtpTestProcess
{
public:
    FtpTestProxy();
};

// A listener on 127.0.0.1 that lets clients connect and never answers them, as a server
// that has stopped working.
class SilentServer
{
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    // "127.0.0.1:<port>"; the port is 0 when no listener could be made.
    QString hostAndPort() const;

private:
    int m_descriptor = -1;
    quint16 m_port = 0;
};

// Writes `content` to the file `relativePath` below `folder`, creating the folders on the
// way. The path is taken as raw bytes, so that names in any code reach the disk unchanged.
void writeRawFile(const QString &folder, const QByteArray &relativePath, const QByteArray &content);

// Creates the folder `relativePath` (raw bytes) below `folder` with its parents.
void makeRawFolder(const QString &folder, const QByteArray &relativePath);

// Sets the last-write time of `relativePath` (raw bytes, a file or a folder) below `folder`.
void setRawFileTime(const QString &folder, const QByteArray &relativePath, const QDateTime &time);

// The raw names in `folder`, sorted; "." and ".." are left out.
QList<QByteArray> rawNames(const QString &folder);

} // namespace platform::testing
