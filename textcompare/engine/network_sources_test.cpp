#include "textcompare/engine/network_sources.h"

#include "common/mod_ftp.h"
#include "common/non_code_class.h"
#include "platform/testing/ftp_test_server.h"
#include "platform/testing/http_test_server.h"
#include "platform/testing/planted_entries.h"
#include "platform/testing/print_to.h"
#include "platform/testing/scripted_dialogs.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/write_faults.h"
#include "textcompare/engine/document_test_support.h"
#include "textcompare/engine/text_read.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textcompare {
namespace {

using platform::testing::FtpTestServer;
using platform::testing::HttpTestServer;
using platform::testing::ScriptedDialogs;
using platform::testing::TemporaryFolder;

const QString Sample = QStringLiteral("日本語の行\r\n二行目\r\n");
const QString UrlMessage = QStringLiteral("ＵＲＬが存在しません。　\r\n\r\n");

// A port on 127.0.0.1 that takes connections and never says a word.
class SilentPort
{
public:
    SilentPort()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(m_socket, 4);
        ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentPort() { ::close(m_socket); }
    quint16 port() const { return m_port; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

class NetworkSourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        common::NonCodeClass encoder;
        m_root.writeFile("sjis.txt", encoder.VbUnicode_To_SJIS(Sample));
        m_root.writeFile("empty.txt", "");
        platform::testing::writeRawFile(m_ftpRoot.path(), "pub/\xc6\xfc\xcb\xdc.txt", encoder.VbUnicode_To_EUC(Sample));
        testing::writePackage(m_root.filePath("doc.docx"), testing::wordPackage("<w:p><w:r><w:t>本文</w:t></w:r></w:p>"));
        ASSERT_TRUE(m_http.start());
        ASSERT_TRUE(m_ftp.start());
    }
    void TearDown() override { platform::testing::removeRawContents(m_ftpRoot.path()); }

    TextReadContext context(bool blnMsg = true) const
    {
        TextReadContext result;
        result.blnMsg = blnMsg;
        result.sources.tempFilePaths = {m_work.filePath("Linquell001-1.tmp"), m_work.filePath("Linquell001-2.tmp")};
        result.sources.stallSeconds = 1;
        return result;
    }
    SideText read(const QString &path, bool blnMsg = true)
    {
        m_sides = TextSides();
        m_sides.paths = {path, QString()};
        return TextRead(m_sides, 0, context(blnMsg));
    }

    TemporaryFolder m_root;
    TemporaryFolder m_ftpRoot;
    TemporaryFolder m_work;
    HttpTestServer m_http{m_root.path()};
    FtpTestServer m_ftp{m_ftpRoot.path()};
    TextSides m_sides;
    ScriptedDialogs m_dialogs;
};

TEST_F(NetworkSourcesTest, AddressesAreDownloadedAndReadLikeFiles)
{
    const struct
    {
        const char *name;
        QString path;
        QString text;
        int code;
    } cases[] = {
        {"http", m_http.url("/sjis.txt"), Sample, FileCodeIndex::Sjis},
        {"http in capitals, after redirects", "HTTP" + m_http.url("/redirect/2/sjis.txt").mid(4), Sample,
         FileCodeIndex::Sjis},
        {"ftp, the name found in EUC", m_ftp.url("/pub/日本.txt"), Sample, FileCodeIndex::Euc},
        {"a Word document by its address", m_http.url("/doc.docx"), "本文\r\n", FileCodeIndex::Auto},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SideText text = read(c.path);
        EXPECT_EQ(text.outcome, ReadOutcome::Read) << text.message.toStdString();
        EXPECT_EQ(text.text.toString(), c.text);
        EXPECT_EQ(m_sides.codeList[0], c.code);
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(context().sources.tempFilePaths[0]).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << "for the user's eyes only";
    }
    EXPECT_EQ(common::FileNameCode, "EUC") << "the code that found the name";
    EXPECT_TRUE(m_dialogs.shown().isEmpty());
}

// A download that fails is a failure of the side, told whatever blnMsg says, with the
// address's password hidden; the previous download is not left to be read.
TEST_F(NetworkSourcesTest, FailedDownloadsAreToldAndLeaveNoFile)
{
    SilentPort silent;
    const QString secretHttp = m_http.url("/status/404").replace("http://", "http://u:secret@");
    const QString silentFtp = QStringLiteral("ftp://u:secret@127.0.0.1:%1/a.txt").arg(silent.port());
    const struct
    {
        const char *name;
        QString path;
        QString shown;
        QString reason;
    } cases[] = {
        {"status 404", m_http.url("/status/404"), m_http.url("/status/404"), "(HTTP 404)"},
        {"a password", secretHttp, m_http.url("/status/404").replace("http://", "http://u:****@"), "(HTTP 404)"},
        {"a body cut short", m_http.url("/cut"), m_http.url("/cut"), "(transfer closed"},
        {"a server that stalls", m_http.url("/stall-body"), m_http.url("/stall-body"), "(Operation too slow"},
        {"an empty body", m_http.url("/empty.txt"), m_http.url("/empty.txt"), "(0 バイトでした)"},
        {"an FTP file that is missing", m_ftp.url("/pub/none.txt"),
         m_ftp.url("/pub/none.txt").replace(":secret@", ":****@"), "(Remote file not found"},
        {"an FTP server that never answers", silentFtp, QString(silentFtp).replace(":secret@", ":****@"), "("},
        {"an FTP address without a path", "ftp://host", "ftp://host", "(ホスト名の後に"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_dialogs.clear();
        QFile::remove(context().sources.tempFilePaths[0]);
        ASSERT_EQ(read(m_http.url("/sjis.txt")).outcome, ReadOutcome::Read);
        const SideText text = read(c.path, false);
        EXPECT_EQ(text.outcome, ReadOutcome::Failed);
        EXPECT_EQ(text.text.toString(), "");
        EXPECT_TRUE(text.message.startsWith(UrlMessage + c.shown + "\r\n" + c.reason)) << text.message.toStdString();
        EXPECT_FALSE(text.message.contains("secret"));
        ASSERT_EQ(m_dialogs.shown().size(), 1);
        EXPECT_EQ(m_dialogs.shown()[0].prompt, text.message);
        EXPECT_FALSE(QFile::exists(context().sources.tempFilePaths[0])) << "the earlier download is gone";
    }
}

// What lies at the download's place in the window's own folder is taken away (a link
// without what it leads to, a FIFO without holding anything up); what cannot be is named
// as the local file that could not be made, not as an address that does not exist.
TEST_F(NetworkSourcesTest, WhatLiesAtTheDownloadsPlace)
{
    const QString target = context().sources.tempFilePaths[0];
    for (const platform::testing::Planted kind : {platform::testing::Planted::Link, platform::testing::Planted::Fifo}) {
        SCOPED_TRACE(int(kind));
        ASSERT_TRUE(platform::testing::plant(kind, target, "kept"));
        platform::testing::FifoWatch watch(target);
        EXPECT_EQ(read(m_http.url("/sjis.txt")).text.toString(), Sample);
        EXPECT_FALSE(watch.heldUp());
        QFile::remove(target);
    }
    EXPECT_EQ(TemporaryFolder::readFile(target + ".target"), "kept");

    m_work.writeFile(QFileInfo(target).fileName() + "/inside.txt", "x");
    const SideText text = read(m_http.url("/sjis.txt"), false);
    EXPECT_EQ(text.outcome, ReadOutcome::Failed);
    EXPECT_TRUE(text.message.startsWith("ダウンロードしたファイルを置く一時ファイルを作成できません。　\r\n\r\n" + target + "\r\n("))
        << text.message.toStdString();
    ASSERT_EQ(m_dialogs.shown().size(), 1);
    EXPECT_EQ(m_dialogs.shown()[0].prompt, text.message);
}

// A disk that fills up under a download names the local file that could not be written,
// not the address, which is sound.
TEST_F(NetworkSourcesTest, AFullDiskUnderADownloadNamesTheLocalFile)
{
    platform::testing::SmallFileSystem disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "mounting a small file system needs the superuser";
    disk.fill();
    TextReadContext full = context(false);
    full.sources.tempFilePaths[0] = disk.filePath("Linquell1.tmp");
    for (const QString &url : {m_http.url("/sjis.txt"), m_ftp.url("/pub/日本.txt")}) {
        SCOPED_TRACE(url.toStdString());
        m_sides = TextSides();
        m_sides.paths = {url, QString()};
        const SideText text = TextRead(m_sides, 0, full);
        EXPECT_EQ(text.outcome, ReadOutcome::Failed);
        EXPECT_TRUE(text.message.startsWith("ダウンロードしたファイルを置く一時ファイルを作成できません。　\r\n\r\n" +
                                            full.sources.tempFilePaths[0] + "\r\n(" + std::strerror(ENOSPC)))
            << text.message.toStdString();
        EXPECT_FALSE(QFile::exists(full.sources.tempFilePaths[0]));
    }
}

// A server that trickles a byte now and then, or sends without end, fails the download at
// its deadline or its size bound, after one try: another file-name code cannot mend it.
TEST_F(NetworkSourcesTest, DownloadsEndAtTheirDeadlineOrSizeBound)
{
    platform::testing::writeRawFile(m_ftpRoot.path(), "pub/slow.txt", "slow");
    platform::testing::writeRawFile(m_ftpRoot.path(), "pub/large.bin", QByteArray(2 << 20, 'L'));
    m_ftp.trickle("/pub/slow.txt");
    m_ftp.recordCommands();
    ASSERT_TRUE(m_ftp.start());
    NetworkOptions options;
    options.stallSeconds = 5;
    options.limits = {2, 1 << 20};
    const QString tooLarge = QStringLiteral("ファイルが 1048576 バイトを超えました");
    const struct
    {
        const char *name;
        QString url;
        QString reason;
    } cases[] = {
        {"an FTP file that trickles", m_ftp.url("/pub/slow.txt"), "Timeout was reached"},
        {"an FTP file past the bound", m_ftp.url("/pub/large.bin"), tooLarge},
        {"an HTTP body that trickles", m_http.url("/trickle"), "Operation timed out"},
        {"an HTTP body without end", m_http.url("/endless"), tooLarge},
    };
    const QString target = m_work.filePath("target");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DownloadFailure failure;
        const bool fetched = c.url.startsWith("ftp") ? FtpGetUrl(c.url, target, QString(), true, failure, options)
                                                     : HttpGet(c.url, target, QString(), failure, options);
        EXPECT_FALSE(fetched);
        EXPECT_TRUE(failure.reason.contains(c.reason)) << failure.reason.toStdString();
        EXPECT_FALSE(failure.localFile);
        EXPECT_FALSE(QFile::exists(target));
    }
    EXPECT_EQ(m_ftp.commands().filter("RETR").size(), 2) << m_ftp.commands().join('\n').toStdString();
}

TEST_F(NetworkSourcesTest, DownloadersOnTheirOwn)
{
    const QString target = m_work.filePath("target");
    DownloadFailure failure;
    EXPECT_FALSE(HttpGet(QString(), target, QString(), failure));
    EXPECT_TRUE(HttpGet("http://viewer.invalid/sjis.txt", target, m_http.hostAndPort(), failure))
        << failure.reason.toStdString();
    EXPECT_EQ(m_http.proxiedAddresses(), QStringList{"http://viewer.invalid/sjis.txt"});

    common::FtpConnect("127.0.0.1:" + QString::number(m_ftp.port()), "alice", "secret", QString(), true, "SJIS");
    EXPECT_FALSE(FtpGetAnyCode(target, "/pub/none.txt", true));
    EXPECT_EQ(common::FileNameCode, "UTF8") << "the last code tried";
    common::FtpDisconnect();
}

} // namespace
} // namespace textcompare
