/*
 * Tests the folder-compare window against a local FTP test server, with one side a server folder
 * and the other a local tree. A fixture writes the same four-file layout to the server root and
 * the local tree and starts the server. Each test opens a window, sets the two folder paths and
 * gathers or activates. It then checks the status rows, the FTP cache folder, the prompts recorded
 * by the fixture's dialog stub, server logins, standard error and the ini profile. Batch tests set
 * common::BatchMode, and TearDown clears it with BatchFailed so the next test starts clean.
 */
#include "foldercompare/window/window_test_fixture.h"

#include "common/code_backends.h"
#include "common/dialogs/frm_fl_nm_code.h"
#include "common/dialogs/frm_proxy.h"
#include "common/mod_ftp.h"
#include "platform/testing/ftp_test_server.h"
#include "platform/testing/print_to.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace foldercompare {
namespace {

using platform::MessageAnswer::No;
using platform::testing::FtpTestProxy;
using platform::testing::FtpTestServer;
using platform::testing::TemporaryFolder;

// Exact prompt shown before an FTP gather downloads; tests compare recorded prompts to it, so any
// wording change in the window must be made here too.
const QString DownloadQuestion = QStringLiteral("指定のFTPフォルダまたはFTPファイルをダウンロードします。　\r\n"
                                                "宜しいですか？ (次回からは差分ダウンロードなので少し速いです)　\r\n\r\n"
                                                "(注意)FTPファイル名の漢字コード指定は宜しいですか？");

// An FTP side "pub" and a local side: a.txt the same, b.txt changed, c.txt only on the
// server, d.txt only on the local side; all dated to the same whole minute, since
// listings show minutes.
class FtpWindowTest : public testing::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Runs before files are written and the server started, so no connection from an earlier
        // test carries into this one.
        common::FtpDisconnect();
        // A day back, truncated to a whole minute: with now at 1000000 s, 1000000 - 86400 =
        // 913600, and 913600 / 60 * 60 = 913560, dropping 40 s. Listings that show only minutes
        // then still match the local times exactly.
        m_time = QDateTime::fromSecsSinceEpoch((QDateTime::currentSecsSinceEpoch() - 86400) / 60 * 60);
        serverFile("pub/a.txt", "same");
        serverFile("pub/b.txt", "server text");
        serverFile("pub/c.txt", "c");
        localFile("local/a.txt", "same");
        localFile("local/b.txt", "local");
        localFile("local/d.txt", "d");
        // The server starts only after its files exist; ASSERT ends the test if it cannot listen.
        ASSERT_TRUE(m_server.start());
    }
    void TearDown() override
    {
        // These flags are globals, so a batch test would otherwise leak them into the next test.
        common::BatchMode = false;
        common::BatchFailed = false;
        // Cleared with the raw helper because a test may leave names that are not valid in the
        // local code, such as the undecodable name below.
        platform::testing::removeRawContents(m_root.path());
        WindowTest::TearDown();
    }

    void serverFile(const QByteArray &relative, const QByteArray &content)
    {
        // Path and content go in as raw bytes under the server root, then the file is stamped with
        // the fixture's minute.
        platform::testing::writeRawFile(m_root.path(), relative, content);
        platform::testing::setRawFileTime(m_root.path(), relative, m_time);
    }
    void localFile(const QString &relative, const QByteArray &content)
    {
        // Written through the base fixture under m_trees, then stamped with the same minute as the
        // server files so a.txt compares equal.
        file(relative, content);
        platform::testing::setRawFileTime(m_trees.path(), relative.toUtf8(), m_time);
    }

    QDateTime m_time;
    // Declared before m_server because members are built in declaration order, and the server is
    // constructed with this folder's path.
    TemporaryFolder m_root;
    FtpTestServer m_server{m_root.path()};
};

TEST_F(FtpWindowTest, BatchComparisonOfAnFtpSideWithALocalSide)
{
    common::BatchMode = true;
    platform::writeProfileString("DSP", "Data", "0", m_ini);
    platform::writeProfileString("DSP", "UpDtNone", "False", m_ini);
    auto window = openWindow();
    window->Txt_FolderPath[0]->setText(m_server.url("/pub"));
    window->Txt_FolderPath[1]->setText(tree("local"));
    // In batch mode activation gathers and compares both sides without dialogs. c.txt, only on
    // side 0, shows as 削除, and d.txt, only on side 1, shows as 追加.
    window->Form_Activate();
    EXPECT_EQ(statusRows(*window), (QStringList{"|a.txt", "変更|b.txt", "削除|c.txt", "追加|d.txt"}));
    // The typed address gains a trailing slash once it is gathered as a folder.
    EXPECT_EQ(window->Txt_FolderPath[0]->text(), m_server.url("/pub/"));
    EXPECT_EQ(window->GatheredPath[0], m_server.url("/pub/"));
    // The FTP side is compared from its local cache, which holds the downloaded contents.
    EXPECT_EQ(window->SideRoot[0], window->FtpCacheFolder[0]);
    EXPECT_EQ(TemporaryFolder::readFile(window->FtpCacheFolder[0] + "/b.txt"), "server text");
    EXPECT_EQ(m_dialogs.shown().size(), 0);
    EXPECT_FALSE(common::BatchFailed);
}

TEST_F(FtpWindowTest, ASideKeepsTheCodeItsServersNamesWereReadIn)
{
    serverFile("pub/日本.txt", "same");
    localFile("local/日本.txt", "same");
    common::BatchMode = true;
    // SJIS is requested, but the expectation below is that the side keeps UTF8, the code its names
    // were actually read in.
    platform::writeProfileString("FTP", "FlNmCode0", "SJIS", m_ini);
    auto window = openWindow();
    window->Txt_FolderPath[0]->setText(m_server.url("/pub"));
    window->Txt_FolderPath[1]->setText(tree("local"));
    window->Form_Activate();
    EXPECT_EQ(window->SideFileNameCode[0], "UTF8") << "names sent to this server later must be UTF-8";
    EXPECT_TRUE(statusRows(*window).contains("|日本.txt")) << statusRows(*window).join(u' ').toStdString();
}

TEST_F(FtpWindowTest, UnattendedRunsAgainstServersThatBehaveAsRealOnes)
{
    // Every file changed at 33 s past a minute; LIST states only the minute, and only the
    // day for old.txt.
    const QDateTime changed = m_time.addSecs(33);
    // A year back, so by the comment above the LIST line gives only the day for this file.
    const QDateTime old = QDateTime(QDate::currentDate().addYears(-1), QTime(10, 20, 33));
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        platform::testing::setRawFileTime(m_root.path(), QByteArray("pub/") + name, changed);
    for (const char *name : {"a.txt", "b.txt", "d.txt"})
        platform::testing::setRawFileTime(m_trees.path(), QByteArray("local/") + name, changed);
    serverFile("pub/old.txt", "old");
    platform::testing::setRawFileTime(m_root.path(), "pub/old.txt", old);
    localFile("local/old.txt", "old");
    platform::testing::setRawFileTime(m_trees.path(), "local/old.txt", old);
    const QStringList compared = {"|a.txt", "変更|b.txt", "削除|c.txt", "追加|d.txt", "|old.txt"};
    const QString missing = QStringLiteral("フォルダまたはファイルが存在しません　\n");

    using Server = platform::testing::FtpTestServer;
    // One row per server behaviour; an empty rows list means no comparison list is expected at
    // all.
    const struct
    {
        const char *name;
        std::function<void(Server &)> behave;
        QStringList rows;
        bool failed;
        QStringList told; // parts of standard error
    } cases[] = {
        {"LIST", [](Server &server) { server.offerNoMlsd(); }, compared, false, {}},
        {"MLSD", [](Server &) {}, compared, false, {}},
        {"passive mode refused", [](Server &server) { server.refuse("EPSV"), server.refuse("PASV"); }, {}, true,
         {missing + "FTP: unknown PASV reply\n550 PASV refused.\n", "フォルダ１（旧）の情報を取得できませんでした。出力ファイルは作成しません。"}},
        {"a file the server refuses to send", [](Server &server) { server.refuseToSend("/pub/b.txt"); },
         compared, true,
         {"サーバーが送らなかったファイルがあります。一覧の日時とサイズで表示します。　\n\nb.txt : 550 Permission denied.\n"}},
    };
    platform::writeProfileString("DSP", "Data", "0", m_ini);
    platform::writeProfileString("DSP", "UpDtNone", "False", m_ini);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server over the same root, so the refusals set by one case cannot
        // reach the next.
        Server server(m_root.path());
        c.behave(server);
        ASSERT_TRUE(server.start());
        common::BatchMode = true;
        // Reset for each case, since a failing case sets it and the next case expects its own
        // value.
        common::BatchFailed = false;
        auto window = openWindow();
        window->Txt_FolderPath[0]->setText(server.url("/pub"));
        window->Txt_FolderPath[1]->setText(tree("local"));
        ::testing::internal::CaptureStderr();
        window->Form_Activate();
        const QString told = QString::fromLocal8Bit(::testing::internal::GetCapturedStderr());
        EXPECT_EQ(common::BatchFailed, c.failed);
        if (!c.rows.isEmpty()) {
            EXPECT_EQ(statusRows(*window), c.rows);
        } else {
            // With no list expected, the check is only that no gathered name reached the rows.
            EXPECT_FALSE(statusRows(*window).join(u' ').contains("a.txt"));
        }
        for (const QString &part : c.told)
            EXPECT_TRUE(told.contains(part)) << told.toStdString();
    }
}

// A save of the same size in the listed minute after the comparison, on a server that
// lists only minutes: a copy from the window keeps it, as the time to the second that
// the gathering asked for goes with the comparison.
TEST_F(FtpWindowTest, ACopyKeepsASameMinuteSaveOnAServerOfMinutes)
{
    // Restarted without MLSD so the server lists only minutes.
    m_server.stop();
    m_server.offerNoMlsd();
    ASSERT_TRUE(m_server.start());
    common::BatchMode = true;
    auto window = openWindow();
    window->Txt_FolderPath[0]->setText(m_server.url("/pub"));
    window->Txt_FolderPath[1]->setText(tree("local"));
    window->Form_Activate();
    ASSERT_EQ(statusRows(*window).value(1), "変更|b.txt");
    common::BatchMode = false;
    // Same length as the earlier text (11 bytes) and stamped 20 s into the same minute, so size
    // and listed time both still match the comparison.
    platform::testing::writeRawFile(m_root.path(), "pub/b.txt", "SERVER TEXT");
    platform::testing::setRawFileTime(m_root.path(), "pub/b.txt", m_time.addSecs(20));
    m_dialogs.clear();
    // Selects the grid row that holds b.txt.
    window->Grd_Compare->setSelection(2, 1, 2, 4);
    // Recorded answers are used in order: Ok for the first dialog, No for the second.
    m_dialogs.answerNext(platform::MessageAnswer::Ok);
    m_dialogs.answerNext(No);
    window->CopyNewToOld.menu->trigger();
    // Server content unchanged means the copy did not overwrite the newer save.
    EXPECT_EQ(TemporaryFolder::readFile(m_root.path() + "/pub/b.txt"), "SERVER TEXT");
    EXPECT_TRUE(m_dialogs.prompts().join(u' ').contains(QStringLiteral("比較の後に変更された")))
        << m_dialogs.prompts().join(u' ').toStdString();
}

TEST_F(FtpWindowTest, ANewAddressAsksBeforeItsFirstDownloadOnly)
{
    auto window = readyWindow();
    // No to the download question, so nothing is fetched and the info date stays empty.
    m_dialogs.answerNext(No);
    gather(*window, 0, m_server.url("/pub/"));
    EXPECT_EQ(m_dialogs.prompts(), QStringList{DownloadQuestion});
    EXPECT_EQ(window->Txt_FileInfoDate[0]->text(), "");
    EXPECT_FALSE(QFileInfo::exists(window->FtpCacheFolder[0] + "/a.txt"));

    m_dialogs.clear();
    // Asks again because the first gather never downloaded.
    gather(*window, 0, m_server.url("/pub/"));
    EXPECT_EQ(m_dialogs.prompts(), QStringList{DownloadQuestion});
    EXPECT_NE(window->Txt_FileInfoDate[0]->text(), "");
    EXPECT_EQ(statusRows(*window), (QStringList{"|a.txt", "|b.txt", "|c.txt"}));

    m_dialogs.clear();
    window->Txt_FolderPath[0]->setText(m_server.url("/pub/"));
    // Same address as the last completed gather, so no question is asked.
    window->Btn_GetFileInfo_Click(0);
    EXPECT_EQ(m_dialogs.prompts(), QStringList()) << "the same address mirrors only what changed";
}

// An address given on the command line is gathered as a typed one is: the window's first
// activation asks once, logs in once and gathers once, however often the window is
// activated meanwhile.
TEST_F(FtpWindowTest, AnAddressOnTheCommandLineAsksOnceAndLogsInOnce)
{
    platform::writeProfileString("DSP", "Data", "0", m_ini);
    platform::writeProfileString("DSP", "UpDtNone", "False", m_ini);
    auto window = openWindow();
    window->Txt_FolderPath[0]->setText(tree("local"));
    window->Txt_FolderPath[1]->setText(m_server.url("/pub/"));
    // Sides are swapped against the batch test: c.txt, now only on side 1, shows as 追加, and d.txt
    // shows as 削除.
    showAtStart(*window);
    EXPECT_EQ(m_dialogs.prompts().count(DownloadQuestion), 1) << m_dialogs.prompts().join(" | ").toStdString();
    // Exactly one login, however often activation ran while the window was shown.
    EXPECT_EQ(m_server.logins(), QStringList{m_server.user()});
    EXPECT_EQ(statusRows(*window), (QStringList{"|a.txt", "変更|b.txt", "追加|c.txt", "削除|d.txt"}));
    EXPECT_FALSE(m_dialogs.prompts().join(u' ').contains("システムエラー"));
}

TEST_F(FtpWindowTest, ASingleFileSideHasTheCachedFileAsItsRoot)
{
    auto window = readyWindow();
    gather(*window, 1, m_server.url("/pub/b.txt"));
    // For a single file the side's root is the cached file itself, not its folder.
    EXPECT_EQ(window->SideRoot[1], window->FtpCacheFolder[1] + "/b.txt");
    // Each log line is the name, a tab, the time to the second and CRLF.
    EXPECT_EQ(TemporaryFolder::readFile(window->FileInfoLog[1]),
              "b.txt\t" + m_time.toString("yyyy/MM/dd HH:mm:ss").toUtf8() + "\r\n");
}

TEST_F(FtpWindowTest, GathersThroughTheProxy)
{
    FtpTestProxy proxy;
    ASSERT_TRUE(proxy.start());
    auto window = readyWindow();
    // Set directly on the window rather than through the proxy dialog.
    window->Server_FTP = proxy.hostAndPort();
    gather(*window, 0, m_server.url("/pub/"));
    EXPECT_EQ(statusRows(*window), (QStringList{"|a.txt", "|b.txt", "|c.txt"}));
    // The proxy receives the user joined by @ to the real server's host and port.
    EXPECT_EQ(proxy.logins(), QStringList{"alice@" + m_server.hostAndPort()});
}

TEST_F(FtpWindowTest, AServerThatRefusesTheLoginIsAMissingFolder)
{
    auto window = readyWindow();
    // The password is wrong, so the server refuses the login.
    gather(*window, 0, "ftp://alice:guess@" + m_server.hostAndPort() + "/pub/");
    EXPECT_EQ(m_dialogs.prompts(), (QStringList{DownloadQuestion, "フォルダまたはファイルが存在しません　\r\n"
                                                                  "Login denied\r\n530 Authentication failed."}));
    EXPECT_EQ(window->Txt_FileInfoDate[0]->text(), "");
    // A failed login leaves no info log and leaves the title at its base caption.
    EXPECT_FALSE(QFileInfo::exists(window->FileInfoLog[0]));
    EXPECT_EQ(window->windowTitle(), window->BaseCaption);
}

TEST_F(FtpWindowTest, ANameNoCodeDecodesIsLeftOutAndNamed)
{
    // A name in raw bytes that no file-name code decodes.
    serverFile("pub/\x80\xa0.txt", "unreachable");
    auto window = readyWindow();
    gather(*window, 0, m_server.url("/pub/"));
    EXPECT_EQ(m_dialogs.prompts(),
              (QStringList{DownloadQuestion, "未対応のファイル名(UNICODE？)を一覧から除外します。ごめんなさい。　　\r\n\r\n"
                                             "\\x80\\xA0.txt\r\n"}));
    // The undecodable name is left out of the rows; the others still compare.
    EXPECT_EQ(statusRows(*window), (QStringList{"|a.txt", "|b.txt", "|c.txt"}));
}

// Runs `act` on the modal dialog of type Dialog as soon as it shows.
template<typename Dialog>
void whenShown(std::function<void(Dialog *)> act, int triesLeft = 200)
{
    // trigger() on a menu item blocks while its modal dialog runs, so this polls every 10 ms from
    // the nested event loop. After 200 retries, about 2 s, it gives up and records a failure
    // instead of hanging.
    QTimer::singleShot(10, [act, triesLeft] {
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget()))
            act(dialog);
        else if (triesLeft > 0)
            whenShown<Dialog>(act, triesLeft - 1);
        else
            ADD_FAILURE() << "no dialog was shown";
    });
}

TEST_F(FtpWindowTest, TheSettingsMenuOpensTheFtpDialogsOverTheWindowsValues)
{
    auto window = readyWindow();
    const QList<QAction *> items = window->MenuS->actions();
    const qsizetype code = items.indexOf(window->SetFlNmCode);
    // At least 1 so that index code - 1 exists; the next assert keeps code + 2 in range.
    ASSERT_GE(code, 1);
    ASSERT_LT(code + 2, items.size());
    EXPECT_TRUE(items[code - 1]->isSeparator());
    EXPECT_EQ(items[code + 1], window->SetProxy);
    EXPECT_TRUE(items[code + 2]->isSeparator()) << "the FTP pair stands between separators";

    whenShown<common::dialogs::Frm_FlNmCode>([](common::dialogs::Frm_FlNmCode *dialog) {
        // The choice at index 3 sets side 1 to UTF8; side 0 keeps SJIS.
        dialog->Opt_Code1[3]->click();
        dialog->Btn_Ok->click();
    });
    window->SetFlNmCode->trigger();
    EXPECT_EQ(window->SideFileNameCode, (std::array<QString, 2>{"SJIS", "UTF8"}));
    // The choice is also saved to the ini under FTP.
    EXPECT_EQ(platform::readProfileString("FTP", "FlNmCode1", "", m_ini), "UTF8");

    whenShown<common::dialogs::Frm_Proxy>([this](common::dialogs::Frm_Proxy *dialog) {
        dialog->Txt_Proxy_FTP->setText(m_server.hostAndPort());
        dialog->Btn_Ok->click();
    });
    window->SetProxy->trigger();
    EXPECT_EQ(window->Server_FTP, m_server.hostAndPort());
    // The proxy address is saved to the ini in the programs folder, not to m_ini.
    EXPECT_EQ(platform::readProfileString("PROXY", "Server_FTP", "", m_programs.filePath("Linquell.ini")),
              m_server.hostAndPort());
}

} // namespace
} // namespace foldercompare
