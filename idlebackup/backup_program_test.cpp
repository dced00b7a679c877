/*
 * Tests BackupProgram through FakeWindow, which keeps every host call in plain fields, along with
 * a stepping clock, a fixed processor meter and scripted dialogs. The settings, the trees and the
 * XDG folders all lie inside one temporary folder. Each test writes settings keys with store,
 * builds and loads the program with load, then calls click and tick handlers directly instead of
 * waiting for the timers. Grid cells are read back with cell, and grid row 1 is the first entry
 * throughout.
 */
#include "idlebackup/backup_program.h"

#include "idlebackup/backup_list.h"
#include "idlebackup/work_test_fixture.h"
#include "common/saved_error.h"
#include "platform/profile.h"
#include "platform/testing/recording_process_starter.h"
#include "platform/testing/scripted_dialogs.h"
#include "platform/testing/write_faults.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace idlebackup {
namespace {

using platform::MessageAnswer::No;
using platform::MessageAnswer::Yes;
using platform::testing::ScriptedDialogs;

// The window as the program sees it, kept in plain values.
class FakeWindow final : public ProgramHost
{
public:
    void setMessageText(const QString &text) override { message = text; }
    // Runs onPump whenever the program lets events run, so a test can act in the middle of a pass.
    void pumpEvents() override
    {
        if (onPump)
            onPump();
    }
    void showIcon(int state) override { icon = state; }
    void showMeter(int usePercent) override { meter = usePercent; }
    void setStartCaption(const QString &text) override { caption = text; }
    SettingsBoxes settingsBoxes() const override { return boxes; }
    void setSettingsBoxes(const SettingsBoxes &newBoxes) override { boxes = newBoxes; }
    void focusSettingsBox(SettingsBox box) override { focused = box; }
    void setBackupOnlyChecksEnabled(bool enabled) override { backupChecksEnabled = enabled; }
    bool windowHidden() const override { return hidden; }
    void popUpWindow() override
    {
        hidden = false;
        ++popUps;
    }
    void hideWindow() override { hidden = true; }
    void unloadWindow() override { ++unloads; }

    QString message;
    int icon = 0;
    int meter = -1;
    QString caption;
    SettingsBoxes boxes;
    std::optional<SettingsBox> focused;
    bool backupChecksEnabled = false;
    // The window starts out of sight, so the first NG check pops it up.
    bool hidden = true;
    int popUps = 0;
    int unloads = 0;
    std::function<void()> onPump;
};

class BackupProgramTest : public ::testing::Test
{
public:
    // m_folder is declared before m_xdg, so the folder exists when m_xdg is built from its path.
    BackupProgramTest()
        : m_xdg(m_folder.path())
    {
        m_ini = m_folder.filePath("Zelquin.ini");
        m_fstab = m_folder.filePath("fstab");
        // The comparer is an empty file under bin; ListButtons records its starts, opens its
        // permissions to others and removes it.
        m_comparer = m_folder.writeFile("bin/Dirgleam", "");
    }
    void store(const QString &key, const QString &value)
    {
        ASSERT_TRUE(platform::writeProfileString("SETTING", key, value, m_ini));
    }
    BackupProgram &load()
    {
        // Each load builds a new program and destroys any earlier one, so a test can restart the
        // program against the same files.
        m_program = std::make_unique<BackupProgram>(m_window, m_clock, m_meter, m_ini, m_comparer);
        // Set before Form_Load, which reads the table's mount points.
        m_program->FstabPath = m_fstab;
        m_program->Form_Load();
        return *m_program;
    }
    QString cell(int row, int col) const { return m_program->BakList.textMatrix(row, col); }

    platform::testing::TemporaryFolder m_folder;
    testing::XdgFolders m_xdg;
    QString m_ini;
    QString m_fstab;
    QString m_comparer;
    FakeWindow m_window;
    testing::SteppingClock m_clock;
    testing::FixedMeter m_meter;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<BackupProgram> m_program;
};

TEST_F(BackupProgramTest, StartChecksSavesAndRunsOnePass)
{
    m_folder.writeFile("src/a.txt", "a");
    store("OrgFolder1", m_folder.filePath("src"));
    store("BakFolder1", m_folder.filePath("bak"));
    store("SyncMode", "1");
    BackupProgram &program = load();
    EXPECT_EQ(m_window.caption, "実行");
    EXPECT_FALSE(m_window.backupChecksEnabled);
    EXPECT_EQ(cell(1, BakListColumn::Judgement), "OK");
    EXPECT_EQ(m_window.icon, IconState::Idle);

    // 0 is outside 1 to 99, so the start stops at the check with the CPU box focused and nothing
    // running.
    m_window.boxes.CpuUseText = "0";
    program.btnStart_Click();
    EXPECT_EQ(m_dialogs.prompts(), QStringList{"CPU使用率は1～99で指定してください。"});
    EXPECT_EQ(m_window.focused, SettingsBox::CpuUse);
    EXPECT_FALSE(program.running());

    m_window.boxes.CpuUseText = "99";
    m_window.boxes.CpuIdleText = "0";
    // Backup mode is chosen in the boxes, and the start saves it as SyncMode 0.
    m_window.boxes.SyncModeOption = false;
    m_dialogs.answerNext(Yes);
    program.btnStart_Click();
    EXPECT_TRUE(program.running());
    EXPECT_EQ(m_window.caption, "停止");
    EXPECT_EQ(m_window.icon, IconState::Running);
    EXPECT_EQ(platform::readProfileString("SETTING", "UseCpu", "", m_ini), "99");
    EXPECT_EQ(platform::readProfileString("SETTING", "SyncMode", "", m_ini), "0");

    // RunFlag is 1 from the start, so this tick runs one pass: src is copied to bak/src, and with
    // no NextStart the program stops.
    program.SyncTimer_Timer();
    EXPECT_EQ(platform::testing::TemporaryFolder::readFile(m_folder.filePath("bak/src/a.txt")), "a");
    EXPECT_TRUE(cell(1, BakListColumn::Info).startsWith("COPY_(OK) "));
    EXPECT_FALSE(program.running());
    EXPECT_EQ(m_window.caption, "実行");
    // RunFlag is 0 now, so the tick only shows the waiting text.
    program.SyncTimer_Timer();
    EXPECT_EQ(m_window.message, "待機中");
}

// The pointer over an entry of the list shows why its failure items failed.
TEST_F(BackupProgramTest, TheListTellsWhyACopyFailedOverItsRow)
{
    BackupProgram &program = load();
    program.flags().RunFlag = 1;
    m_folder.makeFolder("bak");
    const QString missing = m_folder.filePath("missing.txt");
    // A copy from a missing file fails; with CurrentEntry 0 the failure lands in row 1's Errors
    // cell as original->destination(COPY).
    program.work().CopyFile(missing, m_folder.filePath("bak/missing.txt"));
    const QString item = cell(1, BakListColumn::Errors);
    ASSERT_EQ(item, missing + "->" + m_folder.filePath("bak/missing.txt") + "(COPY)");
    program.BakList.setMousePosition(1, BakListColumn::Errors);
    program.BakList_MouseMove();
    // The tooltip is the failure item, a line break, a full-width space and the saved error's
    // text.
    EXPECT_EQ(program.BakList.toolTipText(), item + "\n　" + common::SavedErr().Description);
    EXPECT_TRUE(common::SavedErr().Description.contains(missing)) << common::SavedErr().Description.toStdString();
    // Row 2 holds no failures, so its tooltip is empty.
    program.BakList.setMousePosition(2, BakListColumn::Errors);
    program.BakList_MouseMove();
    EXPECT_EQ(program.BakList.toolTipText(), "");

    // While the pointer rests over the row, the tooltip follows its list as a later copy
    // changes it.
    program.BakList.setMousePosition(1, BakListColumn::Errors);
    program.BakList_MouseMove();
    m_folder.writeFile("missing.txt", "here now");
    // With the file present the copy succeeds and clears row 1's failures; through the changed
    // connection the tooltip clears too, with the pointer still resting.
    program.work().CopyFile(missing, m_folder.filePath("bak/missing.txt"));
    QCoreApplication::processEvents();
    EXPECT_EQ(cell(1, BakListColumn::Errors), "");
    EXPECT_EQ(program.BakList.toolTipText(), "");
}

TEST_F(BackupProgramTest, CountdownHiSpeedAndNextPass)
{
    // AutoStart 1 makes the program run at load with a 3-second countdown; HiSpeed changes the
    // pacing for the first pass, and NextStart with NextTime 0 rearms the countdown after each
    // pass.
    store("AutoStart", "1");
    store("AutoTime", "3");
    store("HiSpeed", "1");
    store("NextStart", "1");
    store("NextTime", "0");
    store("MinIdle", "50");
    store("UseCpu", "20");
    BackupProgram &program = load();
    EXPECT_TRUE(program.running());
    // 1 of 3 seconds has passed: 2 remain, and no pass starts yet.
    m_clock.advance(1000);
    program.WaitTimer_Timer();
    EXPECT_EQ(m_window.message, "実行2秒前");
    EXPECT_EQ(program.flags().RunFlag, 0);
    // 3 seconds have passed in all, so RunFlag becomes 1 and SyncTimer starts.
    m_clock.advance(2000);
    program.WaitTimer_Timer();
    EXPECT_EQ(program.flags().RunFlag, 1);
    EXPECT_TRUE(program.SyncTimer.isActive());

    program.SyncTimer_Timer();
    // The first pass ran with the HiSpeed values 0 and 99, and NextStart rearmed WaitTimer.
    EXPECT_EQ((std::pair{program.settings().MinIdle, program.settings().UseCpu}), (std::pair{0, 99}));
    EXPECT_TRUE(program.WaitTimer.isActive());
    // A NextTime of 0 is reached at once, so this tick starts SyncTimer, and the second pass reads
    // 50 and 20 back from the file.
    program.WaitTimer_Timer();
    program.SyncTimer_Timer();
    EXPECT_EQ(program.RunCount, 2);
    EXPECT_EQ((std::pair{program.settings().MinIdle, program.settings().UseCpu}), (std::pair{50, 20}));

    // Stop during the countdown: the next ticks return to polling.
    m_dialogs.answerNext(Yes);
    // Stopping leaves RunFlag 0: the WaitTimer tick hands over to SyncTimer, which only shows the
    // waiting text.
    program.btnStart_Click();
    EXPECT_FALSE(program.running());
    program.WaitTimer_Timer();
    program.SyncTimer_Timer();
    EXPECT_EQ(m_window.message, "待機中");
}

TEST_F(BackupProgramTest, ATimerTickWithinAPassStartsNoSecondPass)
{
    m_folder.writeFile("src/a.txt", "a");
    store("OrgFolder1", m_folder.filePath("src"));
    store("BakFolder1", m_folder.filePath("bak"));
    BackupProgram &program = load();
    program.flags().RunFlag = 1;
    int nested = 0;
    // nested lets only the first pump act, and that pump fires a SyncTimer tick from inside the
    // pass.
    m_window.onPump = [&] {
        if (nested++ > 0)
            return;
        // Stop and start again while the pass is under way; the timer ticks.
        program.flags().RunFlag = 0;
        program.flags().RunFlag = 1;
        program.SyncTimer_Timer();
    };
    m_clock.m_step = 20;
    // One pass despite the nested tick: RunCount is 1, and the guard is cleared once the pass
    // ends.
    program.SyncTimer_Timer();
    EXPECT_GT(nested, 0);
    EXPECT_EQ(program.RunCount, 1);
    EXPECT_FALSE(program.passActive());
}

TEST_F(BackupProgramTest, ListCheckPopsTheWindowUpAndHidesItAgain)
{
    // The original folder is missing at first, so the entry is NG.
    store("OrgFolder1", m_folder.filePath("missing"));
    store("BakFolder1", m_folder.filePath("bak"));
    BackupProgram &program = load();
    // The NG count rises from 0 to 1 with the window hidden, so it pops up once.
    program.CheckTimer_Timer();
    EXPECT_EQ(m_window.popUps, 1);
    EXPECT_EQ(m_window.icon, IconState::Ng);
    m_folder.makeFolder("missing");
    // 0 NG after a pop-up, with the previous result not -1: the window hides again and the icon
    // turns Idle.
    program.CheckTimer_Timer();
    EXPECT_TRUE(m_window.hidden);
    EXPECT_EQ(m_window.icon, IconState::Idle);

    // An uncheckable list pops the window up once.
    program.BakList.setTextMatrix(1, BakListColumn::Original, "");
    // An empty original makes the list uncheckable (-1): the first tick pops the window up, and
    // the second, with -1 already last, does not.
    program.CheckTimer_Timer();
    program.CheckTimer_Timer();
    EXPECT_EQ(m_window.popUps, 2);
}

TEST_F(BackupProgramTest, ListButtons)
{
    const QString data = m_folder.makeFolder("data");
    const QString backup = m_folder.makeFolder("bak");
    BackupProgram &program = load();

    // The second folder lies inside the first, so the add is refused with the overlap warning.
    m_dialogs.chooseNextFolder(data);
    m_dialogs.chooseNextFolder(data + "/inner");
    program.btnAddFolder_Click();
    EXPECT_EQ(m_dialogs.prompts(), QStringList{"オリジナルとコピー先のフォルダが同じです。"});
    m_dialogs.chooseNextFolder(data);
    m_dialogs.chooseNextFolder(backup);
    program.btnAddFolder_Click();
    // The add saves the list at once, so BakFolder1 is in the file.
    EXPECT_EQ((QStringList{cell(1, 1), cell(1, 2), cell(1, 3)}), (QStringList{data, backup, "OK"}));
    EXPECT_EQ(platform::readProfileString("SETTING", "BakFolder1", "", m_ini), backup);

    // Starts made while the recorder exists are kept, not run.
    platform::testing::RecordingProcessStarter starter;
    program.BakList.setCurrentCell(1, 1);
    m_dialogs.answerNext(Yes);
    program.btnComp_Click();
    ASSERT_EQ(starter.starts().size(), 1);
    EXPECT_EQ(starter.starts()[0].program, m_comparer);
    // data differs from bak in its last name, so the comparer gets bak/data.
    EXPECT_EQ(starter.starts()[0].arguments, (QStringList{data, backup + "/data", "-nd"}));

    // A comparer that others may change is not started.
    m_dialogs.clear();
    // With the comparer writable by others, the refusal names it and no start is added.
    QFile::setPermissions(m_comparer, QFile::permissions(m_comparer) | QFile::WriteOther);
    m_dialogs.answerNext(Yes);
    program.btnComp_Click();
    EXPECT_EQ(starter.starts().size(), 1);
    EXPECT_EQ(m_dialogs.prompts().last(), "プログラムを起動しません。　\r\n\r\n" + m_comparer + "\r\n(他のユーザーも書き込めます)");

    m_dialogs.clear();
    // A missing comparer is reported before any start.
    QFile::remove(m_comparer);
    m_dialogs.answerNext(Yes);
    program.btnComp_Click();
    EXPECT_EQ(m_dialogs.prompts().last(), "フォルダ内のファイル比較ツールが存在しません　\r\n\r\n" + m_comparer);

    // No keeps the entry; Yes removes it and saves an empty OrgFolder1.
    m_dialogs.answerNext(No);
    program.btnDel_Click();
    EXPECT_EQ(cell(1, 1), data);
    m_dialogs.answerNext(Yes);
    program.btnDel_Click();
    EXPECT_EQ(cell(1, 1), "");
    EXPECT_EQ(platform::readProfileString("SETTING", "OrgFolder1", "<missing>", m_ini), "");

    // Every entry gets an original, so no row is free and the add stops at the full-list warning
    // before any dialog.
    for (int row = 1; row <= BackupListEntries; ++row)
        program.BakList.setTextMatrix(row, BakListColumn::Original, "/x");
    m_dialogs.clear();
    program.btnAddFile_Click();
    EXPECT_EQ(m_dialogs.prompts(), QStringList{"バックアップリストが一杯です。これ以上追加出来ません。"});
}

// An entry's path that the settings file holds in bytes that are not UTF-8 is backed up
// under those bytes, and the list is saved with them.
TEST_F(BackupProgramTest, AnEntryPathKeepsItsBytes)
{
    // The folder name holds a byte that is not UTF-8 on its own; mkdir, open and write build it,
    // so no text conversion touches it.
    const QByteArray original = QFile::encodeName(m_folder.path()) + "/caf\xe9root";
    const QByteArray backup = QFile::encodeName(m_folder.makeFolder("bak"));
    ASSERT_EQ(::mkdir(original.constData(), 0755), 0);
    const int file = ::open((original + "/a.txt").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::write(file, "a", 1), 1);
    ::close(file);
    // The settings file is written as bytes, so the entry keeps them.
    m_folder.writeFile("Zelquin.ini", "[SETTING]\nOrgFolder1=" + original + "\nBakFolder1=" + backup + "\n");
    BackupProgram &program = load();
    EXPECT_EQ(cell(1, BakListColumn::Judgement), "OK");
    program.flags().RunFlag = 1;
    program.SyncTimer_Timer();
    struct stat copied;
    // The copy lands under the same bytes.
    EXPECT_EQ(::stat((backup + "/caf\xe9root/a.txt").constData(), &copied), 0);

    m_dialogs.chooseNextFolder(m_folder.makeFolder("second"));
    m_dialogs.chooseNextFolder(QFile::decodeName(backup));
    // Adding a second entry saves the whole list, and entry 1 keeps its raw bytes in the file.
    program.btnAddFolder_Click();
    EXPECT_TRUE(platform::testing::TemporaryFolder::readFile(m_ini).contains("OrgFolder1=" + original + "\n"));
}

// Two entries whose copies go into one folder would trash each other's backups with 削除:
// the second is NG, naming the first, and the pass leaves the first one's backup alone.
// An entry that copies the same files again (the same pair) is no danger.
TEST_F(BackupProgramTest, EntriesWithOneCopyRootAreRefused)
{
    m_folder.writeFile("a/docs/a.txt", "a");
    m_folder.writeFile("b/docs/b.txt", "b");
    const QString backup = m_folder.filePath("bak");
    // Entries 1 and 2 would both copy a folder named docs into bak, and entry 3 repeats entry 1's
    // pair.
    for (const auto &[entry, original] : {std::pair{1, "a/docs"}, {2, "b/docs"}, {3, "a/docs"}}) {
        store(QString("OrgFolder%1").arg(entry), m_folder.filePath(original));
        store(QString("BakFolder%1").arg(entry), backup);
    }
    store("BakDel", "1");
    BackupProgram &program = load();
    EXPECT_EQ((QStringList{cell(2, BakListColumn::Judgement), cell(2, BakListColumn::Info)}),
              (QStringList{"NG", "コピー先がNo.1と重複"}));
    EXPECT_EQ(cell(1, BakListColumn::Judgement), "OK");
    EXPECT_EQ(cell(3, BakListColumn::Judgement), "OK");
    program.flags().RunFlag = 1;
    program.SyncTimer_Timer();
    // Only entry 1's file reaches bak/docs: entry 2 was skipped as NG, and with BakDel on nothing
    // went to the trash.
    EXPECT_EQ(QDir(backup + "/docs").entryList(QDir::Files), QStringList{"a.txt"});
    EXPECT_FALSE(QFileInfo::exists(m_xdg.trashFiles(m_folder.path())));
}

TEST_F(BackupProgramTest, AFailedSettingsWriteIsReported)
{
    BackupProgram &program = load();
    m_window.boxes.NoneStrText = QString(5000, u'x');
    m_dialogs.answerNext(Yes);
    {
        platform::testing::FileSizeLimit limit(1000);
        program.btnSettei_Click();
    }
    // Two boxes: the save question, then the shown write error.
    ASSERT_EQ(m_dialogs.prompts().size(), 2);
    EXPECT_TRUE(m_dialogs.prompts()[1].startsWith("システムエラー : SetteiSub\r\n設定ファイルに書き込めません。"))
        << m_dialogs.prompts()[1].toStdString();
    // The 5000-character text exceeds the 1000-byte limit, so the write fails, yet the settings in
    // memory keep it.
    EXPECT_EQ(program.settings().NoneStr.size(), 5000);
}

// After a restart, a disk that was mounted at an earlier run, or that the file-system
// table lists, and is not mounted now has no drive, for the original as for the
// destination, also once its entry was removed and added again: the pass neither empties
// the backup for a stray file in the bare mount point nor writes the backup into it.
TEST_F(BackupProgramTest, DisksNotMountedAtStartAreNoDrive)
{
    struct Case
    {
        const char *name;
        bool originalOnDisk;
        bool listed; // in the file-system table, else mounted at the first run
        bool removedAndAdded = false;
    };
    const Case cases[] = {
        {"destination listed", false, true},
        {"original remembered", true, false},
        {"destination remembered", false, false},
        {"original remembered, entry removed and added", true, false, true},
    };
    store("BakDel", "1");
    // Each case starts from fresh folders and no remembered mount state.
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        for (const char *folder : {"disk", "src", "bak"})
            QDir(m_folder.filePath(folder)).removeRecursively();
        QFile::remove(MountStatePath(m_ini));
        const QString disk = m_folder.makeFolder("disk");
        // A listed case names the disk folder in fstab as noauto; otherwise the table is empty.
        m_folder.writeFile("fstab", test.listed ? "/dev/sdb1 " + QFile::encodeName(disk) + " vfat noauto 0 0\n" : "");
        const QString original = test.originalOnDisk ? disk + "/data" : m_folder.filePath("src");
        const QString destination = test.originalOnDisk ? m_folder.filePath("bak") : disk + "/bak";
        store("OrgFolder1", original);
        store("BakFolder1", destination);
        const QString copied = test.originalOnDisk ? destination + "/data/a.txt" : destination + "/src/a.txt";
        // The remembered cases first mount a small file system on the disk folder, then load and
        // run a pass so the mount is remembered and the copy made, then close.
        if (!test.listed) {
            platform::testing::SmallFileSystem mounted(disk);
            if (!mounted.isMounted())
                GTEST_SKIP() << "mounting a file system needs the superuser";
            m_folder.writeFile(original.mid(m_folder.path().size() + 1) + "/a.txt", "a");
            load().flags().RunFlag = 1;
            m_program->SyncTimer_Timer();
            ASSERT_TRUE(QFileInfo::exists(copied));
            m_program->Form_Unload();
            m_program.reset();
        } else {
            m_folder.writeFile("src/a.txt", "a");
        }
        // A stray file goes where the original path now points; a bare folder taken as the
        // original could, with BakDel, empty the backup.
        m_folder.writeFile(original.mid(m_folder.path().size() + 1) + "/stray.txt", "s");

        BackupProgram &program = load();
        // Removing the entry and adding it again, with a check after each step, must not make the
        // drive count as present.
        if (test.removedAndAdded) {
            program.BakList.setCurrentCell(1, 1);
            m_dialogs.answerNext(Yes);
            program.btnDel_Click();
            program.CheckTimer_Timer();
            m_dialogs.chooseNextFolder(original);
            m_dialogs.chooseNextFolder(destination);
            program.btnAddFolder_Click();
            program.CheckTimer_Timer();
        }
        EXPECT_EQ((QStringList{cell(1, BakListColumn::Judgement), cell(1, BakListColumn::Info)}),
                  (QStringList{"NG", "ドライブ無"}));
        program.flags().RunFlag = 1;
        program.SyncTimer_Timer();
        // The first run's copy survives when the original was on the disk; when the destination is
        // the disk, nothing is written into the bare folder.
        EXPECT_EQ(QFileInfo::exists(copied), test.originalOnDisk);
        EXPECT_FALSE(QFileInfo::exists(m_xdg.trashFiles(m_folder.path())));
        // The program is destroyed before the next case removes its folders.
        m_program.reset();
    }
}

} // namespace
} // namespace idlebackup
