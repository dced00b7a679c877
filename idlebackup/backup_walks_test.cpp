#include "idlebackup/work_test_fixture.h"

#include "idlebackup/folder_walk.h"
#include "idlebackup/mount_table.h"
#include "common/saved_error.h"
#include "platform/atomic_file.h"
#include "platform/testing/deep_chain.h"
#include "platform/testing/planted_entries.h"
#include "platform/testing/unprivileged_scope.h"
#include "platform/testing/write_faults.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <utime.h>

namespace idlebackup {
namespace {

using testing::WorkFixture;

class WalkTest : public WorkFixture
{
public:
    // Every file and folder below `folder`, relative, folders ending in "/".
    static QStringList treeOf(const QString &folder)
    {
        QStringList items;
        QDirIterator walk(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                          QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QFileInfo info = walk.nextFileInfo();
            items.append(info.filePath().mid(folder.size() + 1) + (info.isDir() ? "/" : ""));
        }
        items.sort();
        return items;
    }
    static void setModified(const QString &path, time_t seconds)
    {
        const struct utimbuf times{seconds, seconds};
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    }
    static void setModified(const QString &path, const timespec &time)
    {
        const timespec times[2] = {time, time};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    void backUp(const QString &original, const QString &destination, const MountTable &mounts = MountTable::current())
    {
        m_history.record(original, mounts);
        m_work.BackUpEntry(original, destination, m_history, mounts);
    }
    // The names in `folder` (encoded) as the disk holds them.
    static QByteArrayList rawNames(const QByteArray &folder)
    {
        QByteArrayList names;
        const Descriptor opened = OpenFolder(folder);
        std::vector<FolderEntry> entries;
        EXPECT_EQ(ListFolderAt(opened.get(), ListingDepth::KindsOnly, entries), 0) << folder.toStdString();
        for (const FolderEntry &entry : entries)
            names.append(entry.name);
        return names;
    }
    // The contents of the file at the encoded path `path`.
    static QByteArray readRaw(const QByteArray &path)
    {
        QByteArray content(4096, '\0');
        const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        content.resize(descriptor < 0 ? 0 : qMax(ssize_t(0), ::read(descriptor, content.data(), size_t(content.size()))));
        ::close(descriptor);
        return content;
    }
    QStringList trash() const { return treeOf(m_xdg.trashFiles(m_folder.path())); }

    MountHistory m_history;
};

TEST_F(WalkTest, CopyWalkCopiesWhatIsNotExcluded)
{
    m_settings.NoneStr = "~,";
    m_settings.NoneExt = "tmp,";
    for (const char *file : {"a.txt", "noext", "sub/b.txt", "~tmp.doc", "~old/c.txt", "x.tmp", "y.TMP", "RECYCLER/r.txt",
                             "Recycler2/r.txt", ".Trash-0/t.txt", "lost+found/l.txt", "deep/RECYCLER/d.txt", ".Trashy/u.txt"})
        m_folder.writeFile(QString("src/") + file, file);
    m_folder.makeFolder("src/empty");
    const QString destination = m_folder.makeFolder("~bak");
    backUp(m_folder.filePath("src"), destination);
    EXPECT_EQ(treeOf(destination + "/src"), (QStringList{".Trashy/", ".Trashy/u.txt", "a.txt", "deep/", "deep/RECYCLER/",
                                                         "deep/RECYCLER/d.txt", "empty/", "noext", "sub/", "sub/b.txt",
                                                         "y.TMP"}));
    EXPECT_EQ(read(destination + "/src/sub/b.txt"), "sub/b.txt");
    EXPECT_EQ(errors(), "");

    // Nothing changed: the second pass copies and creates nothing.
    m_grid.setTextMatrix(1, BakListColumn::Info, "");
    backUp(m_folder.filePath("src"), destination);
    EXPECT_EQ(status(), "");

    // A file changed within the second of its copy, to another size, is copied.
    setModified(m_folder.writeFile("src/a.txt", "a changed"), 1600000000);
    setModified(destination + "/src/a.txt", 1600000000);
    backUp(m_folder.filePath("src"), destination);
    EXPECT_EQ(read(destination + "/src/a.txt"), "a changed");
}

// The backup goes into a team folder that hands its group and set-group bit down. Each
// folder that Zelquin makes there is no more open than its original (a private one stays
// private, so the files it guards stay out of others' reach), keeps a sticky bit (so that
// nobody renames another's file away and puts his own at its name) and has no set-group bit:
// the folders of a tree, the folder of the entry's own name that the user named as the
// backup folder, and the folders on the way to a part of an entry copied alone.
TEST_F(WalkTest, BackupFoldersAreNoMoreOpenThanTheirOriginals)
{
    const struct
    {
        const char *folder;
        mode_t mode;
    } originals[] = {{"private", 0700}, {"group", 0750}, {"open", 0755}, {"private/inner", 0711}, {"shared", 01777}};
    for (const auto &original : originals)
        m_folder.writeFile(QString("src/") + original.folder + "/f.txt", "f");
    for (const auto &original : originals)
        ASSERT_EQ(::chmod(QFile::encodeName(m_folder.filePath(QString("src/") + original.folder)).constData(),
                          original.mode),
                  0);
    const QString team = m_folder.makeFolder("team");
    ASSERT_EQ(::chmod(QFile::encodeName(team).constData(), 02777), 0);
    const struct
    {
        const char *way;
        std::function<void()> backUpNow;
        QList<std::pair<QString, mode_t>> made; // below the team folder, with its original's mode
    } cases[] = {
        {"a whole tree", [&] { backUp(m_folder.filePath("src"), team + "/tree"); },
         {{"tree/src/private", 0700}, {"tree/src/group", 0750}, {"tree/src/open", 0755},
          {"tree/src/shared", 01777}, {"tree/src/private/inner", 0711}}},
        {"into a folder of the entry's name", [&] { backUp(m_folder.filePath("src/private"), team + "/named/private"); },
         {{"named/private", 0700}, {"named/private/inner", 0711}}},
        {"a part alone",
         [&] {
             m_work.CopyFoldersAndFiles(m_folder.filePath("src"), team + "/part", m_folder.filePath("src/private/inner"));
         },
         {{"part/private", 0700}, {"part/private/inner", 0711}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.way);
        c.backUpNow();
        EXPECT_EQ(errors(), "");
        for (const auto &[made, mode] : c.made) {
            SCOPED_TRACE(made.toStdString());
            struct stat info;
            ASSERT_EQ(::stat(QFile::encodeName(team + "/" + made).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, mode);
        }
        EXPECT_EQ(read(team + "/" + c.made.back().first + "/f.txt"), "f");
    }
}

TEST_F(WalkTest, SingleFileGoesUnderItsWholeNameIntoAFolderMadeForIt)
{
    const QString original = m_folder.writeFile("src/README", "text");
    backUp(original, m_folder.filePath("bak/new"));
    EXPECT_EQ(treeOf(m_folder.filePath("bak")), (QStringList{"new/", "new/README"}));
    EXPECT_EQ(errors(), "");
}

TEST_F(WalkTest, DeleteWalkRunsOnlyWhenTheOriginalCanBeTrusted)
{
    struct Case
    {
        const char *name;
        std::function<void(WalkTest &)> shapeOriginal;
        bool deletes;
        bool unprivileged = false; // the superuser reads every folder
    };
    const Case cases[] = {
        {"present", [](WalkTest &test) { test.m_folder.writeFile("src/keep.txt", "k"); }, true},
        {"empty", [](WalkTest &) {}, false},
        {"missing", [](WalkTest &test) { QDir(test.m_folder.filePath("src")).removeRecursively(); }, false},
        {"unreadable", [](WalkTest &test) {
             test.m_folder.writeFile("src/keep.txt", "k");
             ::chmod(QFile::encodeName(test.m_folder.filePath("src")).constData(), 0);
         }, false, true},
    };
    m_settings.BakDel = 1;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ::chmod(QFile::encodeName(m_folder.filePath("src")).constData(), 0755);
        QDir(m_folder.filePath("src")).removeRecursively();
        QDir(m_folder.filePath("bak")).removeRecursively();
        m_folder.makeFolder("src");
        m_folder.writeFile("bak/src/keep.txt", "k");
        m_folder.writeFile("bak/src/extra.txt", "e");
        m_folder.writeFile("bak/src/old/inner.txt", "i");
        m_history.record(m_folder.filePath("src"), MountTable::current());
        test.shapeOriginal(*this);
        if (test.unprivileged) {
            platform::testing::allowOthers(m_folder.path());
            platform::testing::UnprivilegedScope unprivileged;
            m_work.BackUpEntry(m_folder.filePath("src"), m_folder.filePath("bak"), m_history, MountTable::current());
        } else {
            m_work.BackUpEntry(m_folder.filePath("src"), m_folder.filePath("bak"), m_history, MountTable::current());
        }
        const QStringList expected = test.deletes ? QStringList{"keep.txt"}
                                                  : QStringList{"extra.txt", "keep.txt", "old/", "old/inner.txt"};
        EXPECT_EQ(treeOf(m_folder.filePath("bak/src")), expected);
    }
    ::chmod(QFile::encodeName(m_folder.filePath("src")).constData(), 0755);
}

TEST_F(WalkTest, DeleteWalkKeepsWhatItCannotCompare)
{
    m_folder.writeFile("src/keep.txt", "k");
    m_folder.writeFile("src/locked/f.txt", "f");
    m_folder.writeFile("bak/locked/f.txt", "f");
    m_folder.writeFile("bak/locked/g.txt", "g");
    for (const char *path : {"", "src", "bak", "bak/locked"})
        platform::testing::allowOthers(m_folder.filePath(path));
    for (const char *path : {"bak/locked/f.txt", "bak/locked/g.txt"})
        platform::testing::allowOthers(m_folder.filePath(path));
    ::chmod(QFile::encodeName(m_folder.filePath("src/locked")).constData(), 0);
    {
        platform::testing::UnprivilegedScope unprivileged;
        m_work.DeleteFoldersAndFiles(m_folder.filePath("src"), m_folder.filePath("bak"), "");
    }
    EXPECT_EQ(treeOf(m_folder.filePath("bak")), (QStringList{"locked/", "locked/f.txt", "locked/g.txt"}));
    // The folder that could not be read is listed, by the copy walk too.
    EXPECT_EQ(errors(), m_folder.filePath("src/locked(DIR)"));
    m_grid.setTextMatrix(1, BakListColumn::Errors, "");
    {
        platform::testing::UnprivilegedScope unprivileged;
        m_work.CopyFoldersAndFiles(m_folder.filePath("src"), m_folder.filePath("bak"), "");
    }
    ::chmod(QFile::encodeName(m_folder.filePath("src/locked")).constData(), 0755);
    EXPECT_TRUE(errors().split(',').contains(m_folder.filePath("src/locked(DIR)"))) << errors().toStdString();
}

TEST_F(WalkTest, UnmountedOriginalNeverEmptiesTheBackup)
{
    platform::testing::SmallFileSystem disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "mounting a file system needs the superuser";
    const QString original = disk.path();
    QFile data(disk.filePath("data.txt"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("d");
    data.close();
    m_settings.BakDel = 1;
    const QString backup = m_folder.makeFolder("bak");
    backUp(original, backup);
    const QString copyRoot = backup + "/" + QFileInfo(original).fileName();
    ASSERT_EQ(treeOf(copyRoot), QStringList{"data.txt"});

    // The disk goes away; the folder it was mounted on holds a stray file of its own.
    ASSERT_EQ(::umount2(QFile::encodeName(original).constData(), MNT_DETACH), 0);
    QFile stray(original + "/stray.txt");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    m_work.BackUpEntry(original, backup, m_history, MountTable::current());
    EXPECT_EQ(treeOf(copyRoot), (QStringList{"data.txt", "stray.txt"}));
    EXPECT_FALSE(m_history.driveMounted(original, MountTable::current()));
}

TEST_F(WalkTest, SyncCopiesTheNewestBothWaysOnlyIntoATrustedOriginal)
{
    m_settings.SyncMode = 1;
    m_settings.BakDel = 1;
    m_settings.NewOverWr = 1;
    setModified(m_folder.writeFile("src/a.txt", "old a"), 1000000000);
    m_folder.writeFile("src/b.txt", "b");
    setModified(m_folder.writeFile("bak/src/a.txt", "new a"), 1100000000);
    m_folder.writeFile("bak/src/c.txt", "c");
    backUp(m_folder.filePath("src"), m_folder.filePath("bak"));
    EXPECT_EQ(treeOf(m_folder.filePath("src")), (QStringList{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(read(m_folder.filePath("src/a.txt")), "new a");
    EXPECT_EQ(treeOf(m_folder.filePath("bak/src")), (QStringList{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(m_settings.NewOverWr, 0);

    // An emptied original is not filled from the copy, nor the copy emptied.
    QDir(m_folder.filePath("src")).removeRecursively();
    m_folder.makeFolder("src");
    backUp(m_folder.filePath("src"), m_folder.filePath("bak"));
    EXPECT_EQ(treeOf(m_folder.filePath("src")), QStringList());
    EXPECT_EQ(treeOf(m_folder.filePath("bak/src")), (QStringList{"a.txt", "b.txt", "c.txt"}));
}

// A temporary name as earlier versions gave it, with its check right: it does not tell
// the machine that made it.
QString earlierVersionsName(qint64 process, int counter = 3)
{
    const QByteArray body = ".zelquin-" + QByteArray::number(process) + "-" + QByteArray::number(counter);
    return QString::fromLatin1(body + '-' + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().left(12) + ".tmp");
}

// A temporary name as the versions after those gave it, with its check made with the
// machine.
QString machineMarkedName(const platform::RunMark &run, quint64 counter)
{
    const QByteArray body = ".zelquin-" + run.numbers(counter);
    return QString::fromLatin1(body + '-' + run.check(body, 12) + ".tmp");
}

// A new name of a copy's temporary file beside "a.txt" as copies write it now.
QString copyTemporaryName(const platform::RunMark &run)
{
    return QString::fromUtf8(platform::temporaryFilePathFor("a.txt", run));
}

// In sync mode a file goes only over an older one, as far as both disks keep times (to
// the nanosecond here, two seconds on FAT, and on a network disk that shows a time in
// whole even seconds, which may be FAT behind it); where they cannot tell and the sizes
// differ, neither goes, and the pair is listed until the user settles it.
TEST_F(WalkTest, SyncNeverCopiesAnOlderFileOverANewerOne)
{
    enum Disk { Local, Fat, Network };
    struct Case
    {
        const char *name;
        Disk disk; // of the backup
        bool singleFile;
        timespec original;
        timespec edit; // of the backup's copy
        bool editGoesBack;
    };
    const Case cases[] = {
        {"edit 0.8 s newer", Local, false, {1600000000, 100000000}, {1600000000, 900000000}, true},
        {"edit 0.8 s newer, single file", Local, true, {1600000000, 100000000}, {1600000000, 900000000}, true},
        {"same time", Local, false, {1600000000, 100000000}, {1600000000, 100000000}, false},
        {"FAT, edit 1 s newer", Fat, false, {1600000000, 0}, {1600000001, 0}, false},
        {"FAT, edit 2 s newer", Fat, false, {1600000000, 0}, {1600000002, 0}, true},
        {"network, edit in an even second", Network, false, {1600000001, 300000000}, {1600000000, 0}, false},
    };
    platform::testing::FatFileSystem disk;
    // A share mounted on "net", as the mount table tells it.
    const QString share = m_folder.makeFolder("net");
    const MountTable withShare = MountTable::read(m_folder.writeFile(
        "mountinfo", platform::testing::TemporaryFolder::readFile("/proc/self/mountinfo") + "9999 1 0:999 / "
                         + QFile::encodeName(share) + " rw - cifs //server/share rw\n"));
    ASSERT_EQ(withShare.timeGrain(share), TimeGrain::Network);
    m_settings.SyncMode = 1;
    int index = 0;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        if (test.disk == Fat && !disk.isMounted())
            continue; // a FAT file system through FUSE needs the superuser, mkfs.vfat and fusefat
        // Each case in folders of its own.
        const QString folder = QString("c%1").arg(++index);
        const QString backup = test.disk == Fat ? disk.path() : test.disk == Network ? share : m_folder.filePath("bak");
        const MountTable mounts = test.disk == Network ? withShare : MountTable::current();
        const QString original = m_folder.writeFile(folder + "/f.txt", "v1");
        setModified(original, test.original);
        const QString entry = test.singleFile ? original : m_folder.filePath(folder);
        const QString copy = backup + "/" + (test.singleFile ? "" : folder + "/") + "f.txt";
        backUp(entry, backup, mounts);
        ASSERT_EQ(read(copy), "v1");
        QFile edited(copy);
        ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
        edited.write("v2, longer");
        edited.close();
        setModified(copy, test.edit);
        m_grid.setTextMatrix(1, BakListColumn::Errors, "");
        backUp(entry, backup, mounts);
        EXPECT_EQ(read(copy), "v2, longer");
        EXPECT_EQ(read(original), test.editGoesBack ? "v2, longer" : "v1");
        if (test.editGoesBack) {
            EXPECT_EQ(errors(), "");
            continue;
        }
        EXPECT_EQ(errors(), original + "<->" + copy + "(両方変更)");

        // The user settles it by saving the original again: it goes to the backup, and the
        // item goes.
        setModified(original, {test.edit.tv_sec + 10, 0});
        backUp(entry, backup, mounts);
        EXPECT_EQ(read(copy), read(original));
        EXPECT_EQ(errors(), "");
    }
}

TEST_F(WalkTest, TemporariesOfRunningWritersAreLeftAlone)
{
    QProcess finished;
    finished.start("/bin/true");
    ASSERT_TRUE(finished.waitForStarted());
    const qint64 gone = finished.processId();
    ASSERT_TRUE(finished.waitForFinished());
    m_folder.writeFile("src/a.txt", "a");
    const auto run = [](qint64 process, const QByteArray &machine = {}, const QByteArray &boot = {}) {
        platform::RunMark mark = platform::RunMark::ofThisProcess();
        mark.process = process;
        if (!machine.isEmpty())
            mark.machine = machine;
        if (!boot.isEmpty())
            mark.boot = boot;
        return mark;
    };
    // Another boot of this machine: its runs have all ended, whatever process has their
    // numbers now.
    const QByteArray earlierBoot(8, run(0).boot.startsWith('a') ? 'b' : 'a');
    const QString earlierBootsCopy = copyTemporaryName(run(::getppid(), {}, earlierBoot));
    const QStringList live{m_folder.writeFile("bak/src/" + copyTemporaryName(run(::getppid())), "live"),
                           m_folder.writeFile("bak/src/" + machineMarkedName(run(::getppid()), 0), "live"),
                           m_folder.writeFile("bak/src/" + earlierVersionsName(::getppid()), "live")};
    // Those of runs that ended, in the form copies write now and in the forms of earlier
    // versions, are leftovers, also in the original, where the way back of sync mode
    // wrote them: never backed up, nor brought back.
    const QStringList stale{m_folder.writeFile("bak/src/" + copyTemporaryName(run(gone)), "stale"),
                            m_folder.writeFile("src/" + earlierBootsCopy, "stale"),
                            m_folder.writeFile("bak/src/" + machineMarkedName(run(gone), 0), "stale"),
                            m_folder.writeFile("bak/src/" + machineMarkedName(run(::getppid(), {}, earlierBoot), 1),
                                               "stale"),
                            m_folder.writeFile("bak/src/" + earlierVersionsName(gone), "stale"),
                            m_folder.writeFile("src/" + earlierVersionsName(gone, 4), "stale")};
    // Files of the user's that look like temporary files are backed up like any other
    // and never removed, also by the way back of sync mode: so are those of another
    // machine (a backup folder that two machines write into).
    const QStringList userFiles{QString(".a.txt.~%1-0.tmp").arg(gone), QString(".zelquin-%1-0-0123456789ab.tmp").arg(gone),
                                machineMarkedName(run(gone, "another machine"), 2)};
    for (const QString &name : userFiles)
        m_folder.writeFile("src/" + name, "user");
    m_settings.SyncMode = 1;
    backUp(m_folder.filePath("src"), m_folder.filePath("bak"));
    for (const QString &path : live)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString &path : stale)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_folder.filePath("bak/src/" + earlierVersionsName(gone, 4))));
    EXPECT_FALSE(QFileInfo::exists(m_folder.filePath("bak/src/" + earlierBootsCopy)));
    for (const QString &name : userFiles) {
        EXPECT_EQ(read(m_folder.filePath("src/" + name)), "user") << name.toStdString();
        EXPECT_EQ(read(m_folder.filePath("bak/src/" + name)), "user") << name.toStdString();
    }
    EXPECT_EQ(errors(), "");
}


// The original goes away while the delete walk is under way, at the walk's first pump
// of events: renamed, or its disk unmounted lazily (as "umount -l" does).
TEST_F(WalkTest, DeleteWalkLooksUpOnlyBelowTheRootItChecked)
{
    struct Case
    {
        const char *name;
        bool unmount;
    };
    const Case cases[] = {{"renamed", false}, {"unmounted", true}};
    m_settings.BakDel = 1;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString original = m_folder.makeFolder(QString("src-") + test.name);
        platform::testing::SmallFileSystem disk(test.unmount ? original : QString());
        if (test.unmount && !disk.isMounted())
            GTEST_SKIP() << "mounting a file system needs the superuser";
        for (int file = 0; file < 100; ++file)
            m_folder.writeFile(QString("src-%1/f%2/file%3.txt").arg(test.name).arg(file % 10).arg(file), "x");
        const QString copyRoot = m_folder.filePath(QString("bak/src-") + test.name);
        backUp(original, m_folder.filePath("bak"));
        ASSERT_EQ(treeOf(copyRoot).size(), 110);

        bool struck = false;
        m_host.onPump = [&] {
            if (struck)
                return;
            struck = true;
            if (test.unmount)
                disk.unmount();
            else
                ASSERT_EQ(::rename(QFile::encodeName(original).constData(), QFile::encodeName(original + "-moved").constData()), 0);
        };
        m_work.DeleteFoldersAndFiles(original, copyRoot, "");
        m_host.onPump = nullptr;
        EXPECT_TRUE(struck);
        EXPECT_EQ(treeOf(copyRoot).size(), 110);
        EXPECT_EQ(trash(), QStringList());
    }
}

// A disk mounted inside the original, and one that the file-system table lists there,
// are not trusted while they are not mounted: nothing below them is deleted, and the
// entry says so.
TEST_F(WalkTest, NestedMountPointsAreNotTrustedWhileUnmounted)
{
    struct Case
    {
        const char *name;
        bool listedInFstab; // else mounted at the first pass and remembered
    };
    const Case cases[] = {{"listed", true}, {"remembered", false}};
    m_settings.BakDel = 1;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString original = m_folder.makeFolder(QString("src-") + test.name);
        const QString nested = m_folder.makeFolder(QString("src-") + test.name + "/nested");
        m_folder.writeFile(QString("src-") + test.name + "/keep.txt", "k");
        MountHistory history;
        const QString copied = m_folder.filePath(QString("bak/src-") + test.name + "/nested/data.txt");
        if (test.listedInFstab) {
            const QString fstab = m_folder.writeFile("fstab", "# disks\n/dev/sdb1 " + nested.toUtf8() + " vfat noauto 0 0\n");
            history.setListedMountPoints(ListedMountPoints(fstab));
            m_folder.writeFile(QString("bak/src-") + test.name + "/nested/data.txt", "d");
        } else {
            platform::testing::SmallFileSystem disk(nested);
            if (!disk.isMounted())
                GTEST_SKIP() << "mounting a file system needs the superuser";
            m_folder.writeFile(QString("src-") + test.name + "/nested/data.txt", "d");
            history.record(original, MountTable::current());
            m_work.BackUpEntry(original, m_folder.filePath("bak"), history, MountTable::current());
            ASSERT_TRUE(QFileInfo::exists(copied));
        }
        m_grid.setTextMatrix(1, BakListColumn::Errors, "");
        m_work.BackUpEntry(original, m_folder.filePath("bak"), history, MountTable::current());
        EXPECT_TRUE(QFileInfo::exists(copied));
        EXPECT_EQ(errors(), nested + "(ドライブ無)");
    }
}

// Names are the disk's bytes from the walk to the copy and the trash (Latin-1,
// Shift-JIS, stray bytes); the status line and the failure items show them escaped.
TEST_F(WalkTest, NamesAreBytesFromTheWalkToTheCopy)
{
    const QByteArray folder = "caf\xe9";
    const QByteArray file = "\x83\x65\x83\x58\x83\x67.txt";
    const QByteArray stray = "x\xff\x01.txt";
    const QByteArray source = QFile::encodeName(m_folder.makeFolder("src"));
    ASSERT_EQ(::mkdir(source + "/" + folder, 0755), 0);
    for (const QByteArray &path : {folder + "/" + file, stray}) {
        const int descriptor = ::open(source + "/" + path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::write(descriptor, path.constData(), size_t(path.size())), path.size());
        ::close(descriptor);
    }
    // A file of an old backup stands where the folder's copy goes.
    const QByteArray copyRoot = QFile::encodeName(m_folder.makeFolder("bak/src"));
    ::close(::open(copyRoot + "/" + folder, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    m_settings.BakDel = 1;
    backUp(m_folder.filePath("src"), m_folder.filePath("bak"));
    const QString shownFolder = m_folder.filePath("bak/src/caf\\xE9");
    EXPECT_EQ(errors(), shownFolder + "(MKDIR)");
    const QByteArray trashFiles = QFile::encodeName(m_xdg.trashFiles(m_folder.path()));
    EXPECT_EQ(rawNames(trashFiles), QByteArrayList{folder});
    EXPECT_TRUE(readRaw(trashFiles + "/../info/" + folder + ".trashinfo")
                    .contains("\nPath=" + (copyRoot + "/" + folder).toPercentEncoding("/") + "\n"));

    m_grid.setTextMatrix(1, BakListColumn::Errors, "");
    backUp(m_folder.filePath("src"), m_folder.filePath("bak"));
    backUp(m_folder.filePath("src"), m_folder.filePath("bak"));
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(rawNames(copyRoot), (QByteArrayList{folder, stray}));
    EXPECT_EQ(rawNames(copyRoot + "/" + folder), QByteArrayList{file});
    EXPECT_EQ(readRaw(copyRoot + "/" + folder + "/" + file), folder + "/" + file);
    EXPECT_EQ(rawNames(trashFiles), QByteArrayList{folder});
    EXPECT_TRUE(m_host.messages.contains(m_folder.filePath("src/x\\xFF\\x01.txt"))) << m_host.messages.join('\n').toStdString();
}

// A link inside the backup is never written through: a link in a copy's place is
// replaced by the copy, also one that leads to the original itself, which holds no
// backup of it. A link to a folder in the original is listed as passed over.
TEST_F(WalkTest, LinksAreNeverFollowedOutOfATree)
{
    m_folder.writeFile("src/sub/a.txt", "a");
    m_folder.writeFile("elsewhere/x.txt", "x");
    const QString outside = m_folder.makeFolder("outside");
    m_folder.makeFolder("bak/src");
    ASSERT_TRUE(QFile::link(outside, m_folder.filePath("bak/src/sub")));
    ASSERT_TRUE(QFile::link(m_folder.filePath("elsewhere"), m_folder.filePath("src/linked")));
    ASSERT_TRUE(QFile::link(m_folder.writeFile("src/self.txt", "self"), m_folder.filePath("bak/src/self.txt")));
    backUp(m_folder.filePath("src"), m_folder.filePath("bak"));
    EXPECT_EQ(treeOf(outside), QStringList());
    EXPECT_FALSE(QFileInfo(m_folder.filePath("bak/src/self.txt")).isSymLink());
    EXPECT_EQ(read(m_folder.filePath("bak/src/self.txt")), "self");
    EXPECT_EQ(errors(), m_folder.filePath("bak/src/sub(MKDIR)") + "," + m_folder.filePath("src/linked(LINK)"));

    // The folder made for the entry is a level of the walk too, with 削除 on; the
    // destination that the user chose may be a link.
    m_settings.BakDel = 1;
    m_grid.setTextMatrix(1, BakListColumn::Errors, "");
    m_folder.writeFile("other/victim.txt", "v");
    ASSERT_TRUE(QFile::link(m_folder.filePath("other"), m_folder.makeFolder("bak2") + "/src"));
    backUp(m_folder.filePath("src"), m_folder.filePath("bak2"));
    EXPECT_EQ(treeOf(m_folder.filePath("other")), QStringList{"victim.txt"});
    EXPECT_EQ(trash(), QStringList());
    EXPECT_EQ(errors(), m_folder.filePath("bak2/src(MKDIR)") + "," + m_folder.filePath("src/linked(LINK)"));
    ASSERT_TRUE(QFile::link(m_folder.makeFolder("real"), m_folder.filePath("chosen")));
    backUp(m_folder.filePath("src"), m_folder.filePath("chosen"));
    EXPECT_EQ(treeOf(m_folder.filePath("real")), (QStringList{"src/", "src/self.txt", "src/sub/", "src/sub/a.txt"}));

    // An original named "." or ".." gives no level that leads back up out of the
    // destination: nothing is written or trashed beside the folder for the entry.
    m_folder.writeFile("bak3/other entry/kept.txt", "k");
    m_folder.makeFolder("bak3/inner");
    for (const char *original : {"src/sub/..", "src/."}) {
        SCOPED_TRACE(original);
        m_grid.setTextMatrix(1, BakListColumn::Errors, "");
        backUp(m_folder.filePath(original), m_folder.filePath("bak3/inner"));
        EXPECT_EQ(treeOf(m_folder.filePath("bak3")), (QStringList{"inner/", "other entry/", "other entry/kept.txt"}));
        EXPECT_EQ(trash(), QStringList());
        EXPECT_TRUE(errors().startsWith(m_folder.filePath("bak3/inner/") + QString(original).section('/', -1)
                                        + "(MKDIR)"))
            << errors().toStdString();
    }
}

// Sync mode reads no link in the backup and replaces none in the original: a link planted
// in the backup is listed and left alone, also as the copy of a single-file entry (in
// backup mode as well), and a link in the original is backed up as the file it leads to
// and stays a link, also when the backup's copy of it is newer.
TEST_F(WalkTest, SyncLeavesLinksAlone)
{
    m_settings.SyncMode = 1;
    const QString outside = m_folder.writeFile("outside/secret.txt", "secret");
    setModified(outside, 1700000000);
    const QString one = m_folder.writeFile("src/one.txt", "one");
    setModified(one, 1600000000);
    const QString led = m_folder.writeFile("elsewhere/led.txt", "led");
    setModified(led, 1600000000);
    ASSERT_TRUE(QFile::link(led, m_folder.filePath("src/linked.txt")));
    m_folder.makeFolder("bak/src");
    ASSERT_TRUE(QFile::link(outside, m_folder.filePath("bak/src/planted.txt")));
    backUp(m_folder.filePath("src"), m_folder.filePath("bak"));
    EXPECT_EQ(treeOf(m_folder.filePath("src")), (QStringList{"linked.txt", "one.txt"}));
    EXPECT_EQ(QFileInfo(m_folder.filePath("src/linked.txt")).symLinkTarget(), led);
    EXPECT_EQ(read(m_folder.filePath("bak/src/linked.txt")), "led");
    EXPECT_EQ(QFileInfo(m_folder.filePath("bak/src/planted.txt")).symLinkTarget(), outside);
    EXPECT_EQ(errors(), m_folder.filePath("bak/src/planted.txt(LINK)"));

    m_grid.setTextMatrix(1, BakListColumn::Errors, "");
    setModified(m_folder.writeFile("bak/src/linked.txt", "edited"), 1650000000);
    backUp(m_folder.filePath("src"), m_folder.filePath("bak"));
    EXPECT_EQ(QFileInfo(m_folder.filePath("src/linked.txt")).symLinkTarget(), led);
    EXPECT_EQ(read(led), "led");
    EXPECT_EQ(errors(),
              m_folder.filePath("src/linked.txt(LINK)") + "," + m_folder.filePath("bak/src/planted.txt(LINK)"));

    // Backup mode, too, judges no link planted as the copy of a single-file entry.
    m_folder.makeFolder("single");
    ASSERT_TRUE(QFile::link(outside, m_folder.filePath("single/one.txt")));
    for (const int mode : {1, 0}) {
        SCOPED_TRACE(mode == 1 ? "sync mode" : "backup mode");
        m_settings.SyncMode = mode;
        m_grid.setTextMatrix(1, BakListColumn::Errors, "");
        backUp(one, m_folder.filePath("single"));
        EXPECT_EQ(read(one), "one");
        EXPECT_EQ(QFileInfo(m_folder.filePath("single/one.txt")).symLinkTarget(), outside);
        EXPECT_EQ(errors(), m_folder.filePath("single/one.txt(LINK)"));
    }
}

// Another file or a link is put in the place of the file that the walk listed, once the
// status line shows its copy starting: nothing is read from what came in its place,
// nothing is copied, and the file is listed; a link in the backup as path(LINK).
TEST_F(WalkTest, AFileSwappedInAfterTheWalkIsNeverCopied)
{
    const struct
    {
        const char *name;
        bool sync;
        bool fromBackup; // the copy goes from the backup to the original
        bool link;       // else another file
    } cases[] = {
        {"sync, a link in the backup", true, true, true},
        {"sync, another file in the backup", true, true, false},
        {"sync, another file in the original", true, false, false},
        {"backup, another file in the original", false, false, false},
    };
    const QString secret = m_folder.writeFile("outside/secret.txt", "secret");
    int index = 0;
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        m_settings.SyncMode = test.sync ? 1 : 0;
        m_grid.setTextMatrix(1, BakListColumn::Errors, "");
        const QString folder = QString("case%1").arg(++index);
        const QString original = m_folder.filePath(folder + "/src/f.txt");
        const QString copy = m_folder.filePath(folder + "/bak/src/f.txt");
        const QString source = test.fromBackup ? copy : original;
        const QString target = test.fromBackup ? original : copy;
        setModified(m_folder.writeFile(target.mid(m_folder.path().size() + 1), "old"), 1600000000);
        setModified(m_folder.writeFile(source.mid(m_folder.path().size() + 1), "listed"), 1700000000);
        const QString swapped = m_folder.filePath(folder + "/swapped");
        if (test.link)
            ASSERT_TRUE(QFile::link(secret, swapped));
        else
            m_folder.writeFile(folder + "/swapped", "swapped");
        bool struck = false;
        m_host.onPump = [&] {
            if (!struck && m_host.messages.value(m_host.messages.size() - 1) == "コピー " + source) {
                struck = true;
                ASSERT_EQ(::rename(QFile::encodeName(swapped).constData(), QFile::encodeName(source).constData()), 0);
            }
        };
        backUp(m_folder.filePath(folder + "/src"), m_folder.filePath(folder + "/bak"));
        m_host.onPump = nullptr;
        ASSERT_TRUE(struck);
        EXPECT_EQ(read(target), "old");
        EXPECT_EQ(errors(), test.link ? source + "(LINK)" : source + "->" + target + "(COPY)");
        EXPECT_EQ(m_work.failureReasons(1),
                  test.link ? QString() : errors() + "\n　調べた後にファイルが変更または置き換えられました。次回やり直します。");
        EXPECT_EQ(temporaries(QFileInfo(target).path()), QStringList());
    }
}

// Paths longer than the system takes in one call are backed up, and a failure on such a
// path keeps its kind in the entry's list.
TEST_F(WalkTest, PathsLongerThanTheSystemTakesAreBackedUp)
{
    m_folder.makeFolder("src");
    platform::testing::DeepChain original(m_folder.filePath("src"), 20, 250);
    original.writeFile("deep.txt", "deep", 1600000000);
    ASSERT_GT(original.relative().size(), 4096);
    backUp(m_folder.filePath("src"), m_folder.filePath("bak"));
    EXPECT_EQ(errors(), "");
    const Descriptor copyRoot = OpenFolder(QFile::encodeName(m_folder.filePath("bak/src")));
    Descriptor folder(::dup(copyRoot.get()));
    for (const QString &name : original.relative().split('/', Qt::SkipEmptyParts))
        folder = OpenFolderAt(folder.get(), name.toUtf8());
    std::vector<FolderEntry> entries;
    ASSERT_EQ(ListFolderAt(folder.get(), ListingDepth::Examined, entries), 0);
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].name, "deep.txt");
    EXPECT_EQ(entries[0].modified.tv_sec, 1600000000);

    // A file of the backup stands where a new deep folder's copy goes.
    ASSERT_EQ(::mkdirat(original.deepest(), "new", 0755), 0);
    ::close(::openat(original.deepest(), "new/n.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ::close(::openat(folder.get(), "new", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    backUp(m_folder.filePath("src"), m_folder.filePath("bak"));
    EXPECT_TRUE(errors().endsWith("/new(MKDIR)")) << errors().toStdString();
    EXPECT_LE(errors().size(), 256);
    ::unlinkat(original.deepest(), "new/n.txt", 0);
    ::unlinkat(original.deepest(), "new", AT_REMOVEDIR);
}

// Copies are placed in batches, once on the disk, and the pass leaves no descriptor open
// in the backup, which would keep its disk from being unmounted. A copy that fails for
// another reason than space leaves the others waiting for one sync together. On a disk that is nearly
// full, where the old backups leave room for one new copy at a time, every copy is still
// made, none half, and a run stopped while copies wait for the disk places none of them.
TEST_F(WalkTest, CopiesWaitingForTheDiskKeepEveryPromise)
{
    for (const char *name : {"a1", "a2", "a3", "b", "c"})
        m_folder.writeFile(QString("gone/") + name, "x");
    const QString goneRoot = m_folder.filePath("bak/gone");
    qsizetype waitingWhenCIsCopied = -1;
    m_host.onPump = [&] {
        // The file "b" vanishes once it is listed and the copies before it are written.
        if (temporaries(goneRoot).size() == 3)
            QFile::remove(m_folder.filePath("gone/b"));
        if (waitingWhenCIsCopied < 0 && m_host.messages.value(m_host.messages.size() - 1).endsWith("/gone/c"))
            waitingWhenCIsCopied = temporaries(goneRoot).size();
    };
    backUp(m_folder.filePath("gone"), m_folder.filePath("bak"));
    m_host.onPump = nullptr;
    EXPECT_EQ(waitingWhenCIsCopied, 3);
    EXPECT_EQ(treeOf(goneRoot), (QStringList{"a1", "a2", "a3", "c"}));
    EXPECT_EQ(errors(), m_folder.filePath("gone/b") + "->" + goneRoot + "/b(COPY)");
    const QFileInfoList descriptors = QDir("/proc/self/fd").entryInfoList(QDir::AllEntries | QDir::System);
    for (const QFileInfo &descriptor : descriptors)
        EXPECT_FALSE((descriptor.symLinkTarget() + "/").startsWith(m_folder.filePath("bak/")))
            << descriptor.symLinkTarget().toStdString();
    m_grid.setTextMatrix(1, BakListColumn::Errors, "");

    platform::testing::SmallFileSystem disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "mounting a small file system needs the superuser";
    constexpr int Files = 5;
    constexpr qsizetype Bytes = 150 * 1024;
    const QString copyRoot = disk.filePath("src");
    ASSERT_TRUE(QDir().mkpath(copyRoot));
    for (int file = 0; file < Files; ++file) {
        const QString name = QString("/f%1.bin").arg(file);
        setModified(m_folder.writeFile("src" + name, QByteArray(Bytes, 'n')), 1600000000);
        QFile old(copyRoot + name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write(QByteArray(Bytes, 'o')), Bytes);
        old.close();
        setModified(copyRoot + name, 1500000000);
    }
    // Each file's letter when it is whole, else "?".
    const auto contents = [&] {
        QByteArray letters;
        for (int file = 0; file < Files; ++file) {
            const QByteArray content = read(copyRoot + QString("/f%1.bin").arg(file));
            const bool whole = !content.isEmpty() && content == QByteArray(Bytes, content[0]);
            letters += whole ? content.left(1) : QByteArray("?");
        }
        return letters;
    };

    // A stop while a copy waits and the next is written.
    const QString otherRoot = m_folder.filePath("bak/src");
    m_host.onPump = [&] {
        if (temporaries(otherRoot).size() >= 2)
            m_flags.RunFlag = 0;
    };
    backUp(m_folder.filePath("src"), m_folder.filePath("bak"));
    m_host.onPump = nullptr;
    EXPECT_EQ(m_flags.RunFlag, 0);
    EXPECT_EQ(treeOf(otherRoot), QStringList());

    m_flags.RunFlag = 1;
    m_grid.setTextMatrix(1, BakListColumn::Errors, "");
    backUp(m_folder.filePath("src"), disk.path());
    EXPECT_EQ(contents(), "nnnnn");
    EXPECT_EQ(temporaries(copyRoot), QStringList());
    EXPECT_EQ(errors(), "");
}

// A copy waiting to be put in place leaves alone a target that the user changed or made
// meanwhile, a copy in backup mode as an original on the way back in sync mode: what the
// user saved stays, the pair is listed as a failed copy that says why, and no temporary
// file stays; the next pass decides again.
TEST_F(WalkTest, ATargetChangedWhileItsCopyWaitsIsLeftAlone)
{
    const struct
    {
        const char *name;
        bool sync;
        const char *oldTarget; // null: none at the start
        bool asNewFile;
        const char *saved;
    } cases[] = {
        {"a backup saved in place", false, "old", false, "old saved"},
        {"a backup made meanwhile", false, nullptr, true, " saved"},
        {"an original saved on the way back", true, "old", true, " saved"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.SyncMode = c.sync ? 1 : 0;
        m_grid.setTextMatrix(1, BakListColumn::Errors, "");
        const QString original = m_folder.makeFolder(QString("src-%1").arg(c.name));
        const QString backup = m_folder.makeFolder(QString("bak-%1").arg(c.name));
        const QString copyRoot = backup + "/" + QFileInfo(original).fileName();
        // The file the waiting copy replaces, and the one it copies.
        const QString target = (c.sync ? original : copyRoot) + "/a.txt";
        const QString source = (c.sync ? copyRoot : original) + "/a.txt";
        for (const QString &folder : {original, copyRoot})
            setModified(m_folder.writeFile(folder.mid(m_folder.path().size() + 1) + "/b.txt", "b"), 1600000000);
        setModified(m_folder.writeFile(source.mid(m_folder.path().size() + 1), "copied"), 1600000000);
        if (c.oldTarget)
            setModified(m_folder.writeFile(target.mid(m_folder.path().size() + 1), c.oldTarget), 1500000000);
        bool changed = false;
        m_host.onPump = [&] {
            if (!changed && temporaries(QFileInfo(target).path()).size() == 1) {
                changed = true;
                platform::testing::TemporaryFolder::saveFile(target, " saved", c.asNewFile);
            }
        };
        backUp(original, backup);
        m_host.onPump = nullptr;
        ASSERT_TRUE(changed) << "the copy waited to be placed";
        EXPECT_EQ(read(target), c.saved);
        EXPECT_EQ(errors(), source + "->" + target + "(COPY)");
        EXPECT_EQ(m_work.failureReasons(1), errors() + "\n　待つ間にコピー先が保存されました。上書きせず、次回判定し直します。");
        EXPECT_EQ(common::SavedErr().Description, "コピー中にコピー先が変更されました。 " + target);
        EXPECT_EQ(temporaries(QFileInfo(target).path()), QStringList());
    }
}

// A backup on FAT keeps times to two seconds (rounded down), and through FUSE it takes
// no permission bits: the data still goes there, a second pass copies nothing again, and
// a later pass replaces a copy whose original is newer.
TEST_F(WalkTest, FatBackupDisksTakeTheDataAndKeepTheTwoSecondWindow)
{
    platform::testing::FatFileSystem disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "a FAT file system through FUSE needs the superuser, mkfs.vfat and fusefat";
    for (int file = 0; file < 3; ++file)
        setModified(m_folder.writeFile(QString("src/f%1.txt").arg(file), "odd"), 1600000001 + 2 * file);
    backUp(m_folder.filePath("src"), disk.path());
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(treeOf(disk.path() + "/src"), (QStringList{"f0.txt", "f1.txt", "f2.txt"}));
    EXPECT_EQ(read(disk.path() + "/src/f2.txt"), "odd");
    EXPECT_EQ(QFileInfo(disk.path() + "/src/f2.txt").lastModified().toSecsSinceEpoch(), 1600000004);
    m_grid.setTextMatrix(1, BakListColumn::Info, "");
    backUp(m_folder.filePath("src"), disk.path());
    EXPECT_EQ(status(), "");

    // A newer original replaces its copy there: the copy reads the same until it is placed.
    setModified(m_folder.writeFile("src/f0.txt", "newer"), 1700000000);
    backUp(m_folder.filePath("src"), disk.path());
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(read(disk.path() + "/src/f0.txt"), "newer");
}

// A backup disk that folds letter case (FAT) holds one item of names that differ in letter
// case only: the original's second such name is listed, not merged into the first one's
// copy. And a backup name there that folds onto an original's name is that original's
// backup: an original renamed in letter case only is neither brought back under its old
// name by sync mode nor has its backup trashed by 削除.
TEST_F(WalkTest, FatBackupsPairNamesAsTheDiskFoldsThem)
{
    platform::testing::FatFileSystem disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "a FAT file system through FUSE needs the superuser, mkfs.vfat and fusefat";
    m_folder.writeFile("twins/A.txt", "upper");
    m_folder.writeFile("twins/a.txt", "lower");
    for (int pass = 0; pass < 2; ++pass) {
        backUp(m_folder.filePath("twins"), disk.path());
        EXPECT_EQ(treeOf(disk.path() + "/twins"), QStringList{"A.txt"});
        EXPECT_EQ(read(disk.path() + "/twins/A.txt"), "upper");
        EXPECT_EQ(errors(), m_folder.filePath("twins/a.txt") + "->" + disk.path() + "/twins/a.txt(COPY)");
        EXPECT_EQ(m_work.failureReasons(1),
                  errors() + "\n　名前が別のファイルのバックアップ A.txt と重なります。コピー先は大文字と小文字を区別しません。");
    }

    m_settings.BakDel = 1;
    for (const int mode : {1, 0}) {
        SCOPED_TRACE(mode == 1 ? "sync mode" : "backup mode");
        m_settings.SyncMode = mode;
        m_grid.setTextMatrix(1, BakListColumn::Errors, "");
        const QString folder = QString("renamed%1").arg(mode);
        m_folder.writeFile(folder + "/Report.txt", "report");
        m_folder.writeFile(folder + "/Docs/notes.txt", "notes");
        backUp(m_folder.filePath(folder), disk.path());
        for (const char *name : {"Report.txt", "Docs"})
            ASSERT_TRUE(QFile::rename(m_folder.filePath(folder + "/" + name),
                                      m_folder.filePath(folder + "/" + QString(name).toLower())));
        backUp(m_folder.filePath(folder), disk.path());
        EXPECT_EQ(treeOf(m_folder.filePath(folder)), (QStringList{"docs/", "docs/notes.txt", "report.txt"}));
        EXPECT_EQ(treeOf(disk.path() + "/" + folder), (QStringList{"Docs/", "Docs/notes.txt", "Report.txt"}));
        EXPECT_EQ(trash(), QStringList());
        EXPECT_EQ(errors(), "");
    }

    // An original on such a disk renamed in letter case only stays paired in sync mode
    // with the backup of its present name, whose edit goes back to it; the backup under
    // the old name is listed.
    m_settings.SyncMode = 1;
    m_grid.setTextMatrix(1, BakListColumn::Errors, "");
    const QString renamed = disk.path() + "/moved/report.txt";
    ASSERT_TRUE(QDir().mkpath(disk.path() + "/moved"));
    platform::testing::TemporaryFolder::saveFile(renamed, "present", true);
    setModified(renamed, 1600000100);
    setModified(m_folder.writeFile("fatsrc/moved/Report.txt", "old name"), 1600000000);
    setModified(m_folder.writeFile("fatsrc/moved/report.txt", "edited"), 1600000200);
    backUp(disk.path() + "/moved", m_folder.filePath("fatsrc"));
    EXPECT_EQ(read(renamed), "edited");
    EXPECT_EQ(errors(), m_folder.filePath("fatsrc/moved/Report.txt") + "->" + disk.path() + "/moved/Report.txt(COPY)");
}

// A file that is written to between the walk and its copy, and while it is read, is not
// placed over its backup as a whole copy, yet it gets one: where it has none yet, and
// after its copy was dropped so on three passes in a row, what was read is placed and
// recorded as incomplete, so that the next pass copies it again; the file is listed,
// saying why.
TEST_F(WalkTest, AFileAlwaysBeingWrittenStillGetsABackup)
{
    // Every pause of the copy lets events run.
    m_clock.m_step = 1000;
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode == 1 ? "sync mode" : "backup mode");
        m_settings.SyncMode = mode;
        m_grid.setTextMatrix(1, BakListColumn::Errors, "");
        const QString folder = m_folder.makeFolder(QString("mode%1").arg(mode));
        const QString log = m_folder.writeFile(QString("mode%1/src/log.txt").arg(mode), "line 0\n");
        setModified(log, 1600000000);
        const QString copy = folder + "/bak/src/log.txt";
        const QString item = log + "->" + copy + "(COPY)";
        // The writer adds a line, ten seconds on, whenever the copy of the log starts or
        // is being written.
        int lines = 0;
        m_host.onPump = [&] {
            if (m_host.messages.value(m_host.messages.size() - 1) != "コピー " + log
                && temporaries(QFileInfo(copy).path()).isEmpty())
                return;
            platform::testing::TemporaryFolder::saveFile(log, QString("line %1\n").arg(++lines).toUtf8(), false);
            setModified(log, 1600000000 + 10 * lines);
        };
        const auto pass = [&](const QString &reason) {
            const int linesBefore = lines;
            backUp(folder + "/src", folder + "/bak");
            EXPECT_GT(lines, linesBefore) << "the log was written while its copy was";
            EXPECT_EQ(errors(), item);
            EXPECT_EQ(m_work.failureReasons(1), item + "\n　コピー中もファイルが書き込まれていました。" + reason);
        };
        // The copy placed holds lines the log had, with the time the log had at the open.
        const auto placedAsOpened = [&] {
            EXPECT_TRUE(read(log).startsWith(read(copy)));
            EXPECT_LT(QFileInfo(copy).lastModified(), QFileInfo(log).lastModified());
        };
        const QString kept = "読み込んだ内容を置きましたが、バックアップは不完全です。次回もコピーします。";
        pass(kept);
        placedAsOpened();
        const QByteArray first = read(copy);
        for (int dropped = 0; dropped < 3; ++dropped) {
            pass("バックアップは不完全なままです。次回やり直します。");
            EXPECT_EQ(read(copy), first);
        }
        pass(kept);
        placedAsOpened();
        EXPECT_GT(read(copy).size(), first.size());

        // Once the writer rests, the next pass copies the file whole.
        const auto writer = m_host.onPump;
        m_host.onPump = nullptr;
        backUp(folder + "/src", folder + "/bak");
        EXPECT_EQ(read(copy), read(log));
        EXPECT_EQ(errors(), "");
        EXPECT_EQ(m_work.failureReasons(1), "");

        // The writer comes back for a pass; then the log is deleted: the column and the
        // tooltip show only what each later pass found.
        platform::testing::TemporaryFolder::saveFile(log, "line again\n", false);
        setModified(log, 1600000000 + 10 * lines + 5);
        m_host.onPump = writer;
        pass("次回やり直します。");
        m_host.onPump = nullptr;
        ASSERT_TRUE(QFile::remove(log));
        for (int later = 0; later < 2; ++later) {
            backUp(folder + "/src", folder + "/bak");
            EXPECT_EQ(errors(), "");
            EXPECT_EQ(m_work.failureReasons(1), "");
        }
    }
}

// On a disk that folds letter case, a backup under a name that differs from an
// original's in case only was made from another file, unless the two agree in size and
// time (a rename in case only): sync mode copies neither over the other and lists the
// pair, saying which backup holds the name, until the user settles it; so for the backup
// of a single-file entry.
TEST_F(WalkTest, FatSyncNeverCopiesAnotherFilesBackupOverAnOriginal)
{
    platform::testing::FatFileSystem disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "a FAT file system through FUSE needs the superuser, mkfs.vfat and fusefat";
    m_settings.SyncMode = 1;
    const QString upper = m_folder.writeFile("twins/A.txt", "UPPER file A v1");
    setModified(upper, 1600000000);
    const QString lower = m_folder.writeFile("twins/a.txt", "lower file a, only copy v1");
    setModified(lower, 1600003600);
    const QString held = disk.path() + "/twins/A.txt";
    backUp(m_folder.filePath("twins"), disk.path());
    setModified(m_folder.writeFile("twins/A.txt", "UPPER file A v2 edited"), 1600007200);
    backUp(m_folder.filePath("twins"), disk.path());
    ASSERT_EQ(read(held), "UPPER file A v2 edited");

    ASSERT_TRUE(QFile::remove(upper));
    m_grid.setTextMatrix(1, BakListColumn::Errors, "");
    backUp(m_folder.filePath("twins"), disk.path());
    EXPECT_EQ(treeOf(m_folder.filePath("twins")), QStringList{"a.txt"});
    EXPECT_EQ(read(lower), "lower file a, only copy v1");
    EXPECT_EQ(treeOf(disk.path() + "/twins"), QStringList{"A.txt"});
    EXPECT_EQ(read(held), "UPPER file A v2 edited");
    const QString pair = lower + "<->" + disk.path() + "/twins/a.txt(両方変更)";
    EXPECT_EQ(errors(), pair);
    EXPECT_EQ(m_work.failureReasons(1),
              pair + "\n　名前が別のファイルのバックアップ A.txt と重なります。コピー先は大文字と小文字を区別しません。");

    // The user settles it by removing the other file's backup: the file goes there under
    // its own name, and the pair's item goes.
    ASSERT_TRUE(QFile::remove(held));
    backUp(m_folder.filePath("twins"), disk.path());
    EXPECT_EQ(treeOf(disk.path() + "/twins"), QStringList{"a.txt"});
    EXPECT_EQ(read(disk.path() + "/twins/a.txt"), "lower file a, only copy v1");
    EXPECT_EQ(errors(), "");

    // A single-file entry is no different, and backup mode lists it as the file it keeps
    // without a backup.
    ASSERT_TRUE(QDir().mkpath(disk.path() + "/single"));
    const QString otherBackup = disk.path() + "/single/A.txt";
    platform::testing::TemporaryFolder::saveFile(otherBackup, "UPPER file A v2 edited", true);
    setModified(otherBackup, 1600007200);
    for (const int mode : {1, 0}) {
        SCOPED_TRACE(mode == 1 ? "sync mode" : "backup mode");
        m_settings.SyncMode = mode;
        m_grid.setTextMatrix(1, BakListColumn::Errors, "");
        backUp(lower, disk.path() + "/single");
        EXPECT_EQ(read(lower), "lower file a, only copy v1");
        EXPECT_EQ(read(otherBackup), "UPPER file A v2 edited");
        const QString item = lower + (mode == 1 ? "<->" : "->") + disk.path() + "/single/a.txt"
                             + (mode == 1 ? "(両方変更)" : "(COPY)");
        EXPECT_EQ(m_work.failureReasons(1),
                  item + "\n　名前が別のファイルのバックアップ A.txt と重なります。コピー先は大文字と小文字を区別しません。");
    }
}

// In backup mode such a backup of another file neither is replaced by the original whose
// name it holds nor passes for its copy: without 削除 the original is listed, saying which
// backup holds its name; with 削除 that backup, whose own original is gone, goes to the
// trash (also where the original is excluded) and the original is backed up under its
// own name.
TEST_F(WalkTest, FatBackupModeLeavesNoOriginalSilentlyWithoutABackup)
{
    platform::testing::FatFileSystem disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "a FAT file system through FUSE needs the superuser, mkfs.vfat and fusefat";
    const QString upper = m_folder.writeFile("twins/A.txt", "UPPER file A");
    setModified(upper, 1600007200);
    const QString lower = m_folder.writeFile("twins/a.txt", "lower file a");
    setModified(lower, 1600003600);
    m_folder.writeFile("twins/X.txt", "X");
    backUp(m_folder.filePath("twins"), disk.path());
    const QString item = lower + "->" + disk.path() + "/twins/a.txt(COPY)";
    const QString reason = "\n　名前が別のファイルのバックアップ A.txt と重なります。コピー先は大文字と小文字を区別しません。";
    EXPECT_EQ(errors(), item);
    EXPECT_EQ(m_work.failureReasons(1), item + reason);

    ASSERT_TRUE(QFile::remove(upper));
    ASSERT_TRUE(QFile::remove(m_folder.filePath("twins/X.txt")));
    m_folder.writeFile("twins/x.txt", "another x");
    m_settings.NoneStr = "x";
    m_grid.setTextMatrix(1, BakListColumn::Errors, "");
    backUp(m_folder.filePath("twins"), disk.path());
    EXPECT_EQ(treeOf(disk.path() + "/twins"), (QStringList{"A.txt", "X.txt"}));
    EXPECT_EQ(read(disk.path() + "/twins/A.txt"), "UPPER file A");
    EXPECT_EQ(errors(), item);
    EXPECT_EQ(m_work.failureReasons(1), item + reason);

    m_settings.BakDel = 1;
    backUp(m_folder.filePath("twins"), disk.path());
    EXPECT_EQ(treeOf(disk.path() + "/twins"), QStringList{"a.txt"});
    EXPECT_EQ(read(disk.path() + "/twins/a.txt"), "lower file a");
    EXPECT_EQ(treeOf(disk.path() + QString("/.Trash-%1/files").arg(::getuid())), (QStringList{"A.txt", "X.txt"}));
    EXPECT_EQ(errors(), "");
}

// A real writer that brings a file in from a slow pipe and gives it its old time only when
// it finishes: tar -x reading an archive, or cp -p reading a FIFO.
class SlowWriter
{
public:
    enum Kind { Tar, CopyKeepingTime };
    static constexpr time_t OldTime = 1500000000;

    // Starts writing `content` as the file `target` (its folder exists).
    SlowWriter(Kind kind, const QString &target, const QByteArray &content, const platform::testing::TemporaryFolder &work,
               time_t oldTime = OldTime)
        : m_target(target)
    {
        const QString name = QFileInfo(target).fileName();
        if (kind == Tar) {
            const QString packed = work.writeFile("packed/" + name, content);
            WalkTest::setModified(packed, oldTime);
            QProcess pack;
            pack.start("tar", {"-cf", work.filePath("archive.tar"), "-C", work.filePath("packed"), name});
            EXPECT_TRUE(pack.waitForFinished() && pack.exitCode() == 0);
            m_stream = WorkFixture::read(work.filePath("archive.tar"));
            m_process.start("tar", {"-xf", "-", "-C", QFileInfo(target).path()});
            EXPECT_TRUE(m_process.waitForStarted());
        } else {
            const QString fifo = work.filePath("pipe");
            EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            WalkTest::setModified(fifo, oldTime);
            m_stream = content;
            m_process.start("cp", {"-p", fifo, target});
            EXPECT_TRUE(m_process.waitForStarted());
            m_fifo = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_CLOEXEC);
            EXPECT_GE(m_fifo, 0);
        }
    }
    ~SlowWriter()
    {
        if (m_fifo >= 0)
            ::close(m_fifo);
        m_process.kill();
        m_process.waitForFinished();
    }

    // Feeds `bytes` more of the stream and waits until the file has grown.
    void feed(qsizetype bytes)
    {
        const qint64 before = QFileInfo(m_target).size();
        const QByteArray part = m_stream.mid(m_fed, bytes);
        m_fed += part.size();
        if (m_fifo >= 0)
            EXPECT_EQ(::write(m_fifo, part.constData(), size_t(part.size())), ssize_t(part.size()));
        else {
            m_process.write(part);
            m_process.waitForBytesWritten();
        }
        for (int wait = 0; wait < 5000 && QFileInfo(m_target).size() <= before; ++wait)
            ::usleep(1000);
        EXPECT_GT(QFileInfo(m_target).size(), before);
    }
    // Waits until the file has not grown for a fifth of a second: the writer rests.
    void waitWhileGrowing()
    {
        for (qint64 size = -1; QFileInfo(m_target).size() != size;) {
            size = QFileInfo(m_target).size();
            ::usleep(200000);
        }
    }
    // Feeds the rest and waits for the writer to end.
    void finish()
    {
        feed(m_stream.size() - m_fed);
        if (m_fifo >= 0) {
            ::close(m_fifo);
            m_fifo = -1;
        } else {
            m_process.closeWriteChannel();
        }
        EXPECT_TRUE(m_process.waitForFinished());
        EXPECT_EQ(m_process.exitCode(), 0);
    }

private:
    QString m_target;
    QByteArray m_stream;
    qsizetype m_fed = 0;
    QProcess m_process;
    int m_fifo = -1;
};

// A copy made while its file was being brought in by a writer that gives the file its old
// time when it finishes (tar -x, cp -p) is recorded as incomplete, and the row says so;
// so is a copy of such a file read whole while its writer paused, as the copy of that
// state. Once the writer is done, the next pass, also of a program started anew (as
// after its end or a kill), copies the finished file over it, never it over the finished
// file: in backup mode and in sync mode, on ext4 and FAT backups, and with the file
// brought into the backup side of a sync.
TEST_F(WalkTest, AnIncompleteCopyNeverStandsForItsFile)
{
    platform::testing::FatFileSystem disk;
    struct Case
    {
        const char *name;
        int mode;
        SlowWriter::Kind writer;
        bool fat;
        bool intoBackup;
        bool pauses; // the writer rests while the file is read
        time_t writerTime = SlowWriter::OldTime;
        // A kill came between the placing and giving the copy its time back, on a disk
        // that gives a renamed file the time of the rename.
        bool renameTimeKept = false;
    } cases[] = {
        {"backup mode, tar -x, FAT", 0, SlowWriter::Tar, true, false, false},
        {"backup mode, cp -p, ext4", 0, SlowWriter::CopyKeepingTime, false, false, false},
        {"sync mode, cp -p, FAT", 1, SlowWriter::CopyKeepingTime, true, false, false},
        {"sync mode, tar -x, ext4", 1, SlowWriter::Tar, false, false, false},
        {"sync mode, cp -p into the backup", 1, SlowWriter::CopyKeepingTime, false, true, false},
        {"sync mode, cp -p pausing", 1, SlowWriter::CopyKeepingTime, false, false, true},
        {"sync mode, tar -x pausing, FAT", 1, SlowWriter::Tar, true, false, true},
        {"backup mode, cp -p pausing", 0, SlowWriter::CopyKeepingTime, false, false, true},
        // 1980-01-02 00:00:00 UTC, a date that no mark may claim.
        {"sync mode, tar -x of a file dated 1980-01-02", 1, SlowWriter::Tar, false, false, false, 315619200},
        {"sync mode, cp -p, FAT, killed before the copy got its time back", 1, SlowWriter::CopyKeepingTime, true, false,
         false, SlowWriter::OldTime, true},
    };
    QByteArray content;
    for (int block = 0; content.size() < 3 << 20; ++block)
        content += QByteArray::number(block).rightJustified(16, '.');
    // Every pause of the copy lets events run.
    m_clock.m_step = 1000;
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fat && !disk.isMounted())
            continue; // a FAT file system through FUSE needs the superuser, mkfs.vfat and fusefat
        m_settings.SyncMode = c.mode;
        m_grid.setTextMatrix(1, BakListColumn::Errors, "");
        const platform::testing::TemporaryFolder work;
        // The original holds something, so that sync mode trusts it with the way back.
        const QString original = QFileInfo(m_folder.writeFile(QString("run%1/data/other.txt").arg(++run), "other")).path();
        const QString backupRoot = c.fat ? disk.path() + QString("/run%1").arg(run) : m_folder.filePath(QString("run%1/bak").arg(run));
        ASSERT_TRUE(QDir().mkpath(backupRoot + "/data"));
        const QString written = (c.intoBackup ? backupRoot + "/data" : original) + "/big.bin";
        const QString copy = (c.intoBackup ? original : backupRoot + "/data") + "/big.bin";
        SlowWriter writer(c.writer, written, content, work, c.writerTime);
        writer.feed(1 << 20);
        bool fedWhileRead = false;
        m_host.onPump = [&] {
            if (c.pauses || fedWhileRead || temporaries(QFileInfo(copy).path()).isEmpty())
                return;
            fedWhileRead = true;
            writer.feed(256 << 10);
        };
        if (c.pauses)
            writer.waitWhileGrowing();
        backUp(original, backupRoot);
        m_host.onPump = nullptr;
        if (c.pauses) {
            EXPECT_TRUE(content.startsWith(read(copy)));
            EXPECT_LT(read(copy).size(), content.size());
        } else {
            ASSERT_TRUE(fedWhileRead);
            EXPECT_TRUE(m_work.failureReasons(1).contains("バックアップは不完全です"))
                << m_work.failureReasons(1).toStdString();
        }

        if (c.renameTimeKept) {
            // The copy of a big file is placed long after its writer began it.
            setModified(copy, std::time(nullptr) + 60);
        }
        writer.finish();
        ASSERT_EQ(QFileInfo(written).lastModified().toSecsSinceEpoch(), c.writerTime);
        for (int pass = 0; pass < 2; ++pass) {
            BackupWork restarted{m_grid, m_currentEntry, m_settings, m_flags, m_pacer, m_clock, m_host};
            restarted.setRecordFolder(m_folder.path() + "/records");
            restarted.BackUpEntry(original, backupRoot, m_history, MountTable::current());
            EXPECT_TRUE(read(written) == content) << "pass " << pass;
            EXPECT_TRUE(read(copy) == content) << "pass " << pass;
            EXPECT_EQ(restarted.failureReasons(1), "");
            EXPECT_EQ(errors(), "");
        }
        // The FAT disk is small: the next case gets its room.
        if (c.fat)
            QDir(backupRoot).removeRecursively();
    }
}

// A file rewritten in place while its first copy is read, its last write within the
// second of the open so that the times show no change, gets its backup replaced by the
// next pass once the writer rests (dd conv=notrunc), on ext4 and FAT backups.
TEST_F(WalkTest, ATornBackupIsReplacedOnceTheWriterRests)
{
    platform::testing::FatFileSystem disk;
    m_clock.m_step = 1000;
    const QByteArray before(1 << 20, 'o');
    const QByteArray rewrite(1 << 20, 'N');
    for (const bool fat : {false, true}) {
        SCOPED_TRACE(fat ? "FAT" : "ext4");
        if (fat && !disk.isMounted())
            continue; // a FAT file system through FUSE needs the superuser, mkfs.vfat and fusefat
        m_grid.setTextMatrix(1, BakListColumn::Errors, "");
        const QString folder = fat ? "dbfat" : "db";
        const QString backupRoot = fat ? disk.path() : m_folder.filePath("bak");
        const QString copy = backupRoot + "/" + folder + "/data.db";
        // The open and the rewrite fall within one second.
        ::usleep(useconds_t(1000000 - QDateTime::currentMSecsSinceEpoch() % 1000 * 1000 + 20000));
        const QString database = m_folder.writeFile(folder + "/data.db", before);
        bool rewritten = false;
        m_host.onPump = [&] {
            if (rewritten || temporaries(QFileInfo(copy).path()).isEmpty())
                return;
            rewritten = true;
            QProcess dd;
            dd.setStandardInputFile(m_folder.writeFile("rewrite.bin", rewrite));
            dd.start("dd", {"of=" + database, "conv=notrunc", "status=none"});
            EXPECT_TRUE(dd.waitForFinished() && dd.exitCode() == 0);
        };
        backUp(m_folder.filePath(folder), backupRoot);
        m_host.onPump = nullptr;
        ASSERT_TRUE(rewritten);
        ASSERT_EQ(read(database), rewrite);
        ASSERT_NE(read(copy), rewrite);
        backUp(m_folder.filePath(folder), backupRoot);
        EXPECT_EQ(read(copy), rewrite);
        EXPECT_EQ(errors(), "");
    }
}

// A file dated 1980-01-02 00:00:00 UTC is a file like any other: backed up in both modes,
// nothing listed.
TEST_F(WalkTest, AFileDatedAtTheStartOf1980IsBackedUp)
{
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode == 1 ? "sync mode" : "backup mode");
        m_settings.SyncMode = mode;
        const QString folder = QString("dated%1").arg(mode);
        setModified(m_folder.writeFile(folder + "/old.txt", "an old text"), 315619200);
        m_folder.writeFile(folder + "/other.txt", "other");
        for (int pass = 0; pass < 2; ++pass) {
            backUp(m_folder.filePath(folder), m_folder.filePath(folder + "bak"));
            EXPECT_EQ(read(m_folder.filePath(folder + "bak/" + folder + "/old.txt")), "an old text");
            EXPECT_EQ(errors(), "");
        }
    }
}

// A file rewritten in place in two halves (dd conv=notrunc) within one second, a pass
// between the halves, keeps its size and whole-second time: the next pass still copies the
// second half, as the file is not in the state its copy was read in, to the nanosecond.
TEST_F(WalkTest, AFileRewrittenTwiceWithinOneSecondIsCopiedAgain)
{
    const QByteArray half(1 << 19, 'N');
    const QString halfFile = m_folder.writeFile("half.bin", half);
    const auto rewrite = [&](const QString &file, int seekHalves) {
        QProcess dd;
        dd.setStandardInputFile(halfFile);
        dd.start("dd", {"of=" + file, "conv=notrunc", "bs=524288", QString("seek=%1").arg(seekHalves), "status=none"});
        EXPECT_TRUE(dd.waitForFinished() && dd.exitCode() == 0);
    };
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode == 1 ? "sync mode" : "backup mode");
        m_settings.SyncMode = mode;
        const QString folder = QString("twice%1").arg(mode);
        const QString database = m_folder.writeFile(folder + "/data.db", QByteArray(1 << 20, 'o'));
        setModified(database, 1600000000);
        const QString backupRoot = m_folder.filePath(folder + "bak");
        backUp(m_folder.filePath(folder), backupRoot);
        const QString copy = backupRoot + "/" + folder + "/data.db";
        ASSERT_TRUE(QFile::exists(copy));
        // Both halves fall within one second.
        ::usleep(useconds_t(1000000 - QDateTime::currentMSecsSinceEpoch() % 1000 * 1000 + 20000));
        rewrite(database, 0);
        backUp(m_folder.filePath(folder), backupRoot);
        rewrite(database, 1);
        backUp(m_folder.filePath(folder), backupRoot);
        EXPECT_TRUE(read(copy) == QByteArray(1 << 20, 'N'));
        EXPECT_TRUE(read(database) == QByteArray(1 << 20, 'N'));
        EXPECT_EQ(errors(), "");
    }
}

// On a disk that folds letter case a backup folder whose name differs in case only from an
// original folder's is that folder's own only where its contents say so, level by level:
// the backup of Docs/sub/notes.txt is never taken for that of docs/sub/notes.txt, another
// text, once Docs is gone. Sync mode lists the pair and copies nothing either way; backup
// mode lists it, or with 削除 sends the other folder's backup to the trash and backs up
// docs under its own name.
TEST_F(WalkTest, FatFoldersPairOnlyWithTheirOwnBackup)
{
    platform::testing::FatFileSystem disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "a FAT file system through FUSE needs the superuser, mkfs.vfat and fusefat";
    struct Case
    {
        const char *name;
        int mode;
        int bakDel;
        bool upperNewer;
    } cases[] = {
        {"sync mode", 1, 0, true},
        {"backup mode", 0, 0, false},
        {"backup mode with 削除", 0, 1, false},
    };
    const QString reason = "\n　名前が別のフォルダのバックアップ Docs と重なります。コピー先は大文字と小文字を区別しません。";
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.SyncMode = c.mode;
        m_settings.BakDel = c.bakDel;
        const QString entry = QString("twin%1").arg(++run);
        const QString upper = m_folder.writeFile(entry + "/Docs/sub/notes.txt", "upper notes");
        const QString lower = m_folder.writeFile(entry + "/docs/sub/notes.txt", "lower notes, other text");
        setModified(upper, c.upperNewer ? 1600003600 : 1600000000);
        setModified(lower, c.upperNewer ? 1600000000 : 1600003600);
        backUp(m_folder.filePath(entry), disk.path());
        const QString backup = disk.path() + "/" + entry;
        ASSERT_EQ(treeOf(backup), (QStringList{"Docs/", "Docs/sub/", "Docs/sub/notes.txt"}));

        ASSERT_TRUE(QDir(m_folder.filePath(entry + "/Docs")).removeRecursively());
        m_grid.setTextMatrix(1, BakListColumn::Errors, "");
        backUp(m_folder.filePath(entry), disk.path());
        EXPECT_EQ(read(lower), "lower notes, other text");
        if (c.bakDel == 1) {
            EXPECT_EQ(treeOf(backup), (QStringList{"docs/", "docs/sub/", "docs/sub/notes.txt"}));
            EXPECT_EQ(read(backup + "/docs/sub/notes.txt"), "lower notes, other text");
            EXPECT_EQ(errors(), "");
            continue;
        }
        EXPECT_EQ(read(backup + "/Docs/sub/notes.txt"), "upper notes");
        const QString item = c.mode == 1 ? m_folder.filePath(entry + "/docs") + "<->" + backup + "/docs(両方変更)"
                                         : m_folder.filePath(entry + "/docs") + "->" + backup + "/docs(COPY)";
        EXPECT_EQ(errors(), item);
        EXPECT_EQ(m_work.failureReasons(1), item + reason);
    }
    // So for the folder that receives an entry: another folder's backup under its folded
    // name is not the entry's.
    m_settings.SyncMode = 1;
    m_grid.setTextMatrix(1, BakListColumn::Errors, "");
    m_folder.writeFile("rootA/docs/notes.txt", "notes of a");
    backUp(m_folder.filePath("rootA/docs"), disk.path() + "/roots");
    const QString rootB = m_folder.writeFile("rootB/Docs/notes.txt", "notes of b, newer");
    setModified(rootB, 1900000000);
    backUp(m_folder.filePath("rootB/Docs"), disk.path() + "/roots");
    EXPECT_EQ(read(rootB), "notes of b, newer");
    EXPECT_EQ(read(disk.path() + "/roots/docs/notes.txt"), "notes of a");
    const QString rootItem = m_folder.filePath("rootB/Docs") + "<->" + disk.path() + "/roots/Docs(両方変更)";
    EXPECT_EQ(errors(), rootItem);
    EXPECT_EQ(m_work.failureReasons(1),
              rootItem + "\n　名前が別のフォルダのバックアップ docs と重なります。コピー先は大文字と小文字を区別しません。");

    // An original folder renamed in letter case only stays paired with its backup.
    m_settings.SyncMode = 1;
    m_settings.BakDel = 0;
    m_folder.writeFile("renamed/Docs/sub/notes.txt", "notes");
    backUp(m_folder.filePath("renamed"), disk.path());
    ASSERT_TRUE(QFile::rename(m_folder.filePath("renamed/Docs"), m_folder.filePath("renamed/docs")));
    m_folder.writeFile("renamed/docs/added.txt", "added");
    m_grid.setTextMatrix(1, BakListColumn::Errors, "");
    backUp(m_folder.filePath("renamed"), disk.path());
    EXPECT_EQ(treeOf(disk.path() + "/renamed"), (QStringList{"Docs/", "Docs/added.txt", "Docs/sub/", "Docs/sub/notes.txt"}));
    EXPECT_EQ(errors(), "");
}

// On a disk that folds letter case, A.txt's backup is not taken for that of a.txt, a file
// of the same size written a second later, once A.txt is gone: the bytes tell them apart.
// Sync mode lists the pair, backup mode the file without a backup, or with 削除 it sends
// A.txt's backup to the trash and backs up a.txt under its own name.
TEST_F(WalkTest, FatTwinsOfOneSizeAndTimeAreToldApartByTheirBytes)
{
    platform::testing::FatFileSystem disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "a FAT file system through FUSE needs the superuser, mkfs.vfat and fusefat";
    const QString reason = "\n　名前が別のファイルのバックアップ A.txt と重なります。コピー先は大文字と小文字を区別しません。";
    struct Case
    {
        const char *name;
        int mode;
        int bakDel;
        bool single;
    } cases[] = {
        {"sync mode", 1, 0, false},
        {"backup mode", 0, 0, false},
        {"backup mode with 削除", 0, 1, false},
        {"sync mode, single file", 1, 0, true},
        {"backup mode, single file", 0, 0, true},
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.SyncMode = c.mode;
        m_settings.BakDel = c.bakDel;
        const QString entry = QString("same%1").arg(++run);
        const QString upper = m_folder.writeFile(entry + "/A.txt", "upper text, 22 bytes.");
        const QString lower = m_folder.writeFile(entry + "/a.txt", "lower text, 22 bytes!");
        setModified(upper, 1600000000);
        setModified(lower, 1600000001);
        const QString backup = disk.path() + "/" + entry;
        if (c.single)
            backUp(upper, backup);
        else
            backUp(m_folder.filePath(entry), disk.path());
        ASSERT_EQ(treeOf(backup), QStringList{"A.txt"});

        // The column is left as the first pass left it: the second shows only its own items.
        ASSERT_TRUE(QFile::remove(upper));
        if (c.single)
            backUp(lower, backup);
        else
            backUp(m_folder.filePath(entry), disk.path());
        EXPECT_EQ(read(lower), "lower text, 22 bytes!");
        if (c.bakDel == 1) {
            EXPECT_EQ(treeOf(backup), QStringList{"a.txt"});
            EXPECT_EQ(read(backup + "/a.txt"), "lower text, 22 bytes!");
            EXPECT_EQ(errors(), "");
            continue;
        }
        EXPECT_EQ(read(backup + "/A.txt"), "upper text, 22 bytes.");
        const QString item = lower + (c.mode == 1 ? "<->" : "->") + backup + "/a.txt" + (c.mode == 1 ? "(両方変更)" : "(COPY)");
        EXPECT_EQ(errors(), item);
        EXPECT_EQ(m_work.failureReasons(1), item + reason);

        // The user settles it by giving the backup the lower name: no item, no reason stays.
        ASSERT_EQ(::rename(QFile::encodeName(backup + "/A.txt").constData(), QFile::encodeName(backup + "/a.txt").constData()), 0)
            << std::strerror(errno);
        if (c.single)
            backUp(lower, backup);
        else
            backUp(m_folder.filePath(entry), disk.path());
        EXPECT_EQ(errors(), "");
        EXPECT_EQ(m_work.failureReasons(1), "");
    }
}

// A team member plants links in the shared original: to a file in the user's private
// folder, and to a file of the original itself. His link out of the original is listed
// with why and not followed, so the private file never reaches the team's backup; his
// link within the original, and the user's own links, are followed as before.
TEST_F(WalkTest, AnotherUsersLinkIsFollowedOnlyWithinTheOriginal)
{
    const std::optional<platform::testing::OtherUser> other = platform::testing::otherUser();
    if (!other)
        GTEST_SKIP() << "planting another user's link needs the superuser, who can make one";
    const QString secret = m_folder.writeFile("private/secret.txt", "the user's own");
    m_folder.writeFile("src/team.txt", "team");
    ASSERT_TRUE(platform::testing::plantOthersLink(m_folder.filePath("src/leak.txt"), secret));
    ASSERT_TRUE(
        platform::testing::plantOthersLink(m_folder.filePath("src/inside.txt"), m_folder.filePath("src/team.txt")));
    ASSERT_TRUE(QFile::link(secret, m_folder.filePath("src/own.txt")));
    const QString destination = m_folder.makeFolder("bak");
    backUp(m_folder.filePath("src"), destination);
    EXPECT_EQ(treeOf(destination + "/src"), (QStringList{"inside.txt", "own.txt", "team.txt"}));
    EXPECT_EQ(read(destination + "/src/inside.txt"), "team");
    EXPECT_EQ(read(destination + "/src/own.txt"), "the user's own");
    EXPECT_EQ(errors(), m_folder.filePath("src/leak.txt(LINK)"));
    EXPECT_TRUE(m_work.failureReasons(1).contains(other->name)) << m_work.failureReasons(1).toStdString();
}

// On a team folder that the team may write to (a shared group's, not sticky), a team
// member renames the original away and puts his link to the user's private folder in its
// place, or in place of a folder on its path: the entry is listed with his link and
// nothing is copied. His link in a folder that only the user may write to, and the user's
// own link at the original, are followed as before.
TEST_F(WalkTest, AnotherUsersLinkOnTheOriginalsPathIsNotFollowed)
{
    const std::optional<platform::testing::OtherUser> other = platform::testing::otherUser();
    if (!other)
        GTEST_SKIP() << "planting another user's link needs the superuser, who can make one";
    m_folder.writeFile("private/secret.txt", "the user's own");
    const QString team = m_folder.makeFolder("team");
    ASSERT_EQ(::chown(QFile::encodeName(team).constData(), uid_t(-1), other->gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(team).constData(), 02770), 0);
    struct Case
    {
        const char *name;
        const char *original; // the entry's original, below the test's folder
        const char *link;     // where the link stands, below the test's folder
        const char *target;   // what it leads to, below the test's folder
        bool others;          // planted by the team member, else the user's own
        bool followed;
    };
    const Case cases[] = {
        {"his link in place of the original", "team/orig", "team/orig", "private", true, false},
        {"his link in place of a folder inside the team folder", "team/step/private", "team/step", ".", true, false},
        {"his link in a folder only the user may write to", "mine/private", "mine", ".", true, true},
        {"the user's own link in place of the original", "team/own", "team/own", "private", false, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString link = m_folder.filePath(test.link);
        const QString target = m_folder.filePath(test.target);
        if (test.others)
            ASSERT_TRUE(platform::testing::plantOthersLink(link, target));
        else
            ASSERT_TRUE(QFile::link(target, link));
        const QString original = m_folder.filePath(test.original);
        const QString destination = m_folder.makeFolder(QStringLiteral("bak/") + test.name);
        backUp(original, destination);
        const QString copy = destination + '/' + QFileInfo(original).fileName();
        EXPECT_EQ(treeOf(copy), test.followed ? QStringList{"secret.txt"} : QStringList());
        EXPECT_EQ(errors().contains(original + "(LINK)"), !test.followed) << errors().toStdString();
        if (!test.followed) {
            EXPECT_TRUE(m_work.failureReasons(1).contains(link + ": 他のユーザー (" + other->name))
                << m_work.failureReasons(1).toStdString();
        }
    }
}

// In sync mode, a file that another user put in the backup, where he may put files (a
// folder that everyone may write to, as earlier versions made the backup of a sticky
// folder, or a sticky one, where he may add names), is not copied back into the user's
// original: it is listed with his name. The user's own file, and his file in a folder
// that only the user may write to, are copied back as before.
TEST_F(WalkTest, SyncBringsNoFileAnotherUserPutInTheBackupIntoTheOriginal)
{
    const std::optional<platform::testing::OtherUser> other = platform::testing::otherUser();
    if (!other)
        GTEST_SKIP() << "planting another user's file needs the superuser, who can make one";
    m_settings.SyncMode = 1;
    const struct
    {
        const char *name;
        mode_t backupMode;
        bool his;
        bool copiedBack;
    } cases[] = {
        {"his file in a backup folder everyone may write", 0777, true, false},
        {"his file in a sticky backup folder", 01777, true, false},
        {"his file in a backup folder only the user may write", 0755, true, true},
        {"the user's own file", 0777, false, true},
    };
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString original = m_folder.filePath(QStringLiteral("src%1/src").arg(++number));
        setModified(m_folder.writeFile(QStringLiteral("src%1/src/f.txt").arg(number), "mine"), 1000000000);
        const QString destination = m_folder.filePath(QStringLiteral("bak%1").arg(number));
        const QString backup = m_folder.makeFolder(QStringLiteral("bak%1/src").arg(number));
        if (c.his)
            ASSERT_TRUE(platform::testing::plant(platform::testing::Planted::OthersFile, backup + "/f.txt", "mallory"));
        else
            m_folder.writeFile(QStringLiteral("bak%1/src/f.txt").arg(number), "mallory");
        ASSERT_EQ(::chmod(QFile::encodeName(backup).constData(), c.backupMode), 0);
        backUp(original, destination);
        EXPECT_EQ(read(original + "/f.txt"), c.copiedBack ? "mallory" : "mine");
        EXPECT_EQ(errors().contains(backup + "/f.txt->" + original + "/f.txt(COPY)"), !c.copiedBack)
            << errors().toStdString();
        EXPECT_EQ(m_work.failureReasons(1).contains(backup + "/f.txt: 他のユーザー (" + other->name), !c.copiedBack)
            << m_work.failureReasons(1).toStdString();
    }
}

// Another user makes, in the team folder that receives the backup, a folder that everyone
// may write to at the name that Zelquin gives the backup of the user's private folder, or
// of a private folder in it. Nothing is copied into his folder, brought back from it or
// moved from it to the trash: it is listed with his name. Where he may read the original
// folder anyway (it is his, or everyone may read and enter it), his folder takes the
// backup as before.
TEST_F(WalkTest, NothingGoesIntoAnotherUsersFolderAtTheBackupsName)
{
    const std::optional<platform::testing::OtherUser> other = platform::testing::otherUser();
    if (!other)
        GTEST_SKIP() << "making another user's folder needs the superuser, who can make one";
    m_settings.BakDel = 1;
    const QStringList whole{"src/", "src/a.txt", "src/inner/", "src/inner/b.txt"};
    const struct
    {
        const char *name;
        const char *his;    // his folder, below the test's backup folder
        const char *chosen; // the backup folder that the entry names, below the same
        mode_t originalMode;
        bool originalHis;
        qint32 syncMode;
        QStringList backup; // what the backup folder holds after the pass
    } cases[] = {
        {"his folder at the copy root", "src", "", 0700, false, 0, {"src/", "src/g.txt"}},
        {"his folder named as the backup folder", "src", "src", 0700, false, 0, {"src/", "src/g.txt"}},
        {"his folder below the copy root", "src/inner", "", 0700, false, 0,
         {"src/", "src/a.txt", "src/inner/", "src/inner/g.txt"}},
        {"his folder at the copy root, sync mode", "src", "", 0700, false, 1, {"src/", "src/g.txt"}},
        {"an original that everyone may read and enter", "src", "", 0755, false, 0, {"src/", "src/g.txt"}},
        {"an original of his own", "src", "", 0700, true, 0, whole},
    };
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.SyncMode = c.syncMode;
        const QString name = QStringLiteral("src%1/src").arg(++number);
        const QString original = m_folder.filePath(name);
        m_folder.writeFile(name + "/a.txt", "secret a");
        m_folder.writeFile(name + "/inner/b.txt", "secret b");
        for (const QString &folder : {original, original + "/inner"}) {
            const QByteArray encoded = QFile::encodeName(folder);
            ASSERT_EQ(::chmod(encoded.constData(), c.originalMode), 0);
            if (c.originalHis) {
                ASSERT_EQ(::chown(encoded.constData(), other->uid, other->gid), 0);
            }
        }
        const QString destination = m_folder.filePath(QStringLiteral("bak%1").arg(number));
        const QString his = m_folder.makeFolder(QStringLiteral("bak%1/").arg(number) + c.his);
        ASSERT_EQ(::chown(QFile::encodeName(his).constData(), other->uid, other->gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(his).constData(), 0777), 0);
        ASSERT_TRUE(platform::testing::plant(platform::testing::Planted::OthersFile, his + "/g.txt", "his"));
        backUp(original, destination + '/' + c.chosen);
        EXPECT_EQ(treeOf(destination), c.backup);
        EXPECT_EQ(treeOf(original), (QStringList{"a.txt", "inner/", "inner/b.txt"}));
        const bool refused = c.backup != whole;
        EXPECT_EQ(errors().contains(his + "(DIR)"), refused) << errors().toStdString();
        EXPECT_EQ(m_work.failureReasons(1).contains(his + ": 他のユーザー (" + other->name), refused)
            << m_work.failureReasons(1).toStdString();
    }
}

} // namespace
} // namespace idlebackup
