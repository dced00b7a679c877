#pragma once

#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace platform::testing {

// A helper process of ftp_test_server.py on 127.0.0.1 with a port of its own choice.
// start() launches it and waits until it accepts connections; stop() and the destructor
// end it.
class FtpTestProcess
{
public:
    explicit FtpTestProcess(QStringList arguments);
    ~FtpTestProcess();
    FtpTestProcess(const FtpTestProcess &) = delete;
    FtpTestProcess &operator=(const FtpTestProcess &) = delete;

    // True once the process listens and greets a connection; on failure the reason is
    // reported to GoogleTest and the process is ended.
    bool start();
    // Ends the process (its connections break); harmless when it is not running.
    void stop();

    quint16 port() const { return m_port; }
    // "127.0.0.1:<port>".
    QString hostAndPort() const;

protected:
    // The lines the process printed after its READY line, in order.
    QStringList outputLines();
    // Adds arguments for the next start().
    void addArguments(const QStringList &arguments) { m_arguments += arguments; }

private:
    void readOutput();

    QStringList m_arguments;
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    quint16 m_port = 0;
};

// pyftpdlib serving `rootFolder` to one account with full rights. Names pass as raw bytes,
// so a tree may hold names in Shift-JIS, EUC-JP and UTF-8 bytes; listings show local time.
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
    // in place of the folder's entries; every other command sees the real tree.
    void answerListWith(const QString &folder, const QByteArray &listing);

private:
    QString m_user;
    QString m_password;
};

// An FTP proxy of the "USER name@host:port" kind: it logs in at host:port as name and
// relays the session.
class FtpTestProxy : public FtpTestProcess
{
public:
    FtpTestProxy();

    // The login names the proxy received ("alice@127.0.0.1:40000"), in order.
    QStringList logins();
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
