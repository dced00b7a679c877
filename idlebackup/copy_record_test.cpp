#include "idlebackup/copy_record.h"

#include "platform/testing/temporary_folder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace idlebackup {
namespace {

// The record outlives its program: a copy noted is known to the next start, and a line
// cut short by a kill costs only that line, not the ones written after the next start.
TEST(CopyRecordTest, KeepsItsCopiesAcrossStartsAndKills)
{
    platform::testing::TemporaryFolder folder;
    const QString records = folder.filePath("records");
    const PlacedCopy whole{"/o/a.txt", FileState{10, 1500000000123456789, 7}, FileState{10, 1500000000123456789, 9}, false};
    const PlacedCopy torn{"/o/b\t50%.bin", FileState{4, 1600000000000000001, 8}, FileState{4, 1600000000000000001, 12}, true};
    {
        CopyRecord record;
        record.open(records, "/o", "/b");
        record.note("/b/o/a.txt", whole);
        record.close();
    }
    // A kill while a line was written leaves its beginning.
    const QStringList files = QDir(records).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(records + "/" + files.first());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("/b/o/c.txt\t/o/c.txt\t3");
    file.close();
    {
        CopyRecord record;
        record.open(records, "/o", "/b");
        record.note("/b/o/b\t50%.bin", torn);
        record.close();
    }
    CopyRecord record;
    record.open(records, "/o", "/b");
    const PlacedCopy *a = record.copyAt("/b/o/a.txt", "/o/a.txt");
    const PlacedCopy *b = record.copyAt("/b/o/b\t50%.bin", "/o/b\t50%.bin");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->read, whole.read);
    EXPECT_EQ(a->placed, whole.placed);
    EXPECT_FALSE(a->incomplete);
    EXPECT_EQ(b->placed, torn.placed);
    EXPECT_TRUE(b->incomplete);
    EXPECT_EQ(record.copyAt("/b/o/c.txt", "/o/c.txt"), nullptr);
    // A copy is known only as the copy of the file it was read from, and only in its entry.
    EXPECT_EQ(record.copyAt("/b/o/a.txt", "/o/other.txt"), nullptr);
    record.open(records, "/o", "/elsewhere");
    EXPECT_EQ(record.copyAt("/b/o/a.txt", "/o/a.txt"), nullptr);
}

// A look finds a copy unchanged where the disk only shows its time to its own step: FUSE
// FAT shows the exact time, then the time cut down or rounded up to two seconds.
TEST(CopyRecordTest, ACopyIsKnownAgainThroughTheTimesItsDiskShows)
{
    constexpr qint64 Second = 1000000000;
    const FileState noted{10, 1700000003 * Second + 77000000, 0};
    const struct
    {
        const char *name;
        FileState look;
        bool same;
    } cases[] = {
        {"the exact time", noted, true},
        {"cut down to the even second", {10, 1700000002 * Second, 0}, true},
        {"rounded up to the even second", {10, 1700000004 * Second, 0}, true},
        {"another size", {11, 1700000004 * Second, 0}, false},
        {"a later step", {10, 1700000006 * Second, 0}, false},
        {"a time off any step", {10, 1700000003 * Second + 78000001, 0}, false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.look.sameVersionAs(noted), test.same);
    }
    // Noted as the disk showed it just after the placement, seen later as the other way
    // of rounding.
    EXPECT_TRUE((FileState{10, 1700000004 * Second, 0}).sameVersionAs({10, 1700000002 * Second, 0}));
}

} // namespace
} // namespace idlebackup
