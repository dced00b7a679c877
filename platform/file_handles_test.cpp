/*
 * Checks the descriptor helpers against real files in a TemporaryFolder made for each test: open
 * modes, counted reads and writes, closing twice, the parallel whole-file read with files that
 * grew or shrank after their size was seen, setting dates, and raising the open-file limit.
 */
#include "platform/file_handles.h"

#include "platform/testing/print_to.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/write_faults.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace platform {
namespace {

using testing::TemporaryFolder;

class FileHandlesTest : public ::testing::Test
{
protected:
    // Made for each test; writeFile, filePath and makeFolder give paths inside it.
    TemporaryFolder m_folder;
};

TEST_F(FileHandlesTest, ModesCreateEmptyOrOpen)
{
    const QString path = m_folder.writeFile("a.bin", "0123456789");
    // ReadWrite on an existing file must not truncate it, unlike Write below.
    int handle = OpenFileHandle(path, FileHandleMode::ReadWrite);
    ASSERT_NE(handle, -1);
    CloseFileHandle(handle);
    EXPECT_EQ(TemporaryFolder::readFile(path), "0123456789") << "read and write keeps the contents";

    handle = OpenFileHandle(path, FileHandleMode::Write);
    ASSERT_NE(handle, -1);
    // Asks for 3 of 6 bytes, so only "abc" reaches the emptied file.
    EXPECT_EQ(WriteFileBytes(handle, "abcdef", 3), 3);
    CloseFileHandle(handle);
    EXPECT_EQ(TemporaryFolder::readFile(path), "abc") << "write empties the file first";

    EXPECT_EQ(OpenFileHandle(m_folder.filePath("missing"), FileHandleMode::Read), -1);
    // Mode 7 is no known mode, so it opens read-only and the missing file is not created.
    EXPECT_EQ(OpenFileHandle(m_folder.filePath("missing"), 7), -1) << "any other mode reads an existing file";
    // ReadWrite carries O_CREAT, so a missing file is made empty.
    handle = OpenFileHandle(m_folder.filePath("made"), FileHandleMode::ReadWrite);
    EXPECT_NE(handle, -1);
    CloseFileHandle(handle);
    EXPECT_TRUE(QFileInfo(m_folder.filePath("made")).isFile());
}

TEST_F(FileHandlesTest, ReadsInCountsAndClosesOnce)
{
    const QString path = m_folder.writeFile("a.bin", "0123456789");
    int handle = OpenFileHandle(path, FileHandleMode::Read);
    QByteArray bytes;
    EXPECT_EQ(ReadFileBytes(handle, bytes, 4), 4);
    EXPECT_EQ(bytes.left(4), "0123");
    EXPECT_EQ(ReadFileBytes(handle, bytes, 100), 6);
    EXPECT_EQ(bytes.left(6), "456789");
    EXPECT_EQ(ReadFileBytes(handle, bytes, 100), 0) << "0 at the end of the file";
    // A read-only descriptor fails write before any byte, hence -1 rather than 0.
    EXPECT_EQ(WriteFileBytes(handle, "x", 1), -1) << "a read handle cannot write";

    const int copy = handle;
    CloseFileHandle(handle);
    EXPECT_EQ(handle, -1);
    const int other = OpenFileHandle(path, FileHandleMode::Read);
    // The system hands out the lowest free descriptor, so the reopen reuses the closed number; the
    // second close on the -1 handle must then leave this new descriptor open.
    EXPECT_EQ(other, copy) << "the number was freed by the first close";
    CloseFileHandle(handle);
    QByteArray still;
    EXPECT_EQ(ReadFileBytes(other, still, 2), 2) << "the second close closed nothing";
    int otherHandle = other;
    CloseFileHandle(otherHandle);
}

TEST_F(FileHandlesTest, AFailedReadIsNotAnEnd)
{
    const QString path = m_folder.writeFile("a.bin", "0123");
    int handle = OpenFileHandle(path, FileHandleMode::Write);
    QByteArray bytes;
    // A write-only descriptor fails read with EBADF, which must show as -1 and not as the end of
    // the file (0).
    EXPECT_EQ(ReadFileBytes(handle, bytes, 4), -1);
    CloseFileHandle(handle);
}

// A whole file read in parts at once: small and empty files, a large one in several
// parts, one that grew since its size was seen (the rest is read on) and one that shrank
// (what is left of it); a handle that cannot read fails.
TEST_F(FileHandlesTest, AWholeFileIsReadInPartsAsItIs)
{
    // 48 MiB splits into 3 parts of 16 MiB where three or more threads are available; the pattern
    // changes with the offset, so a part written at the wrong place shows.
    QByteArray large(48 << 20, Qt::Uninitialized);
    for (qsizetype index = 0; index < large.size(); ++index)
        large[index] = char(index * 7 + index / 4093);
    const struct
    {
        const char *name;
        QByteArray contents;
        qint64 sizeSeen;
        QByteArray expected;
    } cases[] = {
        {"empty", QByteArray(), 0, QByteArray()},
        {"small", "0123456789", 10, "0123456789"},
        {"large", large, large.size(), large},
        {"grown since", large, large.size() - 100000, large},
        {"grown, small", "0123456789", 4, "0123456789"},
        {"shrunk since", large.first(large.size() / 2 + 12345), large.size(), large.first(large.size() / 2 + 12345)},
    };
    // Each case rewrites the same file, and `bytes` starts with leftover text that must be
    // replaced entirely.
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const QString path = m_folder.writeFile("whole.bin", entry.contents);
        int handle = OpenFileHandle(path, FileHandleMode::Read);
        QByteArray bytes("left from before");
        // Sizes seen below the real size exercise the read past the parts; the larger one
        // exercises the short part.
        EXPECT_TRUE(ReadWholeFile(handle, entry.sizeSeen, bytes));
        EXPECT_TRUE(bytes == entry.expected) << bytes.size() << " bytes, " << entry.expected.size() << " expected";
        CloseFileHandle(handle);
    }
    int handle = OpenFileHandle(m_folder.writeFile("a.bin", "0123"), FileHandleMode::Write);
    QByteArray bytes;
    EXPECT_FALSE(ReadWholeFile(handle, 4, bytes));
    // errno from the failed part must reach the calling thread.
    EXPECT_EQ(errno, EBADF);
    CloseFileHandle(handle);
}

TEST_F(FileHandlesTest, SetFileDateGivesTheLocalDate)
{
    const QDateTime date(QDate(2019, 6, 30), QTime(12, 34, 56));
    const QString path = m_folder.writeFile("a.txt", "x");
    EXPECT_TRUE(SetFileDate(path, date));
    // Whole seconds in the local zone, so the date reads back exactly.
    EXPECT_EQ(QFileInfo(path).lastModified(), date);
    EXPECT_EQ(QFileInfo(path).lastRead(), date);
    EXPECT_EQ(TemporaryFolder::readFile(path), "x");

    const QString missing = m_folder.filePath("missing.txt");
    QString reason;
    EXPECT_FALSE(SetFileDate(missing, date, &reason)) << "a missing file is not created";
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(reason.isEmpty());

    // A folder cannot be opened for writing, so its date cannot be set.
    EXPECT_FALSE(SetFileDate(m_folder.makeFolder("sub"), date));
}

TEST_F(FileHandlesTest, TheLimitOfOpenFilesIsRaisedToTheHardLimit)
{
    struct rlimit before;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    const testing::OpenFileLimit lowered(64);
    RaiseOpenFileLimit();
    struct rlimit after;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
    // The soft limit must end at the hard limit read before the test.
    EXPECT_EQ(after.rlim_cur, before.rlim_max);
}

} // namespace
} // namespace platform
