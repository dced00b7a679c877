#include "platform/testing/vsftpd_test_server.h"

#include "platform/testing/ftp_test_server.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::testing {

namespace {

const QString Program = QStringLiteral("/usr/sbin/vsftpd");

// A port of 127.0.0.1 that no one listens on now.
quint16 freePort()
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(descriptor);
    return port;
}

} // namespace

VsftpdTestServer::VsftpdTestServer()
    : VsftpdTestServer(Options{})
{
}

VsftpdTestServer::VsftpdTestServer(Options options)
    : m_options(options)
{
}

VsftpdTestServer::~VsftpdTestServer()
{
    stop();
    // The folders were opened to the server's account; the test's own cleanup takes them.
    ::chmod(QFile::encodeName(m_root.path()).constData(), 0700);
}

QString VsftpdTestServer::unavailableReason()
{
    if (!QFileInfo(Program).isExecutable())
        return QStringLiteral("vsftpd is not installed (setup.sh installs it)");
    if (::geteuid() != 0)
        return QStringLiteral("vsftpd starts only as root");
    return {};
}

bool VsftpdTestServer::start()
{
    stop();
    // vsftpd refuses an anonymous root that its account may write in; below it, that
    // account writes everywhere.
    QDirIterator folders(m_root.path(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                         QDirIterator::Subdirectories);
    while (folders.hasNext())
        ::chmod(QFile::encodeName(folders.next()).constData(), 0777);
    ::chmod(QFile::encodeName(m_root.path()).constData(), 0555);
    // The empty folder that vsftpd needs, here rather than where the package may not have
    // made one.
    const QString empty = m_work.makeFolder(QStringLiteral("empty"));
    ::chmod(QFile::encodeName(empty).constData(), 0755);
    m_port = freePort();
    const quint16 passive = quint16(21000 + m_port % 4000);
    const QString config = m_work.writeFile(
        QStringLiteral("vsftpd.conf"),
        QStringLiteral("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
                       "anonymous_enable=YES\nlocal_enable=NO\nanon_root=%2\nno_anon_password=YES\n"
                       "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                       "anon_other_write_enable=YES\nanon_umask=022\nftp_username=ftp\n"
                       "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
                       "pasv_enable=YES\npasv_min_port=%3\npasv_max_port=%4\n"
                       "use_localtime=%5\nxferlog_enable=NO\nsyslog_enable=NO\nvsftpd_log_file=%6\n"
                       "secure_chroot_dir=%7\n")
            .arg(m_port)
            .arg(m_root.path())
            .arg(passive)
            .arg(passive + 20)
            .arg(m_options.timeZone.isEmpty() ? QStringLiteral("NO") : QStringLiteral("YES"))
            .arg(m_work.filePath(QStringLiteral("vsftpd.log")))
            .arg(empty)
            .toUtf8());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    if (!m_options.timeZone.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TZ"), m_options.timeZone);
        m_process.setProcessEnvironment(environment);
    }
    m_process.start(Program, {config});
    if (!m_process.waitForStarted(5000)) {
        ADD_FAILURE() << "vsftpd did not start: " << m_process.errorString().toStdString();
        return false;
    }
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        if (greetsWithFtp(m_port))
            return true;
        QThread::msleep(50);
    }
    ADD_FAILURE() << "vsftpd does not answer: " << m_process.readAll().toStdString();
    stop();
    return false;
}

void VsftpdTestServer::stop()
{
    endProcess(m_process);
}

QString VsftpdTestServer::url(const QString &path) const
{
    return QStringLiteral("ftp://anonymous:guest@127.0.0.1:%1").arg(m_port) + path;
}

} // namespace platform::testing
