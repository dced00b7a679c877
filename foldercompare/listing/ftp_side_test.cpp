#include "foldercompare/listing/ftp_side.h"

#include "common/code_backends.h"
#include "common/mod_ftp.h"
#include "common/saved_error.h"
#include "foldercompare/listing/testing_host.h"
#include "platform/testing/ftp_test_server.h"
#include "platform/testing/print_to.h"
#include "platform/testing/temporary_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foldercompare::listing {
namespace {

using platform::testing::FtpTestServer;
using platform::testing::TemporaryFolder;

QByteArray sjis(const QString &text)
{
    return common::AdoEncodeSjis(text).bytes;
}

QString dateText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

ino_t inodeOf(const QString &path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

// The gathering leaves the FTP client unconnected on every way out.
void expectDisconnected()
{
    try {
        common::FtpPwd();
        ADD_FAILURE() << "still connected";
    } catch (const common::Failure &failure) {
        EXPECT_EQ(failure.record().Number, 9999);
    }
}

// A host that can run a step at a chosen event pump, as a user or the network would
// act while the walk lets events through.
class StepHost : public testing::RecordingHost
{
public:
    void pumpEvents() override
    {
        RecordingHost::pumpEvents();
        if (pumps == stepAtPump && step)
            step();
    }

    int stepAtPump = -1;
    std::function<void()> step;

    // Captions that announce a download.
    int downloads() const
    {
        return int(std::count_if(captions.cbegin(), captions.cend(),
                                 [](const QString &caption) { return caption.endsWith(QStringLiteral("<D>")); }));
    }
};

TEST(FtpAddress, SplitsAddressesIntoTheirParts)
{
    const struct
    {
        const char *address;
        QStringList parts; // host, user, password, path, folder part, file name
    } cases[] = {
        {"ftp://user:pass@host:2121/pub/dir/", {"host:2121", "user", "pass", "/pub/dir/", "/pub/dir/", ""}},
        {"ftp://user:pass@host/pub/file.txt", {"host", "user", "pass", "/pub/file.txt", "/pub/", "file.txt"}},
        {"ftp://a@b:c:d@host/x", {"host", "a@b", "c:d", "/x", "/", "x"}},
        {"ftp://useronly@host/f.txt", {"host", "", "", "/f.txt", "/", "f.txt"}},
        {"ftp://host/", {"host", "", "", "/", "/", ""}},
        {"ftp://host", {"", "", "", "/host", "/", "host"}},
        {"FTP://host/日本/", {"host", "", "", "/日本/", "/日本/", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        const FtpInfo info = GetFtpInfo(QString::fromUtf8(c.address), "proxy:8021");
        EXPECT_EQ((QStringList{info.host, info.user, info.password, info.path, info.folderPart, info.fileName}),
                  c.parts);
        EXPECT_EQ(info.proxy, "proxy:8021");
        EXPECT_EQ(info.passive, "True");
    }
}

TEST(FtpAddress, GetLastPartTakesTheTextAfterTheLastSeparator)
{
    const struct
    {
        const char *text;
        const char *separator;
        const char *last;
    } cases[] = {
        {"ftp://h/a/b/c.txt", "/", "c.txt"}, {"ftp://h/a/b/", "/", ""}, {"plain", "/", "plain"},
        {"a::b::c", "::", "c"},              {"", "/", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GetLastPart(c.text, c.separator), c.last);
    }
    EXPECT_EQ(FtpSideRoot("/w/0.ftp", "ftp://h/pub/"), "/w/0.ftp");
    EXPECT_EQ(FtpSideRoot("/w/0.ftp", "ftp://h/pub/a.txt"), "/w/0.ftp/a.txt");
}

TEST(FtpCache, GetCacheFileDateReadsACachedCopy)
{
    TemporaryFolder folder;
    const QString file = folder.writeFile("a.txt", "12345");
    const QDateTime stamp(QDate(2023, 4, 5), QTime(6, 7, 8));
    platform::testing::setRawFileTime(folder.path(), "a.txt", stamp);
    QString date = "x";
    QString size = "x";
    GetCacheFileDate(file, date, size);
    EXPECT_EQ(date, "2023/04/05 06:07:08");
    EXPECT_EQ(size, "5");
    for (const QString &other : {folder.filePath("missing.txt"), folder.path()}) {
        GetCacheFileDate(other, date, size);
        EXPECT_EQ(date, "");
        EXPECT_EQ(size, "");
    }
}

// A server tree with nested folders, a Shift-JIS name, dot entries and a larger file,
// every entry dated to a whole minute of the last days.
class FtpSideTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        common::FtpDisconnect();
        const QDateTime minute = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() / 60 * 60);
        for (int index = 0; index < 10; ++index)
            m_times.append(minute.addSecs(-86400 - index * 3600));
        const QString root = m_root.path();
        using platform::testing::writeRawFile;
        writeRawFile(root, "pub/readme.txt", "read me\r\n");
        writeRawFile(root, "pub/.profile", "p");
        writeRawFile(root, "pub/large.bin", QByteArray(4 * 1024 * 1024, 'L'));
        writeRawFile(root, "pub/docs/" + sjis("資料.txt"), "sjis file");
        writeRawFile(root, "pub/docs/deeper/x.bin", "xx");
        platform::testing::makeRawFolder(root, "pub/empty");
        writeRawFile(root, "pub/.hidden/secret.txt", "s");
        stamp("pub/readme.txt", 1);
        stamp("pub/.profile", 2);
        stamp("pub/large.bin", 3);
        stamp("pub/docs/" + sjis("資料.txt"), 5);
        stamp("pub/docs/deeper/x.bin", 7);
        stamp("pub/docs/deeper", 6);
        stamp("pub/docs", 4);
        stamp("pub/empty", 8);
        stamp("pub/.hidden/secret.txt", 9);
        stamp("pub/.hidden", 9);
        ASSERT_TRUE(m_server.start());
        m_gathering.wait = [this](int milliseconds) { m_waits.append(milliseconds); };
    }

    void TearDown() override
    {
        common::FtpDisconnect();
        platform::testing::removeRawContents(m_root.path());
    }

    void stamp(const QByteArray &relative, int index)
    {
        platform::testing::setRawFileTime(m_root.path(), relative, m_times[index]);
    }
    QString time(int index) const { return dateText(m_times[index]); }

    // Gathers `address` into the cache; the records as sorted listing lines.
    QStringList gather(QString &address, bool *gathered = nullptr)
    {
        std::vector<GatheredEntry> records;
        const bool result = GetFtpDate(address, m_cache.path(), "SJIS", m_gathering, records);
        if (gathered)
            *gathered = result;
        else
            EXPECT_TRUE(result);
        SortEntries(records);
        QString text = QString::fromUtf8(FormatFileInfoLog(records));
        text.chop(2);
        return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
    }

    QString cached(const QString &relative) const { return m_cache.filePath(relative); }

    QList<QDateTime> m_times;
    TemporaryFolder m_root;
    TemporaryFolder m_cache;
    FtpTestServer m_server{m_root.path()};
    StepHost m_host;
    FtpGathering m_gathering{.host = m_host, .folderNum = 999};
    QList<int> m_waits;
};

TEST_F(FtpSideTest, MirrorsTheTreeAndListsItLikeALocalSide)
{
    QString address = m_server.url("/pub");
    const QStringList lines = gather(address);
    EXPECT_EQ(address, m_server.url("/pub/"));
    EXPECT_EQ(sorted(lines), sorted({
                                 ".hidden/\t" + time(9) + "\t1\t1",
                                 ".hidden/secret.txt\t" + time(9) + "\t1\t0",
                                 ".profile\t" + time(2) + "\t1\t0",
                                 "docs/\t" + time(5) + "\t11\t3",
                                 "docs/deeper/\t" + time(7) + "\t2\t1",
                                 "docs/deeper/x.bin\t" + time(7) + "\t2\t0",
                                 "docs/資料.txt\t" + time(5) + "\t9\t0",
                                 "empty/\t" + time(8) + "\t0\t0",
                                 "large.bin\t" + time(3) + "\t4194304\t0",
                                 "readme.txt\t" + time(1) + "\t9\t0",
                             }));
    EXPECT_EQ(TemporaryFolder::readFile(cached("docs/資料.txt")), "sjis file");
    EXPECT_EQ(TemporaryFolder::readFile(cached("large.bin")), QByteArray(4 * 1024 * 1024, 'L'));
    EXPECT_EQ(QFileInfo(cached("readme.txt")).lastModified(), m_times[1]);
    EXPECT_TRUE(QFileInfo(cached("empty")).isDir());
    EXPECT_EQ(TemporaryFolder::readFile(cached(".hidden/secret.txt")), "s");
    EXPECT_EQ(m_host.downloads(), 6);
    EXPECT_TRUE(m_waits.isEmpty());
    EXPECT_EQ(m_gathering.excludedPaths, QStringList());
    expectDisconnected();
}

// An address short enough to be shown whole in the caption, with its password hidden.
TEST_F(FtpSideTest, TheCaptionHidesThePassword)
{
    QString address = m_server.url("/");
    ASSERT_LE(address.size(), 35);
    gather(address);
    ASSERT_FALSE(m_host.captions.isEmpty());
    const QString credentials = ':' + m_server.password() + '@';
    EXPECT_TRUE(m_host.captions.first().startsWith("取得中 " + QString(address).replace(credentials, ":****@")))
        << m_host.captions.first().toStdString();
    EXPECT_TRUE(m_host.captions.filter(credentials).isEmpty()) << m_host.captions.join('\n').toStdString();
}

TEST_F(FtpSideTest, ASecondWalkDownloadsOnlyWhatChanged)
{
    QString address = m_server.url("/pub/");
    const QStringList first = gather(address);
    const ino_t largeCopy = inodeOf(cached("large.bin"));

    m_host.captions.clear();
    EXPECT_EQ(gather(address), first);
    EXPECT_EQ(m_host.downloads(), 0);

    platform::testing::writeRawFile(m_root.path(), "pub/docs/deeper/x.bin", "changed");
    const QDateTime later = m_times[0].addSecs(120);
    platform::testing::setRawFileTime(m_root.path(), "pub/docs/deeper/x.bin", later);
    m_host.captions.clear();
    const QStringList third = gather(address);
    EXPECT_EQ(m_host.downloads(), 1);
    EXPECT_TRUE(m_host.captions.last().endsWith("docs/deeper/x.bin <D>")) << m_host.captions.last().toStdString();
    EXPECT_TRUE(third.contains("docs/deeper/x.bin\t" + dateText(later) + "\t7\t0"));
    EXPECT_EQ(TemporaryFolder::readFile(cached("docs/deeper/x.bin")), "changed");
    EXPECT_EQ(QFileInfo(cached("docs/deeper/x.bin")).lastModified(), later);
    EXPECT_EQ(inodeOf(cached("large.bin")), largeCopy);
    EXPECT_TRUE(m_waits.isEmpty());

    // What the server no longer holds leaves the mirror, so that no copy can stand for it.
    QFile::remove(m_root.filePath("pub/readme.txt"));
    QDir(m_root.filePath("pub/docs/deeper")).removeRecursively();
    gather(address);
    EXPECT_FALSE(QFileInfo::exists(cached("readme.txt")));
    EXPECT_FALSE(QFileInfo::exists(cached("docs/deeper")));
    EXPECT_TRUE(QFileInfo::exists(cached("docs/資料.txt")));
}

TEST_F(FtpSideTest, ACopyNewerThanTheListingWaitsForTheListingBeforeItDownloads)
{
    QString address = m_server.url("/pub/");
    gather(address);
    platform::testing::writeRawFile(m_root.path(), "pub/readme.txt", "older content");
    stamp("pub/readme.txt", 9);
    m_host.captions.clear();
    const QStringList lines = gather(address);
    EXPECT_EQ(m_waits, QList<int>(10, 500));
    EXPECT_EQ(m_host.downloads(), 1);
    EXPECT_TRUE(lines.contains("readme.txt\t" + time(9) + "\t13\t0"));
    EXPECT_EQ(TemporaryFolder::readFile(cached("readme.txt")), "older content");
    EXPECT_TRUE(std::any_of(m_host.captions.cbegin(), m_host.captions.cend(),
                            [](const QString &caption) { return caption.endsWith("readme.txt .........."); }));
}

// A listing that states a size other than the file's.
const QByteArray WrongSizeListing = "-rw-r--r--   1 o g 10 Jan 15  2020 readme.txt\r\n";

TEST_F(FtpSideTest, ASizeThatNeverMatchesEndsAfterABoundedNumberOfDownloads)
{
    m_server.answerListWith("/pub", WrongSizeListing);
    ASSERT_TRUE(m_server.start());
    QString address = m_server.url("/pub/");
    const QStringList lines = gather(address);
    EXPECT_EQ(m_waits, (QList<int>{100, 400, 100, 400, 100, 400}));
    EXPECT_EQ(TemporaryFolder::readFile(cached("readme.txt")), "read me\r\n");
    EXPECT_EQ(lines, QStringList{"readme.txt\t2020/01/15 00:00:00\t10\t0"});
}

// A negative listed size is none: the copy tells the size. The largest size a listing can
// state counts as it is, and the folder's total stops there rather than wrap.
// Sizes that no file has do not end the walk; nor does a name listed twice: its first
// entry is taken and the other named among the names left out.
TEST_F(FtpSideTest, SizesNoFileHasAndNamesListedTwiceDoNotEndTheWalk)
{
    platform::testing::writeRawFile(m_root.path(), "pub/docs/negative.txt", "neg");
    platform::testing::writeRawFile(m_root.path(), "pub/docs/huge.bin", "hh");
    platform::testing::writeRawFile(m_root.path(), "pub/docs/twice.txt", "tw");
    m_server.answerListWith("/pub/docs", "-rw-r--r--   1 o g -5 Jan 15  2020 negative.txt\r\n"
                                         "-rw-r--r--   1 o g 9223372036854775807 Jan 15  2020 huge.bin\r\n"
                                         "-rw-r--r--   1 o g 2 Jan 15  2020 twice.txt\r\n"
                                         "-rw-r--r--   1 o g 5 Feb 16  2020 twice.txt\r\n");
    ASSERT_TRUE(m_server.start());
    QString address = m_server.url("/pub/");
    const QStringList lines = gather(address);
    for (const char *line : {"docs/\t2020/01/15 00:00:00\t9223372036854775807\t3",
                             "docs/huge.bin\t2020/01/15 00:00:00\t9223372036854775807\t0",
                             "docs/negative.txt\t2020/01/15 00:00:00\t3\t0"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line << "\n" << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("docs/twice.txt")),
              QStringList{QStringLiteral("docs/twice.txt\t2020/01/15 00:00:00\t2\t0")});
    EXPECT_EQ(m_gathering.excludedPaths, QStringList{QStringLiteral("docs/twice.txt")});
}

// A name longer than a local name can be (90 Japanese characters are 270 bytes in UTF-8) is
// left out of the cache and named among the refused names; the side goes on.
TEST_F(FtpSideTest, NamesTooLongForTheCacheAreLeftOutAndNamed)
{
    const QString longName(90, QChar(u'長'));
    platform::testing::writeRawFile(m_root.path(), "pub/" + sjis(longName) + ".txt", "long");
    platform::testing::writeRawFile(m_root.path(), "pub/docs/" + sjis(longName) + "/inside.txt", "inside");
    QString address = m_server.url("/pub/");
    bool gathered = false;
    const QStringList lines = gather(address, &gathered);
    EXPECT_TRUE(gathered);
    EXPECT_EQ(m_gathering.excludedPaths, (QStringList{longName + ".txt", "docs/" + longName + "/"}));
    EXPECT_TRUE(lines.contains("docs/deeper/x.bin\t" + time(7) + "\t2\t0")) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.size(), 10);
    expectDisconnected();
}

TEST_F(FtpSideTest, TheSizeCheckStopsAtAnAbort)
{
    m_server.answerListWith("/pub", WrongSizeListing);
    ASSERT_TRUE(m_server.start());
    m_gathering.wait = [this](int milliseconds) {
        m_waits.append(milliseconds);
        m_host.abortAfterPumps = 0;
    };
    QString address = m_server.url("/pub/");
    bool gathered = false;
    gather(address, &gathered);
    EXPECT_TRUE(gathered);
    EXPECT_EQ(m_waits, (QList<int>{100, 400}));
}

TEST_F(FtpSideTest, ASingleFileIsDownloadedEveryTimeAndListedWithItsDateOnly)
{
    QString address = m_server.url("/pub/docs/資料.txt");
    EXPECT_EQ(gather(address), QStringList{"資料.txt\t" + time(5)});
    EXPECT_EQ(address, m_server.url("/pub/docs/資料.txt"));
    EXPECT_EQ(TemporaryFolder::readFile(cached("資料.txt")), "sjis file");
    EXPECT_EQ(QFileInfo(cached("資料.txt")).lastModified(), m_times[5]);

    const QString copy = m_cache.writeFile("資料.txt", "edited here");
    platform::testing::setRawFileTime(m_cache.path(), "資料.txt", m_times[5]);
    gather(address);
    EXPECT_EQ(TemporaryFolder::readFile(copy), "sjis file");
    EXPECT_EQ(FtpSideRoot(m_cache.path(), address), cached("資料.txt"));
}

TEST_F(FtpSideTest, AFileNameThatMatchesNothingIsWalkedAsAFolder)
{
    QString address = m_server.url("/pub/docs");
    EXPECT_EQ(sorted(gather(address)),
              sorted({"deeper/\t" + time(7) + "\t2\t1", "deeper/x.bin\t" + time(7) + "\t2\t0", "資料.txt\t" + time(5) + "\t9\t0"}));
    EXPECT_EQ(address, m_server.url("/pub/docs/"));

    QString missing = m_server.url("/pub/nothing");
    bool gathered = true;
    EXPECT_TRUE(gather(missing, &gathered).isEmpty());
    EXPECT_FALSE(gathered);
    expectDisconnected();
}

TEST_F(FtpSideTest, AServerThatRefusesTheLoginIsGoneOrNeverAnswersGivesFalseWithTheReason)
{
    platform::testing::SilentServer silent;
    const struct
    {
        const char *name;
        QString address;
        int waitSeconds;
        QString failure;
    } cases[] = {
        {"login refused", "ftp://alice:guess@" + m_server.hostAndPort() + "/pub/", common::FtpWaitSeconds,
         "Login denied\r\n530 Authentication failed."},
        {"never answers", "ftp://alice:secret@" + silent.hostAndPort() + "/pub/", 1, "Timeout was reached"},
        {"gone", m_server.url("/pub/"), common::FtpWaitSeconds, "Couldn't connect to server"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_gathering.waitSeconds = c.waitSeconds;
        if (c.failure.startsWith("Couldn't"))
            m_server.stop();
        bool gathered = true;
        QString address = c.address;
        EXPECT_EQ(gather(address, &gathered), QStringList());
        EXPECT_FALSE(gathered);
        EXPECT_EQ(m_gathering.failure, c.failure);
        expectDisconnected();
    }
}

TEST_F(FtpSideTest, FolderDepthOneListsFirstLevelFoldersWithTheirOwnDate)
{
    m_gathering.folderNum = 1;
    QString address = m_server.url("/pub/");
    const QStringList lines = gather(address);
    EXPECT_TRUE(lines.contains("docs/\t" + time(4) + "\t0\t0")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("empty/\t" + time(8) + "\t0\t0"));
    EXPECT_TRUE(lines.contains(".hidden/\t" + time(9) + "\t0\t0"));
    EXPECT_EQ(lines.size(), 6);
    EXPECT_TRUE(QFileInfo(cached("docs")).isDir());
    EXPECT_EQ(QDir(cached("docs")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

TEST_F(FtpSideTest, AnAbortEndsTheWalkWithWhatWasGathered)
{
    m_host.abortAfterPumps = 3;
    QString address = m_server.url("/pub/");
    bool gathered = false;
    const QStringList lines = gather(address, &gathered);
    EXPECT_TRUE(gathered);
    EXPECT_LT(lines.size(), 8);
    expectDisconnected();
}

TEST_F(FtpSideTest, NamesThatCannotStayInsideTheCacheAreRefusedAndNamed)
{
    // The cache lies two levels down in a folder of the user's, beside the user's files
    // that names leading out of the cache would reach; the server holds files there too.
    TemporaryFolder user;
    const QString cache = user.makeFolder("deep/cache");
    const QString userFile = user.writeFile("x", "user's x");
    const QString userFileInFolder = user.writeFile("home/x/y", "user's y");
    const QString elsewhere = user.makeFolder("elsewhere");
    platform::testing::writeRawFile(m_root.path(), "x", "server bytes");
    platform::testing::writeRawFile(m_root.path(), "home/x/y", "server bytes");
    // A symbolic link planted in the cache would lead a good name out of it.
    user.makeFolder("deep/cache/docs");
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                        QFile::encodeName(cache + "/docs/deeper").constData()),
              0);

    const QByteArray file = "-rw-r--r--   1 o g 12 Jan 15  2020 ";
    const QByteArray folder = "drwxr-xr-x   2 o g 4096 Jan 15  2020 ";
    const QByteArray listing = "-rw-r--r--   1 o g 9 Jan 15  2020 readme.txt\r\n" + file + "/../../x\r\n" + file
        + "../x\r\n" + file + "a/b\r\n" + file + "..\r\n" + file + ".\r\n" + file + "\r\n" + file
        + QByteArray("nul\0name\r\n", 10) + folder + "/../../home/x\r\n" + folder + ".\r\n" + folder + "..\r\n"
        + folder + "docs\r\n";
    m_server.answerListWith("/pub", listing);
    ASSERT_TRUE(m_server.start());

    QString address = m_server.url("/pub/");
    std::vector<GatheredEntry> records;
    bool gathered = false;
    EXPECT_NO_THROW(gathered = GetFtpDate(address, cache, "SJIS", m_gathering, records));
    EXPECT_TRUE(gathered);
    QStringList listed;
    for (const GatheredEntry &record : records)
        listed.append(record.path);
    EXPECT_EQ(sorted(listed), (QStringList{"docs/", "docs/資料.txt", "readme.txt"}));
    EXPECT_EQ(m_gathering.excludedPaths, (QStringList{"/../../x", "../x", "a/b", "..", ".", "\"\"", "nul\\x00name",
                                                      "/../../home/x", "docs/deeper/"}));

    EXPECT_EQ(TemporaryFolder::readFile(userFile), "user's x");
    EXPECT_EQ(TemporaryFolder::readFile(userFileInFolder), "user's y");
    using platform::testing::rawNames;
    EXPECT_EQ(rawNames(user.path()), (QList<QByteArray>{"deep", "elsewhere", "home", "x"}));
    EXPECT_EQ(rawNames(user.filePath("deep")), QList<QByteArray>{"cache"});
    EXPECT_EQ(rawNames(user.filePath("home/x")), QList<QByteArray>{"y"});
    EXPECT_EQ(rawNames(elsewhere), QList<QByteArray>());
    EXPECT_EQ(rawNames(cache), (QList<QByteArray>{"docs", "readme.txt"}));
    EXPECT_EQ(TemporaryFolder::readFile(cache + "/docs/資料.txt"), "sjis file");
    expectDisconnected();
}

// Sets the time of the symbolic link `relative` below `folder` itself.
void setLinkTime(const QString &folder, const QByteArray &relative, const QDateTime &time)
{
    timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(time.toSecsSinceEpoch());
    const QByteArray path = QFile::encodeName(folder) + '/' + relative;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
}

// Gathers one small tree from servers that behave as real ones do: with and without
// MLSD, hiding dot entries from a plain LIST, refusing passive mode, a command or a file.
// The tree holds dot entries, a folder of Shift-JIS
// names and one of UTF-8 names (the side's code is Shift-JIS), links to a folder, to a
// file and back to their own folder, every entry dated to one whole minute.
TEST(FtpServerKinds, EachGathersTheSameRowsOrFailsAsASide)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch((QDateTime::currentSecsSinceEpoch() - 86400) / 60 * 60);
    TemporaryFolder root;
    using platform::testing::writeRawFile;
    writeRawFile(root.path(), "pub/a.txt", "a");
    writeRawFile(root.path(), "pub/.profile", "p");
    writeRawFile(root.path(), "pub/.hidden/s.txt", "s");
    writeRawFile(root.path(), "pub/docs/d.txt", "dd");
    writeRawFile(root.path(), "pub/docs/" + sjis("資料.txt"), "sjis");
    writeRawFile(root.path(), "pub/utf/" + QString("テスト.txt").toUtf8(), "utf8");
    // Names with a control byte, which no transfer can name: left out and named.
    writeRawFile(root.path(), "pub/ctl\x01.txt", "c");
    writeRawFile(root.path(), "pub/utf/esc\x1b.txt", "e");
    const QStringList excluded = {"ctl\x01.txt", "utf/esc\x1b.txt"};
    for (const char *link : {"docs link-to-docs", "a.txt link-to-a", ". loop"}) {
        const QList<QByteArray> parts = QByteArray(link).split(' ');
        ASSERT_EQ(::symlink(parts[0].constData(), QFile::encodeName(root.filePath("pub/" + parts[1])).constData()), 0);
        setLinkTime(root.path(), "pub/" + parts[1], time);
    }
    for (const char *entry : {"pub/a.txt", "pub/.profile", "pub/.hidden/s.txt", "pub/.hidden", "pub/docs/d.txt",
                              "pub/docs", "pub/utf", "pub"})
        platform::testing::setRawFileTime(root.path(), entry, time);
    platform::testing::setRawFileTime(root.path(), "pub/docs/" + sjis("資料.txt"), time);
    platform::testing::setRawFileTime(root.path(), "pub/utf/" + QString("テスト.txt").toUtf8(), time);
    const QString t = dateText(time);
    const QStringList everything = {
        ".hidden/\t" + t + "\t1\t1", ".hidden/s.txt\t" + t + "\t1\t0", ".profile\t" + t + "\t1\t0",
        "a.txt\t" + t + "\t1\t0", "docs/\t" + t + "\t6\t2", "docs/d.txt\t" + t + "\t2\t0",
        "docs/資料.txt\t" + t + "\t4\t0", "link-to-a\t" + t + "\t1\t0", "link-to-docs/\t" + t + "\t6\t2",
        "link-to-docs/d.txt\t" + t + "\t2\t0", "link-to-docs/資料.txt\t" + t + "\t4\t0", "loop/\t" + t + "\t0\t0",
        "utf/\t" + t + "\t4\t1", "utf/テスト.txt\t" + t + "\t4\t0"};
    const QStringList dotEntries = {".hidden/\t" + t + "\t1\t1", ".hidden/s.txt\t" + t + "\t1\t0",
                                    ".profile\t" + t + "\t1\t0"};
    const QByteArray ghostListing = "-rw-r--r--   1 o g 1 Jan 15  2020 a.txt\r\n"
                                    "drwxr-xr-x   2 o g 4096 Jan 15  2020 ghost\r\n";

    using Server = platform::testing::FtpTestServer;
    const struct
    {
        const char *name;
        std::function<void(Server &)> behave;
        QStringList missing;     // rows of `everything` that this server does not give
        QString failure;         // for a side that fails: part of the reason
        QStringList refusedFiles;
        int listAllCount;        // how often "LIST -a" is sent, -1 when it does not matter
    } cases[] = {
        {"MLSD", [](Server &) {}, {}, {}, {}, 0},
        {"LIST -a without MLSD", [](Server &server) { server.offerNoMlsd(), server.hideDotFilesFromPlainList(); }, {},
         {}, {}, -1},
        {"LIST after a refused LIST -a",
         [](Server &server) {
             server.offerNoMlsd(), server.hideDotFilesFromPlainList(), server.refuse("LIST -a");
         },
         dotEntries, {}, {}, 1},
        {"LIST after a LIST -a that lists nothing",
         [](Server &server) { server.offerNoMlsd(), server.takeListOptionsForNames(); }, {}, {}, {}, 1},
        {"a file the server refuses to send", [](Server &server) { server.refuseToSend("/pub/a.txt"); }, {}, {},
         {"a.txt : 550 Permission denied."}, -1},
        {"passive mode refused", [](Server &server) { server.refuse("EPSV"), server.refuse("PASV"); }, everything,
         "550 PASV refused.", {}, -1},
        {"a folder that cannot be entered", [&](Server &server) { server.answerListWith("/pub", ghostListing); },
         everything, "550 ", {}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Server server(root.path());
        server.recordCommands();
        c.behave(server);
        ASSERT_TRUE(server.start());
        TemporaryFolder cache;
        cache.writeFile("a.txt", "an older copy");
        testing::RecordingHost host;
        FtpGathering gathering{.host = host, .wait = [](int) {}};
        std::vector<GatheredEntry> records;
        QString address = server.url("/pub/");
        const bool gathered = GetFtpDate(address, cache.path(), "SJIS", gathering, records);
        EXPECT_EQ(gathered, c.failure.isEmpty());
        EXPECT_TRUE(gathering.failure.contains(c.failure)) << gathering.failure.toStdString();
        SortEntries(records);
        QString text = QString::fromUtf8(FormatFileInfoLog(records));
        text.chop(2);
        QStringList expected = everything;
        for (const QString &line : c.missing)
            expected.removeAll(line);
        EXPECT_EQ(sorted(text.isEmpty() ? QStringList() : text.split("\r\n")), sorted(expected));
        EXPECT_EQ(gathering.refusedFiles, c.refusedFiles);
        EXPECT_EQ(gathering.excludedPaths, gathered ? excluded : QStringList());
        if (gathered) {
            EXPECT_EQ(TemporaryFolder::readFile(cache.filePath("link-to-a")), "a");
            EXPECT_EQ(TemporaryFolder::readFile(cache.filePath("utf/テスト.txt")), "utf8");
            EXPECT_EQ(QFile::exists(cache.filePath("a.txt")), c.refusedFiles.isEmpty());
        }
        const QStringList sent = server.commands();
        const QStringList downloads = sent.filter(QRegularExpression("^RETR "));
        EXPECT_EQ(QSet<QString>(downloads.cbegin(), downloads.cend()).size(), downloads.size())
            << "a download is never sent twice: " << downloads.join(", ").toStdString();
        if (c.listAllCount >= 0) {
            EXPECT_EQ(sent.count("LIST -a"), c.listAllCount);
        }
        expectDisconnected();
    }
}

TEST_F(FtpSideTest, AServerGoneInTheMiddleFailsTheSideAndKeepsTheCachedCopies)
{
    QString address = m_server.url("/pub/");
    gather(address);
    platform::testing::writeRawFile(m_root.path(), "pub/readme.txt", "new text");
    stamp("pub/readme.txt", 0);
    m_host.pumps = 0;
    m_host.stepAtPump = 2;
    m_host.step = [this] { m_server.stop(); };
    bool gathered = true;
    EXPECT_EQ(gather(address, &gathered), QStringList());
    EXPECT_FALSE(gathered);
    EXPECT_EQ(m_gathering.failure, "Couldn't connect to server");
    EXPECT_EQ(TemporaryFolder::readFile(cached("readme.txt")), "read me\r\n");
    expectDisconnected();
}

} // namespace
} // namespace foldercompare::listing
