#pragma once

#include "platform/testing/temporary_folder.h"

#include <QProcess>
#include <QString>

namespace platform::testing {

// Debian's vsftpd serving a folder of its own (root()) to anonymous logins with every
// right to write, on a free port of 127.0.0.1, with a configuration file of its own. It
// lists with LIST only, to the minute, passes names as their bytes and tells a file's time
// to the second through MDTM. vsftpd needs root to start; the files it writes belong to
// the system's "ftp" account.
class VsftpdTestServer
{
public:
    struct Options
    {
        // LIST and MDTM in this time zone (a TZ value, "JST-9") rather than in UTC.
        QString timeZone;
    };

    VsftpdTestServer();
    explicit VsftpdTestServer(Options options);
    ~VsftpdTestServer();
    VsftpdTestServer(const VsftpdTestServer &) = delete;
    VsftpdTestServer &operator=(const VsftpdTestServer &) = delete;

    // Why the server cannot run here (not root, no vsftpd); empty when it can.
    static QString unavailableReason();

    // The folder served as "/"; fill it before start().
    QString root() const { return m_root.path(); }
    // Starts the server: every folder below root() becomes writable for it first. True once
    // it greets; on failure the reason is reported to GoogleTest.
    bool start();
    void stop();

    // "ftp://anonymous:guest@127.0.0.1:<port>" followed by `path` ("/pub/").
    QString url(const QString &path) const;

private:
    Options m_options;
    TemporaryFolder m_root;
    TemporaryFolder m_work;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace platform::testing
