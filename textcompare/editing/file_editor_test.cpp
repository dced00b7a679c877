/*
 * Drives FileEditor against real files in a temporary folder and checks the results on disk. The
 * fixture points XDG_DATA_HOME into that folder, so the trash backups land in its data/Trash/files
 * and can be counted, and the undo file lives in its work folder. Each test makes a change, an
 * undo or a deliberate fault, then compares contents, trash entries, the undo file, the recorded
 * last edit and the failure text. The faults include full disks, short writes, broken trashes,
 * locked files and folders, swapped files, links and FIFOs. Together they show that a refused
 * change leaves the files, the trash and the undo copy untouched.
 */
#include "textcompare/editing/file_editor.h"

#include "platform/descriptor.h"
#include "platform/testing/planted_entries.h"
#include "platform/testing/print_to.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/unprivileged_scope.h"
#include "platform/testing/write_faults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textcompare {
namespace {

using platform::testing::TemporaryFolder;

// An editor whose work folder and trash lie in a temporary folder.
class FileEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The trash location follows XDG_DATA_HOME, so redirecting it keeps every backup inside
        // the temporary folder, where trashed() sees it. The old value is kept so that TearDown
        // can restore it.
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_folder.filePath("data").toUtf8());
        m_editor.setWorkFolder(m_folder.filePath("work"), "Linquell5.tmp");
    }
    void TearDown() override
    {
        // A null saved value means the variable was unset before the test, so it is removed again
        // rather than set to an empty value.
        if (m_savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_savedDataHome);
    }
    QStringList entries(const QString &folder) const
    {
        // Hidden and System entries are listed too, so leftover temporary files, dot files or
        // FIFOs are counted. Without "." and "..", an untouched folder lists only the file itself.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QStringList trashed() const { return entries(m_folder.filePath("data/Trash/files")); }

    TemporaryFolder m_folder;
    QByteArray m_savedDataHome;
    FileEditor m_editor;
};

TEST_F(FileEditorTest, ChangesBackUpOnceAndUndoSwapsWithTheCopy)
{
    const QString path = m_folder.writeFile("texts/a.txt", "old\n");
    // An unusual permission set, so that a rename that lost the bits would show.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    // Only the superuser may hand the file to another owner and group, and doing so makes the
    // owner check below meaningful; an ordinary user only checks that its own ids stay.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    const QFileInfo before(path);

    FileEditor::Outcome outcome = m_editor.changeFile(path, {"new\n"}, FileStamp::of(path));
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(TemporaryFolder::readFile(path), "new\n");
    const QFileInfo after(path);
    EXPECT_EQ(after.permissions(), before.permissions());
    EXPECT_EQ(after.ownerId(), before.ownerId());
    EXPECT_EQ(after.groupId(), before.groupId());
    EXPECT_EQ(trashed(), QStringList{"a.txt"});
    EXPECT_EQ(TemporaryFolder::readFile(m_folder.filePath("data/Trash/files/a.txt")), "old\n");
    // The undo file holds the contents from before the edit, while the trash keeps the same bytes
    // as the first-change backup.
    EXPECT_EQ(TemporaryFolder::readFile(m_editor.undoFilePath()), "old\n");
    EXPECT_EQ(m_editor.LastEditPath, path);

    // a.txt is now in RecycledPaths, so this second change skips the trash.
    EXPECT_TRUE(m_editor.changeFile(path, {"newer\n"}, FileStamp::of(path)).changed);
    EXPECT_EQ(trashed(), QStringList{"a.txt"}) << "backed up before the first change only";
    // The undo swaps the file with the undo copy: the file gets "new\n" back and the undo file
    // takes "newer\n", which is why the next undo redoes.
    EXPECT_TRUE(m_editor.undoLastEdit().changed);
    EXPECT_EQ(TemporaryFolder::readFile(path), "new\n");
    EXPECT_TRUE(m_editor.undoLastEdit().changed);
    EXPECT_EQ(TemporaryFolder::readFile(path), "newer\n") << "a second undo redoes";
    EXPECT_EQ(entries(m_folder.filePath("texts")), QStringList{"a.txt"}) << "no temporary file is left";
    // Only the undo file is left in the work folder, so no staged copy stays behind after the
    // swaps.
    EXPECT_EQ(entries(m_folder.filePath("work")), QStringList{"Linquell5.tmp"});

    EXPECT_FALSE(m_editor.lastEditChangedSinceWritten());
    // Another write changes the size and times of the file that the editor last wrote, which
    // lastEditChangedSinceWritten detects.
    m_folder.writeFile("texts/a.txt", "changed by another program\n");
    EXPECT_TRUE(m_editor.lastEditChangedSinceWritten());

    // Two slots: after two other files, the first is backed up again.
    for (const char *name : {"texts/b.txt", "texts/c.txt", "texts/a.txt"}) {
        const QString other = m_folder.writeFile(name, "x\n");
        // RecycledPaths keeps the two newest paths. After b and c it holds c and b, so a is
        // trashed again: a, b, c and a make 4 trash entries.
        EXPECT_TRUE(m_editor.changeFile(other, {"y\n"}, FileStamp::of(other)).changed);
    }
    EXPECT_EQ(trashed().size(), 4);
}

TEST_F(FileEditorTest, UndoRefusesAnUndoFileThatIsNotTheCopyOfItsEdit)
{
    const QString own = m_folder.writeFile("texts/own1.txt", "own 1\nown 2\n");
    const QString other = m_folder.writeFile("texts/x1.txt", "x 1\nx 2\n");
    // Two editors share one work folder and undo file name, so the second editor's edit overwrites
    // the undo file that this edit left.
    ASSERT_TRUE(m_editor.changeFile(own, {"own 2\n"}, FileStamp::of(own)).changed);
    // Another window that works in the same folder edits its own file.
    FileEditor otherWindow;
    otherWindow.setWorkFolder(m_folder.filePath("work"), "Linquell5.tmp");
    ASSERT_TRUE(otherWindow.changeFile(other, {"x 2\n"}, FileStamp::of(other)).changed);

    // This editor's record of its undo copy no longer matches the file at that name, so the undo
    // is refused and own.txt keeps its edited lines.
    const FileEditor::Outcome outcome = m_editor.undoLastEdit();
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(outcome.failure, "元に戻すためのファイルがこのファイルの編集で保存したものではありません");
    EXPECT_EQ(TemporaryFolder::readFile(own), "own 2\n") << "never the other file's lines";
    // The shared undo file now holds the other window's copy, and that window's own record matches
    // it, so its undo succeeds.
    EXPECT_EQ(TemporaryFolder::readFile(otherWindow.undoFilePath()), "x 1\nx 2\n");
    EXPECT_TRUE(otherWindow.undoLastEdit().changed);
    EXPECT_EQ(TemporaryFolder::readFile(other), "x 1\nx 2\n");

    // A FIFO put at the undo file's name is no copy either, and holds nothing up.
    ASSERT_TRUE(QFile::remove(otherWindow.undoFilePath()));
    // A FIFO at the undo file's name would block an open for reading until a writer came.
    // FifoWatch checks that the undo never waited on it.
    ASSERT_TRUE(platform::testing::plant(platform::testing::Planted::Fifo, otherWindow.undoFilePath(), {}));
    platform::testing::FifoWatch watch(otherWindow.undoFilePath());
    EXPECT_EQ(otherWindow.undoLastEdit().failure, "元に戻すためのファイルがこのファイルの編集で保存したものではありません");
    EXPECT_FALSE(watch.heldUp());
}

TEST_F(FileEditorTest, AFailedChangeLeavesTheFileTheUndoAndTheTrashAsTheyWere)
{
    // The new contents are three times the original's size, so a write that is cut at the
    // original's size or by a nearly full disk fails partway.
    const QByteArray original(300 * 1024, 'o');
    const QByteArray larger(900 * 1024, 'n');
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                          | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    const struct
    {
        const char *name;
        // Makes the fault, kept alive by `keep`; returns the file to change, or an empty
        // text when the fault cannot be made by this user.
        std::function<QString(std::shared_ptr<void> &keep)> fault;
    } cases[] = {
        {"a full file system",
         [&](std::shared_ptr<void> &keep) {
             // Mounting the small file system needs the superuser. When it is not mounted, an
             // empty path skips the case.
             auto small = std::make_shared<platform::testing::SmallFileSystem>();
             keep = small;
             if (!small->isMounted())
                 return QString();
             QFile file(small->filePath("a.txt"));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(original);
             return file.fileName();
         }},
        {"a short write",
         [&](std::shared_ptr<void> &keep) {
             const QString path = m_folder.writeFile("short/a.txt", original);
             // Files may not grow past the original's 300 KiB while `keep` lives, so writing the
             // 900 KiB temporary file falls short.
             keep = std::make_shared<platform::testing::FileSizeLimit>(original.size());
             return path;
         }},
        {"a trash that cannot take the file",
         [&](std::shared_ptr<void> &) {
             // A plain file where the trash's files folder belongs stops the backup, and a failed
             // backup must stop the change.
             m_folder.writeFile("data/Trash/files", "a file where the trash's folder of files belongs");
             return m_folder.writeFile("trash/a.txt", original);
         }},
        {"a read-only file",
         [&](std::shared_ptr<void> &) {
             const QString path = m_folder.writeFile("readonly/a.txt", original);
             // Without any write bit, ChangeRefusal refuses the file before anything is written.
             QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
             return path;
         }},
        {"a read-only folder",
         [&](std::shared_ptr<void> &keep) {
             // The file itself is writable by everyone, but its folder gives no one write access
             // and the editor runs unprivileged, so no temporary file can be created beside it.
             const QString path = m_folder.writeFile("locked/a.txt", original);
             QFile::setPermissions(path, everyone);
             platform::testing::allowOthers(m_folder.path());
             QFile::setPermissions(m_folder.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                                    | QFileDevice::ReadOther | QFileDevice::ExeOther);
             keep = std::make_shared<platform::testing::UnprivilegedScope>();
             return path;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fault stays in place until `keep` is reset. The results are read first because the
        // small file system's files disappear once it goes away.
        std::shared_ptr<void> keep;
        const QString path = c.fault(keep);
        if (path.isEmpty())
            continue; // only the superuser can mount the small file system
        const FileEditor::Outcome outcome = m_editor.changeFile(path, {larger}, FileStamp::of(path));
        const QByteArray left = TemporaryFolder::readFile(path);
        const QStringList files = entries(QFileInfo(path).path());
        keep.reset();
        EXPECT_FALSE(outcome.changed);
        EXPECT_NE(outcome.failure, "");
        EXPECT_EQ(left, original);
        EXPECT_EQ(files, QStringList{"a.txt"}) << "the temporary file is removed";
        // A failed change records nothing: no last edited file, no undo file and no recycled path.
        EXPECT_EQ(m_editor.LastEditPath, "");
        EXPECT_FALSE(QFileInfo::exists(m_editor.undoFilePath()));
        EXPECT_EQ(m_editor.RecycledPaths, (std::array<QString, 2>{}));
        // Undoes the trash and folder faults so that the next case starts with a working trash and
        // a writable folder. Both calls are harmless when that fault was not made.
        QFile::remove(m_folder.filePath("data/Trash/files"));
        QFile::setPermissions(m_folder.filePath("locked"), everyone | QFileDevice::ExeOwner);
    }
    EXPECT_EQ(trashed(), QStringList{});
    m_folder.makeFolder("folder");
    for (const char *missing : {"nowhere/a.txt", "folder"}) {
        SCOPED_TRACE(missing);
        // A missing file and a folder are refused even with an empty stamp, through ChangeRefusal.
        const FileEditor::Outcome outcome = m_editor.changeFile(m_folder.filePath(missing), {larger}, {});
        EXPECT_FALSE(outcome.changed);
        EXPECT_NE(outcome.failure, "");
    }
}

TEST_F(FileEditorTest, ChangedLinesKeepTheOtherBytesAcrossReadBlocks)
{
    // Lines across more than two blocks of reading, a CR LF cut by the first block's end,
    // mixed breaks and a last line without one.
    QByteArray text;
    // 69905 lines of 15 bytes fill exactly 1048575 bytes. The appended CR is then the last byte of
    // the first 1 MiB block and its LF the first byte of the second.
    while (text.size() < (1 << 20) - 1)
        text += "a line of text\n";
    text.truncate((1 << 20) - 1);
    text += "\r\n";
    // Bare CRs and CR LFs alternate up past 2 MiB + 100 bytes, so the lines span more than two
    // blocks.
    while (text.size() < (2 << 20) + 100)
        text += "x\ry\r\n";
    text += "last";
    // Each LF and each CR ends a line, a CR LF counted once, plus 1 for "last", which has no
    // break. For example, "x\ry\r\n" adds 1 LF + 2 CR − 1 CR LF = 2 lines.
    const int lines = int(text.count('\n') + text.count('\r') - text.count("\r\n")) + 1;
    const struct
    {
        const char *name;
        EditRange range;
        EditLines lines;
    } cases[] = {
        {"the line whose CR LF the first block cuts", {69905, 69907}, EditLines::change("changed")},
        {"above line 1", {0, 1}, EditLines::insertion("", 2)},
        {"the last line", {lines - 1, lines + 1}, EditLines::deletion()},
        {"after the last line", {lines, 0}, EditLines::copy({"one", "two"})},
    };
    // Each case runs on the bare text and again behind a UTF-8 byte-order mark, which changeLines
    // must copy unchanged.
    for (const QByteArray &start : {QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (start.isEmpty() ? "" : " behind a mark"));
            const QString path = m_folder.writeFile("texts/long.txt", start + text);
            EXPECT_TRUE(m_editor.changeLines(path, FileStamp::of(path), "UTF8", c.range, c.lines).changed);
            // The expected bytes come from splicing the text without the mark in memory, with the
            // mark put back in front, so the block reading must give the same result.
            EXPECT_EQ(TemporaryFolder::readFile(path), start + SpliceFileBytes(text, "UTF8", c.range, c.lines).joined())
                << "a byte-order mark stays";
        }
    }
    const QString path = m_folder.writeFile("texts/long.txt", text);
    const FileStamp stamp = FileStamp::of(path);
    // Appending "more" changes the size, so the stamp taken before no longer describes the file.
    m_folder.writeFile("texts/long.txt", text + "more");
    EXPECT_FALSE(m_editor.changeLines(path, stamp, "UTF8", {0, 2}, EditLines::deletion()).changed)
        << "changed since the edit was made";
}

// Another user on a team share swaps the compared file, between the comparison and the
// answer, for his link to a file of the user's own or renames another file over it, both
// with the same size and time. Every kind of change is refused, says what changed and
// leaves both files as they were.
// A file compared through a descriptor link of the system (/proc/self/fd/N, as /dev/stdin
// leads) is changed under its own name, and a date change too; the look along its path
// never opens it for writing, which would empty it.
TEST_F(FileEditorTest, AFileComparedThroughADescriptorLinkIsChangedUnderItsOwnName)
{
    const QString path = m_folder.writeFile("lq/log.txt", "line1\nprecious\n");
    // The open descriptor makes /proc/self/fd/N lead to the file. The editor must resolve that
    // link to the file's own name instead of writing at the link.
    const platform::Descriptor open(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(open.isOpen());
    const QString through = QStringLiteral("/proc/self/fd/%1").arg(open.get());
    const FileEditor::Outcome dated =
        m_editor.changeDate(through, FileStamp::of(through), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    EXPECT_TRUE(dated.changed) << dated.failure.toStdString();
    // The date change leaves the contents intact, so looking along the path never opened the file
    // for writing, which would have emptied it.
    EXPECT_EQ(TemporaryFolder::readFile(path), "line1\nprecious\n");
    const FileEditor::Outcome changed = m_editor.changeFile(through, {"changed\n"}, FileStamp::of(through));
    EXPECT_TRUE(changed.changed) << changed.failure.toStdString();
    EXPECT_EQ(TemporaryFolder::readFile(path), "changed\n");
}

TEST_F(FileEditorTest, AChangeActsOnlyOnTheFileThatWasCompared)
{
    enum class Swap { OthersLink, RenamedOver, FolderLinked, FolderLinkedBehindOwnLink, ComparedThroughOthersLink };
    using Change = std::function<FileEditor::Outcome(FileEditor &, const QString &, const FileStamp &)>;
    const std::pair<const char *, Change> changes[] = {
        {"line change", [](FileEditor &editor, const QString &path, const FileStamp &stamp) {
             return editor.changeFile(path, {"changed\n"}, stamp);
         }},
        {"lines in place", [](FileEditor &editor, const QString &path, const FileStamp &stamp) {
             return editor.changeLines(path, stamp, "UTF8", {0, 1}, EditLines::deletion());
         }},
        {"conversion", [](FileEditor &editor, const QString &path, const FileStamp &stamp) {
             return editor.replaceFile(path, "converted\n", stamp);
         }},
        {"date change", [](FileEditor &editor, const QString &path, const FileStamp &stamp) {
             return editor.changeDate(path, stamp, QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
         }},
        {"undo", [](FileEditor &editor, const QString &, const FileStamp &) { return editor.undoLastEdit(); }},
    };
    // For each swap, a trace suffix and the failure text the editor must give. The sticky-folder
    // case only needs to contain its text.
    const std::map<Swap, std::pair<const char *, QString>> swaps = {
        {Swap::OthersLink, {", a link", "シンボリックリンクに置き換えられています"}},
        {Swap::RenamedOver, {", renamed over", "別のファイルに置き換えられています"}},
        {Swap::FolderLinked,
         {", its folder replaced by a link to one that holds a second name of it",
          "フォルダーが別のフォルダーに置き換えられています"}},
        {Swap::FolderLinkedBehindOwnLink,
         {", compared through the user's own link, the folder of the file it leads to replaced",
          "フォルダーが別のフォルダーに置き換えられています"}},
        {Swap::ComparedThroughOthersLink,
         {", compared through another user's link in a sticky shared folder",
          "は他のユーザーも書き込めるフォルダーにあるシンボリックリンクで"}},
    };
    // Set when no second user exists to own a planted link. The skip is reported once, after the
    // other cases have run.
    bool withoutOtherUser = false;
    for (const auto &[swap, described] : swaps) {
        for (const auto &[name, change] : changes) {
            SCOPED_TRACE(std::string(name) + described.first);
            TemporaryFolder share;
            const QString path = share.writeFile("lq/a.txt", "compared\n");
            const QString own = m_folder.writeFile("home/.bashrc", "private!\n");
            if (swap == Swap::ComparedThroughOthersLink) {
                // No edit was made through the link, so there is none to undo.
                if (QByteArrayView(name) == "undo")
                    continue;
                // A sticky folder of this user, writable by others, where another user's link to
                // the user's own file is put. A change through that link must be refused and leave
                // the private file intact.
                ASSERT_TRUE(platform::testing::makeStickySharedFolder(share.filePath("tmp"), ::geteuid()));
                const QString linked = share.filePath("tmp/a.txt");
                // Planting another user's link fails when there is no such user, so the case is
                // skipped.
                if (!platform::testing::plantOthersLink(linked, own)) {
                    withoutOtherUser = true;
                    continue;
                }
                const QByteArray before = TemporaryFolder::readFile(own);
                const FileEditor::Outcome outcome = change(m_editor, linked, FileStamp::of(linked));
                EXPECT_FALSE(outcome.changed);
                EXPECT_TRUE(outcome.failure.contains(described.second)) << outcome.failure.toStdString();
                EXPECT_EQ(TemporaryFolder::readFile(own), before);
                continue;
            }
            const bool folderLinked = swap == Swap::FolderLinked || swap == Swap::FolderLinkedBehindOwnLink;
            // Only FolderLinkedBehindOwnLink compares through a link of the user's own in the
            // share, which leads to lq/a.txt.
            const QString through = swap == Swap::FolderLinkedBehindOwnLink ? share.filePath("mine.txt") : path;
            if (through != path) {
                ASSERT_TRUE(QFile::link(path, through));
            }
            if (QByteArrayView(name) == "undo") {
                // An undo needs a last edit, made here through the same name that is compared
                // later.
                ASSERT_TRUE(m_editor.changeFile(through, {"edited!!\n"}, FileStamp::of(through)).changed);
            }
            // The file has a second name in another folder from the start.
            const QString secondName = share.filePath("hl/a.txt");
            // A hard link in hl gives the file a second name with the same device and inode, so
            // after the folder swap the path reaches the very same file through another folder.
            ASSERT_TRUE(QDir().mkdir(share.filePath("hl")));
            ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(secondName).constData()), 0);
            // The stamp is taken after the hard link because adding a name changes the status
            // change time.
            const FileStamp compared = FileStamp::of(through);
            const QString moved = share.filePath("b.txt");
            if (folderLinked) {
                // lq is moved aside and replaced by a link to hl, so lq/a.txt now opens hl/a.txt,
                // the same inode by a path the editor did not open.
                ASSERT_TRUE(QFile::rename(share.filePath("lq"), share.filePath("lq.real")));
                ASSERT_TRUE(QFile::link("hl", share.filePath("lq")));
            } else if (swap == Swap::OthersLink) {
                ASSERT_TRUE(QFile::rename(path, share.filePath("a.old")));
                // Without a second user, a link of the user's own to the private file stands in
                // the file's place.
                if (!platform::testing::plantOthersLink(path, own)) {
                    ASSERT_TRUE(QFile::link(own, path));
                }
            } else {
                // The replacing file's "another!\n" has the same 9 bytes as "compared\n", so its
                // size matches the stamp.
                ASSERT_TRUE(QFile::rename(path, share.filePath("a.old")));
                share.writeFile("b.txt", "another!\n");
                ASSERT_TRUE(QFile::rename(moved, path));
            }
            // In the link case the time goes on the private file the link leads to. Both access
            // and modification times are set to the compared file's modification time, so size and
            // time match and only the identity differs.
            const QString withTime = swap == Swap::OthersLink ? own : path;
            const struct timespec times[2] = {
                {compared.identity.modifiedNs / 1000000000, compared.identity.modifiedNs % 1000000000},
                {compared.identity.modifiedNs / 1000000000, compared.identity.modifiedNs % 1000000000}};
            // A folder swap keeps the same inode, whose times already match.
            if (!folderLinked) {
                ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(withTime).constData(), times, 0), 0);
            }
            const QByteArray before = TemporaryFolder::readFile(withTime);
            // With the size and time equal, only the device, inode or way the file is reached can
            // tell the editor that something changed.
            ASSERT_EQ(FileStamp::of(path).size(), compared.size());

            const FileEditor::Outcome outcome = change(m_editor, through, compared);
            EXPECT_FALSE(outcome.changed);
            EXPECT_EQ(outcome.failure, described.second);
            EXPECT_EQ(TemporaryFolder::readFile(withTime), before);
            if (folderLinked) {
                // The second name still holds the compared inode, so nothing was renamed over it.
                EXPECT_EQ(FileStamp::of(secondName).identity.inode, compared.identity.inode) << "no name replaced";
            }
            // The time is unchanged as well, so the date change did not act on the swapped file.
            EXPECT_EQ(FileStamp::of(withTime).identity.modifiedNs, compared.identity.modifiedNs) << "its time too";
            // Only the link case leaves a link at the name; no change or undo replaced it with a
            // file.
            EXPECT_EQ(QFileInfo(path).isSymLink(), swap == Swap::OthersLink);
        }
    }
    if (withoutOtherUser)
        platform::testing::skipWithoutOtherUser();
}

} // namespace
} // namespace textcompare
