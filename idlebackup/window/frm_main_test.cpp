/*
 * Tests the main backup window from end to end. Each test writes settings into an ini file named
 * after the executable, inside a temporary folder that the suite variable points at. It then
 * builds a frmMain and checks the window's grid, controls, prompts and effects on disk. Dialog
 * answers are queued through ScriptedDialogs, and waitFor pumps the event loop so the window's
 * polling and runs can move on. Every environment variable the fixture changes is saved first and
 * put back in TearDown.
 */
#include "idlebackup/window/frm_main.h"

#include "idlebackup/backup_list.h"
#include "platform/flex_grid.h"
#include "platform/profile.h"
#include "platform/program_folder.h"
#include "platform/testing/planted_entries.h"
#include "platform/testing/print_to.h"
#include "platform/testing/scripted_dialogs.h"
#include "platform/testing/temporary_folder.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QSystemTrayIcon>
#include <QTimer>

#include <gtest/gtest.h>

namespace idlebackup {
namespace {

using platform::MessageAnswer::No;
using platform::MessageAnswer::Yes;
using platform::testing::TemporaryFolder;

// Runs each window in a program folder of its own, with its trash in the test's folder.
class FrmMainTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        setEnvironment("DIRGLEAM_SUITE_FOLDER", m_folder.path());
        setEnvironment("XDG_DATA_HOME", m_folder.makeFolder("xdg/data"));
        // The ini path is derived from the executable's name, so the tests write to the same file
        // the window reads.
        m_ini = m_folder.filePath(platform::executableName() + ".ini");
    }
    void TearDown() override
    {
        for (const auto &[name, value] : m_savedEnvironment) {
            // A null saved value means the variable was unset before the test, so it is removed
            // rather than left set to an empty string.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    void setEnvironment(const char *name, const QString &value)
    {
        // The old value is saved before the change, and qgetenv gives a null array for an unset
        // variable, which TearDown relies on.
        m_savedEnvironment.append({name, qgetenv(name)});
        qputenv(name, value.toUtf8());
    }
    void store(const char *key, const QString &value)
    {
        // A fatal assertion inside a void helper only returns from the helper, so the calling test
        // carries on after a failed write.
        ASSERT_TRUE(platform::writeProfileString("SETTING", key, value, m_ini));
    }
    // Lets events run until `done` holds or 30 seconds have passed.
    static bool waitFor(const std::function<bool()> &done)
    {
        QElapsedTimer waited;
        waited.start();
        // The condition is polled about every 10 ms. It is checked once more after the loop, so
        // the result is whatever holds at return, even when the limit has just passed.
        while (!done() && waited.elapsed() < 30000) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return done();
    }

    TemporaryFolder m_folder;
    QString m_ini;
    QList<std::pair<const char *, QByteArray>> m_savedEnvironment;
    platform::testing::ScriptedDialogs m_dialogs;
};

// A settings file and a mount record that someone else could have put beside the
// programs (a FIFO, another user's file with a sync entry that would start at once) are
// named and left alone: the window shows with the defaults and runs nothing.
TEST_F(FrmMainTest, PlantedFilesAreNamedAndLeftAlone)
{
    using platform::testing::Planted;
    const QString secret = m_folder.writeFile("secret/keys.txt", "mine");
    const QString mounts = m_folder.filePath(platform::executableName() + ".mounts");
    // If these settings were read, they would back up the secret folder at once with no idle wait
    // and nearly full CPU. The test checks that none of this took effect.
    const QByteArray planted = "[SETTING]\nOrgFolder1=" + QFile::encodeName(m_folder.filePath("secret"))
                               + "\nBakFolder1=" + QFile::encodeName(m_folder.filePath("attacker"))
                               + "\nSyncMode=1\nAutoStart=1\nAutoTime=0\nMinIdle=0\nUseCpu=99\n";
    // This differs from the original's content, so a sync between the two folders would overwrite
    // one of them. The end of the test checks that the original still reads "mine".
    m_folder.writeFile("attacker/secret/keys.txt", "planted");
    for (const Planted kind : {Planted::Fifo, Planted::OthersFile}) {
        SCOPED_TRACE(int(kind));
        m_dialogs.clear();
        QFile::remove(m_ini);
        QFile::remove(mounts);
        // A kind that cannot be planted on this machine is skipped rather than failed.
        if (!platform::testing::plant(kind, m_ini, planted) || !platform::testing::plant(kind, mounts, "/mnt\n"))
            continue;
        // Taken before the window exists, so the equality after closing shows that the window left
        // the entry untouched.
        const QByteArray before = platform::testing::entryState(m_ini);
        platform::testing::FifoWatch watchSettings(m_ini);
        platform::testing::FifoWatch watchMounts(mounts);
        frmMain window;
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.program().BakList.textMatrix(1, BakListColumn::Original), "");
        EXPECT_EQ(window.program().settings().AutoStart, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.btnStart->text(), "実行") << "no run";
        // Ending the window inside each pass means the next kind starts with no window alive.
        window.mnuEnd_Click();
        EXPECT_FALSE(watchSettings.heldUp());
        EXPECT_FALSE(watchMounts.heldUp());
        const QStringList prompts = m_dialogs.prompts();
        // The settings notice is expected first and the mounts notice second, each naming the path
        // it refused.
        ASSERT_GE(prompts.size(), 2);
        EXPECT_TRUE(prompts[0].startsWith("設定ファイルを使用しません。既定の設定で起動します。　\r\n\r\n" + m_ini + "\r\n("))
            << prompts[0].toStdString();
        EXPECT_TRUE(prompts[1].startsWith("マウントの記録ファイルを使用しません。　\r\n\r\n" + mounts + "\r\n("))
            << prompts[1].toStdString();
        EXPECT_EQ(platform::testing::entryState(m_ini), before);
    }
    EXPECT_EQ(TemporaryFolder::readFile(secret), "mine");
    platform::testing::skipWithoutOtherUser();
}

TEST_F(FrmMainTest, LoadsChecksTheListAndRunsOnePass)
{
    m_folder.writeFile("src/a.txt", "a");
    store("OrgFolder1", m_folder.filePath("src"));
    store("BakFolder1", m_folder.filePath("bak"));
    store("OrgFolder2", m_folder.filePath("missing"));
    store("BakFolder2", m_folder.filePath("bak"));
    store("MinIdle", "0");
    store("UseCpu", "99");
    store("BakDel", "1");
    frmMain window;
    const platform::FlexGrid &list = window.program().BakList;
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Pellastra");
    // The grid has one header row plus 99 entries, and the No column numbers them 1 to 99.
    EXPECT_EQ(list.rows(), 100);
    EXPECT_EQ(list.textMatrix(0, BakListColumn::Original), "オリジナル");
    EXPECT_EQ(list.textMatrix(99, BakListColumn::No), "99");
    EXPECT_EQ(window.CpuUseText->text(), "99");
    EXPECT_TRUE(window.DeleteCheck->isChecked());
    EXPECT_EQ(window.btnStart->text(), "実行");
    // Entry 2 points at a folder that does not exist, so it is judged NG while entry 1 is judged
    // OK.
    EXPECT_EQ((QStringList{list.textMatrix(1, BakListColumn::Judgement), list.textMatrix(2, BakListColumn::Judgement),
                           list.textMatrix(2, BakListColumn::Info)}),
              (QStringList{"OK", "NG", "オリジナル無し"}));

    // Once the program polls, start a run; its pass begins at the next poll.
    ASSERT_TRUE(waitFor([&] { return window.MsgText->text() == "待機中"; }));
    // The answer is queued before the click because the confirmation is shown while click() runs.
    m_dialogs.answerNext(Yes);
    window.btnStart->click();
    ASSERT_FALSE(m_dialogs.shown().isEmpty());
    EXPECT_EQ(m_dialogs.shown().last().prompt, "設定を保存し処理を実行します。宜しいですか？");
    EXPECT_EQ(m_dialogs.shown().last().style, platform::MessageStyle::YesNo | platform::MessageStyle::IconQuestion
                                                  | platform::MessageStyle::DefaultButton2)
        << "Enter answers いいえ";
    EXPECT_EQ(window.btnStart->text(), "停止");
    // The button returns to its idle text only once the pass has ended, and only then is the copy
    // checked.
    ASSERT_TRUE(waitFor([&] { return window.btnStart->text() == "実行"; }));
    EXPECT_EQ(TemporaryFolder::readFile(m_folder.filePath("bak/src/a.txt")), "a");
    EXPECT_TRUE(list.textMatrix(1, BakListColumn::Info).startsWith("COPY_(OK) "));
    EXPECT_TRUE(waitFor([&] { return window.MsgText->text() == "待機中"; }));

    int unloaded = 0;
    QObject::connect(&window, &frmMain::unloaded, [&unloaded] { ++unloaded; });
    // Answering No to the quit prompt from close() keeps the window open with no unloaded signal.
    // mnuEnd_Click then unloads it exactly once.
    m_dialogs.answerNext(No);
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(unloaded, 0);
    window.mnuEnd_Click();
    EXPECT_EQ(unloaded, 1);
    EXPECT_TRUE(window.program().flags().CloseFlag);
    EXPECT_EQ(m_dialogs.prompts().last(), "終了しますか？");
}

// Whoever renames the data folder once Zelquin has started, and puts a folder or a link
// to one of his at its name, gets no settings: they go into the folder opened at the start.
TEST_F(FrmMainTest, AFolderPutAtTheDataFolderNameGetsNoSettings)
{
    const TemporaryFolder elsewhere;
    const QString decoy = elsewhere.makeFolder("decoy");
    store("MinIdle", "1000");
    frmMain window;
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link put at its name" : "a folder put at its name");
        // For this pass, the data folder is moved away and the decoy, or a link to it, is put at
        // its name. isReady stops the pass if the swap failed.
        const platform::testing::SwappedFolder swapped(m_folder.path(), decoy, link);
        ASSERT_TRUE(swapped.isReady());

        // A different value in each pass proves that the file read back holds this pass's save,
        // not the previous one's.
        const QString cpu = link ? "42" : "43";
        window.CpuUseText->setText(cpu);
        window.program().SetteiSub();
        EXPECT_EQ(platform::readProfileString("SETTING", "UseCpu", "", swapped.moved() + "/" + QFileInfo(m_ini).fileName()),
                  cpu);
        EXPECT_EQ(swapped.plantedEntries(), QStringList());
    }
    // The swap is never reported through a dialog.
    EXPECT_TRUE(m_dialogs.shown().isEmpty());
    window.mnuEnd_Click();
}

TEST_F(FrmMainTest, TheEndOfTheDesktopSessionAsksNothing)
{
    frmMain window;
    window.show();
    int unloaded = 0;
    QObject::connect(&window, &frmMain::unloaded, [&unloaded] { ++unloaded; });
    // At logout the session manager has the application quit, which ends its event loop.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_EQ(unloaded, 1);
    EXPECT_TRUE(window.program().flags().CloseFlag);
    EXPECT_EQ(m_dialogs.prompts(), QStringList{});
}

TEST_F(FrmMainTest, AutomaticStartStaysReachableWithoutANotificationArea)
{
    store("AutoStart", "1");
    store("AutoTime", "9999");
    frmMain window;
    EXPECT_EQ(window.btnStart->text(), "停止");
    // Where a tray exists the window hides into it. Without one, it must stay visible and
    // minimized so the running job can still be reached.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        EXPECT_FALSE(window.isVisible());
    else
        EXPECT_TRUE(window.isVisible() && window.isMinimized());
}

} // namespace
} // namespace idlebackup
