#include "common/common_module.h"
#include "common/saved_error.h"

#include "platform/program_folder.h"
#include "platform/testing/print_to.h"
#include "platform/testing/scripted_dialogs.h"
#include "platform/testing/temporary_folder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace common {
namespace {

using platform::testing::ScriptedDialogs;

class ShowMsgTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        BatchMode = false;
        BatchFailed = false;
    }
    ScriptedDialogs m_dialogs;
};

TEST_F(ShowMsgTest, BatchAnswersWithoutABox)
{
    BatchMode = true;
    const struct
    {
        int buttons;
        int batchDefault;
        int expected;
    } cases[] = {
        {0, 0, 1}, {1, 0, 1}, {2, 0, 0}, {3, 0, 6}, {4, 0, 6}, {5, 0, 2},
        {36, 0, 0}, {4 + 256, 0, 0}, {4, 7, 7}, {0, 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.buttons);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ShowMsg("prompt", c.buttons, "", "", 0, c.batchDefault), c.expected);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), (c.buttons & 0x0F) == 0 ? "prompt\n" : "")
            << "notices are written, questions answered without a word";
    }
    EXPECT_TRUE(m_dialogs.shown().isEmpty());
}

TEST_F(ShowMsgTest, NamesInBatchMessagesStayOnTheirLine)
{
    BatchMode = true;
    const struct
    {
        QString path;
        const char *written;
    } cases[] = {
        {"plain/名前.txt", "plain/名前.txt"},
        {"a\nb\r\nc\td\x1b\x7f.txt", "a\\nb\\r\\nc\\td\\x1b\\x7f.txt"},
        {"ftp://user:pa:ss@host/dir@x/f.txt", "ftp://user:****@host/dir@x/f.txt"},
        {"ftp://host/f.txt", "ftp://host/f.txt"},
        {"HTTP://user:secret@host:8080/f.txt", "HTTP://user:****@host:8080/f.txt"},
        {"https://user:secret@host/f.txt", "https://user:****@host/f.txt"},
        {"ftps://user:secret@host:990/f.txt", "ftps://user:****@host:990/f.txt"},
        {"file://user:secret@host/f.txt", "file://user:****@host/f.txt"},
        {"ftp://user:se/cr@et@host/dir@x/f.txt", "ftp://user:****@host/dir@x/f.txt"},
        {"ftp://host:2121/dir/a:b@c.txt", "ftp://host:2121/dir/a:b@c.txt"},
        {"file:///home/a:b@c.txt", "file:///home/a:b@c.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written);
        ::testing::internal::CaptureStderr();
        ShowMsg("見つかりません\r\n" + PrintablePath(c.path) + "\x01");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string("見つかりません\n") + c.written + "\\x01\n");
    }
}

TEST_F(ShowMsgTest, InteractiveAsksTheUser)
{
    m_dialogs.answerNext(7);
    EXPECT_EQ(ShowMsg("処理を中止しますか？", 4, "Dirgleam"), 7);
    ASSERT_EQ(m_dialogs.shown().size(), 1);
    EXPECT_EQ(m_dialogs.shown()[0].prompt, "処理を中止しますか？");
    EXPECT_EQ(m_dialogs.shown()[0].style, 4);
    EXPECT_EQ(m_dialogs.shown()[0].title, "Dirgleam");
}

// A procedure that passes its failure on, and the caller that reports it.
void exportThatFails()
{
    try {
        throw Failure(9999, "modFtp", "接続できません");
    } catch (...) {
        SaveErr();
        RaiseSavedErr();
    }
}

TEST_F(ShowMsgTest, PassedOnFailureIsReportedUnderTheCallersName)
{
    try {
        exportThatFails();
        FAIL() << "the failure must reach the caller";
    } catch (...) {
        SaveErr();
        ReportSavedErr("Form_Activate");
    }
    EXPECT_EQ(SavedErr().Number, 9999);
    EXPECT_EQ(SavedErr().Source, "modFtp");
    ASSERT_EQ(m_dialogs.shown().size(), 1);
    EXPECT_EQ(m_dialogs.shown()[0].prompt, "システムエラー : Form_Activate\r\n接続できません");
    EXPECT_EQ(m_dialogs.shown()[0].style, 0);
    EXPECT_EQ(m_dialogs.shown()[0].title, "");
    EXPECT_FALSE(BatchFailed);
}

TEST_F(ShowMsgTest, ReportInBatchMarksTheRunFailed)
{
    BatchMode = true;
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        SaveErr();
        ReportSavedErr("BatHtmlSave");
    }
    EXPECT_TRUE(BatchFailed);
    EXPECT_EQ(SavedErr().Description, "disk full");
    EXPECT_TRUE(m_dialogs.shown().isEmpty());
}

TEST_F(ShowMsgTest, ViewerReportShowsTheStoredRecordEvenInBatch)
{
    BatchMode = true;
    SaveErr(75, "Linquell", "フォルダを作成できません。 /tmp/x");
    ShowSavedErr("CreateFolder");
    EXPECT_EQ(SavedErr().Number, 75);
    EXPECT_EQ(SavedErr().Source, "Linquell");
    ASSERT_EQ(m_dialogs.shown().size(), 1);
    EXPECT_EQ(m_dialogs.shown()[0].prompt, "システムエラー : CreateFolder\r\nフォルダを作成できません。 /tmp/x");
    EXPECT_EQ(m_dialogs.shown()[0].style, 0);
    EXPECT_EQ(m_dialogs.shown()[0].title, "");
    EXPECT_FALSE(BatchFailed);
}

TEST(GetIniValue, DefaultsAndStoredValues)
{
    platform::testing::TemporaryFolder folder;
    const QString ini = folder.writeFile("Dirgleam.ini", "[DSP]\nRccBakup=false\nPath0=\nExt0=*.txt,フォルダ/\n");
    EXPECT_EQ(GetIniValue("DSP", "RccBakup", "True", ini), "false");
    EXPECT_EQ(GetIniValue("DSP", "Path0", "x", ini), "");
    EXPECT_EQ(GetIniValue("DSP", "Ext0", "", ini), "*.txt,フォルダ/");
    EXPECT_EQ(GetIniValue("DSP", "Nomi", "0", ini), "0");
    EXPECT_EQ(GetIniValue("DSP", "Nomi", "0", folder.filePath("missing.ini")), "0");
}

TEST(ReadIniValues, FlagsAndColoursFallBackToTheirDefaults)
{
    platform::testing::TemporaryFolder folder;
    const QString ini =
        folder.writeFile("Linquell.ini", "[DSP]\nOff=False\nLower=false\nEmpty=\nRed=ff\nWide=1FFFFBB\nNone=xyz\n");
    const struct
    {
        const char *key;
        bool defaultValue;
        bool flag;
    } flags[] = {
        {"Off", true, false}, {"Lower", false, true}, {"Empty", false, true},
        {"Missing", false, false}, {"Missing", true, true},
    };
    for (const auto &c : flags) {
        SCOPED_TRACE(std::string(c.key) + (c.defaultValue ? " on" : " off"));
        EXPECT_EQ(ReadIniFlag("DSP", c.key, c.defaultValue, ini), c.flag);
    }
    EXPECT_TRUE(ReadIniFlag("DSP", "Off", true, folder.filePath("missing.ini")));

    const struct
    {
        const char *key;
        quint32 color;
    } colors[] = {{"Red", 0xFF}, {"Wide", 0xFFFFBB}, {"None", 0x88FFFF}, {"Empty", 0x88FFFF}, {"Missing", 0x88FFFF}};
    for (const auto &c : colors) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ReadIniColor("DSP", c.key, 0x88FFFF, ini), c.color);
    }
}

// After an upgrade that moved the settings to the data folder (the programs' folder may
// be written by a team, or the user is the superuser), the old settings file beside the
// programs is named, with why it is not used and where the settings now go.
TEST(SettingsFileRefusal, NamesAnOldSettingsFileBesideTheProgramsThatIsNotUsed)
{
    const QString programs = platform::executableFolder();
    const QString problem = platform::programFolderProblem(programs);
    if (problem.isEmpty())
        GTEST_SKIP() << "the programs' folder serves as the settings folder here (run as root to see it refused)";
    platform::testing::TemporaryFolder data;
    const QString name = QStringLiteral("Upgraded%1.ini").arg(::getpid());
    const QString used = data.writeFile(name, "[DSP]\n");
    const QString old = programs + u'/' + name;
    {
        QFile file(old);
        if (!file.open(QIODevice::WriteOnly))
            GTEST_SKIP() << "an old settings file cannot be put beside the programs here";
    }
    const QString message = SettingsFileRefusal(used);
    QFile::remove(old);
    EXPECT_TRUE(message.contains(old) && message.contains(problem) && message.contains(used)) << message.toStdString();
    EXPECT_TRUE(SettingsFileRefusal(used).isEmpty()) << "nothing to name once the old file is gone";
}

} // namespace
} // namespace common
