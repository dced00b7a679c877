/*
 * Tests the listing format end to end: the bytes FormatFileInfoLog writes, its day-cached local
 * dates checked against FormatLocalDate in several zones, the order SortEntries gives, what
 * FileInfoLogReader accepts and how it fails on damaged or planted files, and
 * WriteFileAtomically's replacement and permissions. The fixture pins TZ to UTC for every test and
 * clears it afterwards, so the fixed timestamps format alike on any machine. Tests that switch
 * zones rely on TearDown to undo them. readAll flattens each record to "path|date|size|count", so
 * a missing size or count shows as an empty field.
 */
#include "foldercompare/listing/file_info_log.h"

#include "common/saved_error.h"
#include "platform/testing/planted_entries.h"
#include "platform/testing/print_to.h"
#include "platform/testing/temporary_folder.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace foldercompare::listing {
namespace {

using platform::testing::TemporaryFolder;

// 2020/01/02 03:04:05 and 2021/12/31 23:59:59 in UTC, the zone of these tests.
constexpr qint64 Jan2020 = 1577934245;
constexpr qint64 Dec2021 = 1640995199;

class FileInfoLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Setting TZ is not enough by itself; tzset makes the C library reread it before the next
        // localtime_r.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        // Unset, then tzset again, so later tests see the system zone instead of whatever zone
        // this test last chose.
        unsetenv("TZ");
        tzset();
    }

    QStringList readAll(const QString &path)
    {
        QStringList lines;
        FileInfoLogReader reader(path);
        // Reads until next returns no record; any damaged line throws out of this loop, which
        // failureOf catches.
        while (const std::optional<FileInfoRecord> record = reader.next())
            lines.append(QString::fromUtf8(record->path.toByteArray() + '|' + record->date.toByteArray() + '|'
                                           + record->size.toByteArray() + '|' + record->count.toByteArray()));
        return lines;
    }

    // The failure a damaged listing raises, or an empty record when it reads through.
    common::ErrorRecord failureOf(const QByteArray &bytes)
    {
        // The bytes go through a real file, because the path constructor reads with readOwnFile.
        const QString path = m_folder.writeFile("damaged.log", bytes);
        try {
            readAll(path);
        } catch (const common::Failure &failure) {
            return failure.record();
        }
        return {};
    }

    TemporaryFolder m_folder;
};

TEST_F(FileInfoLogTest, WritesUtf8LinesWithTabsAndCrLf)
{
    // Time 0 must come out as 1970/01/01 00:00:00 under UTC. The non-ASCII path takes putPath's
    // UTF-8 branch, and the size exceeds 32 bits.
    const std::vector<GatheredEntry> entries{
        {"a b.txt", Jan2020, 3, 0},
        {"sub/", Dec2021, 1234567890123, 42},
        {QStringLiteral("日本語/\"引用\"\\.txt"), 0, 0, 0},
    };
    EXPECT_EQ(FormatFileInfoLog(entries), QByteArray("a b.txt\t2020/01/02 03:04:05\t3\t0\r\n"
                                                     "sub/\t2021/12/31 23:59:59\t1234567890123\t42\r\n")
                                              + QStringLiteral("日本語/\"引用\"\\.txt").toUtf8()
                                              + "\t1970/01/01 00:00:00\t0\t0\r\n");
    // With no entries the buffer is never grown, and truncate(0) leaves it empty.
    EXPECT_EQ(FormatFileInfoLog({}), QByteArray());
    EXPECT_EQ(FormatLocalDate(Jan2020), "2020/01/02 03:04:05");
}

TEST_F(FileInfoLogTest, ListingDatesAreTheLocalTimesOfEachSecond)
{
    // Every quarter hour for a week around each change of offset of 2021 (each date
    // twice, as files written together share their day), and a leap second.
    std::vector<GatheredEntry> entries;
    // Each time appears with its neighbours one second either side, so every UTC day is met more
    // than once. LocalDates then goes past its first-meeting path into the cached offset it works
    // out for a day met again.
    for (const qint64 around : {qint64(1615705200), qint64(1616893200), qint64(1617498000), qint64(1633147200),
                                qint64(1635642000), qint64(1636264800), qint64(1483228800)})
        for (qint64 time = around - 3 * 86400; time < around + 4 * 86400; time += 900)
            for (const qint64 second : {time, time + 1, time - 1})
                entries.push_back({"f", second, 0, 0});
    // The zones cover offsets that are not whole hours, a half-hour change, a clock that counts
    // leap seconds, and a rule given inline instead of by name.
    for (const char *zone : {"Europe/Dublin", "America/St_Johns", "Australia/Lord_Howe", "right/Europe/Berlin",
                             "EST5EDT,M3.2.0,M11.1.0"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        tzset();
        // Splitting on LF leaves CR at each line end, but only field 1, the date, is compared.
        const QList<QByteArray> lines = FormatFileInfoLog(entries).split('\n');
        for (size_t i = 0; i < entries.size(); ++i)
            if (lines[qsizetype(i)].split('\t')[1] != FormatLocalDate(entries[i].modified).toLatin1())
                ADD_FAILURE() << entries[i].modified << ": " << lines[qsizetype(i)].constData();
    }
}

TEST_F(FileInfoLogTest, SortsEntriesAsCompareItemOrdersPaths)
{
    // The expected order places a.txt ahead of both folders and a/x directly after a/.
    std::vector<GatheredEntry> entries{{"b", 0, 0, 0}, {"a/", 0, 0, 0}, {"A/", 0, 0, 0}, {"a.txt", 0, 0, 0}, {"a/x", 0, 0, 0}};
    SortEntries(entries);
    QStringList paths;
    for (const GatheredEntry &entry : entries)
        paths.append(entry.path);
    EXPECT_EQ(paths, (QStringList{"a.txt", "A/", "a/", "a/x", "b"}));
}

TEST_F(FileInfoLogTest, ReadsWhatWasWrittenAndHandEditedLineEnds)
{
    // Here a blank CRLF line is skipped and the fifth field is dropped, since only four fields are
    // split off. The date-only line yields empty size and count, and the last line is read
    // although no LF ends it.
    const QString path = m_folder.writeFile("0.log", "a.txt\t2020/01/02 03:04:05\t3\t0\r\n"
                                                     "\r\n"
                                                     "b.txt\t2020/01/02 03:04:05\t4\t0\textra\n"
                                                     "single.txt\t2020/01/02 03:04:05\n"
                                                     "sub/\t2020/01/02 03:04:05\t7\t2");
    EXPECT_EQ(readAll(path), (QStringList{"a.txt|2020/01/02 03:04:05|3|0", "b.txt|2020/01/02 03:04:05|4|0",
                                          "single.txt|2020/01/02 03:04:05||", "sub/|2020/01/02 03:04:05|7|2"}));
    // A path with no file yields no records instead of a failure.
    EXPECT_EQ(readAll(m_folder.filePath("missing.log")), QStringList()) << "a missing listing is empty";
}

TEST_F(FileInfoLogTest, ADamagedListingIsAClearFailureNeverAWrongRecord)
{
    // Every case must raise failure 13 and name the field that damaged() reports. A negative count
    // fails because only digits count as a whole number, and a repeated path fails because equal
    // paths compare as out of order.
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *what;
    } cases[] = {
        {"cut inside the date", "a.txt\t2020/01/\n", "日時"},
        {"size not a number", "a.txt\t2020/01/02 03:04:05\t1e3\t0\n", "サイズまたは件数"},
        {"count missing", "sub/\t2020/01/02 03:04:05\t12\n", "サイズまたは件数"},
        {"negative count", "sub/\t2020/01/02 03:04:05\t12\t-1\n", "サイズまたは件数"},
        {"out of order", "b.txt\t2020/01/02 03:04:05\t1\t0\na.txt\t2020/01/02 03:04:05\t1\t0\n", "並び順"},
        {"twice the same path", "a\t2020/01/02 03:04:05\t1\t0\na\t2020/01/02 03:04:05\t1\t0\n", "並び順"},
        {"no path", "\t2020/01/02 03:04:05\t1\t0\n", "パス"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const common::ErrorRecord failure = failureOf(c.bytes);
        EXPECT_EQ(failure.Number, 13);
        EXPECT_TRUE(failure.Description.contains(QString::fromUtf8(c.what))) << failure.Description.toStdString();
    }
}

// A listing that is not the user's own file (a link, a FIFO, another user's file) is a
// failure that names it, and a FIFO holds nothing up.
TEST_F(FileInfoLogTest, APlantedListingIsNamedNeverRead)
{
    using platform::testing::Planted;
    // A kind that cannot be planted here is passed over.
    for (const Planted kind : {Planted::Link, Planted::Fifo, Planted::OthersFile}) {
        SCOPED_TRACE(int(kind));
        const QString path = m_folder.filePath(QStringLiteral("%1.log").arg(int(kind)));
        if (!platform::testing::plant(kind, path, "a.txt\t2020/01/02 03:04:05\t3\t0\n"))
            continue;
        // heldUp, checked after the attempt, shows whether opening the path was held up, as a FIFO
        // with no writer would be.
        platform::testing::FifoWatch watch(path);
        try {
            FileInfoLogReader reader(path);
            ADD_FAILURE() << "read";
        } catch (const common::Failure &failure) {
            EXPECT_TRUE(failure.record().Description.startsWith("一覧ファイルを読み込めません。 " + path + " : "))
                << failure.record().Description.toStdString();
        }
        EXPECT_FALSE(watch.heldUp());
    }
    platform::testing::skipWithoutOtherUser();
}

TEST_F(FileInfoLogTest, AtomicWriteReplacesOnlyOnSuccess)
{
    const QString target = m_folder.writeFile("0.log", "old");
    // No value means success; otherwise the optional holds the error text.
    EXPECT_EQ(WriteFileAtomically(target, "new"), std::nullopt);
    EXPECT_EQ(TemporaryFolder::readFile(target), "new");
    // Under umask 000, a new listing and one left open to others by an earlier run are
    // made the user's alone, and read back.
    const mode_t mask = ::umask(0);
    // Widening the existing target to 0666 stands for a listing left open to others by an earlier
    // run.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0666), 0);
    for (const QString &path : {target, m_folder.filePath("1.log")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(WriteFileAtomically(path, "a.txt\t2020/01/02 03:04:05\t3\t0\n"), std::nullopt);
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_NO_THROW(FileInfoLogReader{path});
    }
    ::umask(mask);
    // The parent folder does not exist, so the write must fail and leave no file behind.
    const QString nowhere = m_folder.filePath("missing/0.log");
    EXPECT_NE(WriteFileAtomically(nowhere, "x"), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

} // namespace
} // namespace foldercompare::listing
