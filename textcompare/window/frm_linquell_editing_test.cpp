/*
 * Tests the comparison window's editing commands on real files in a temporary folder: line
 * changes, inserts, deletes and copies, undo and redo, refusals when a file changed after the
 * comparison or cannot be written, code and date changes, and the line-text, colour and wrap-width
 * dialogs. The fixture points the XDG data and config variables into the test folder, so the trash
 * and the desktop settings land there, and restores them after each test. Questions are answered
 * by scripted answers queued with answerNext before a command, and modal dialogs by a runner set
 * on the window. Each test then checks the prompts, the file bytes and the grid rows.
 */
#include "textcompare/window/linquell_window_test_fixture.h"

#include "common/dialogs/frm_code_chg.h"
#include "common/dialogs/frm_date_chg.h"
#include "platform/program_folder.h"
#include "platform/testing/planted_entries.h"
#include "textcompare/window/frm_color_viewer.h"
#include "textcompare/window/frm_len_of_row.h"
#include "textcompare/window/frm_line_text.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

namespace textcompare {
namespace {

using platform::testing::TemporaryFolder;

// Tells a file rewritten in place from one replaced by another file, since only a new file gets a
// different inode.
ino_t inodeOf(const QString &path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

// Rewrites the file `path` in place with `contents` of its size and sets its times back,
// as `touch -r` with a copy made before would; only its status change time then tells.
// The times are set again until that time has moved on, which it does once the system's
// coarse clock has ticked.
void rewriteKeepingTimes(const QString &path, const QByteArray &contents)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before = {};
    ASSERT_EQ(::stat(name.constData(), &before), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The new contents must match the file's size, so that neither size nor times reveal the
    // change.
    ASSERT_EQ(qint64(contents.size()), file.size());
    ASSERT_EQ(file.write(contents), contents.size());
    file.close();
    // The access and modification times from before the write, in the order utimensat takes them.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    struct stat after = {};
    do {
        ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
        ASSERT_EQ(::stat(name.constData(), &after), 0);
    } while (after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
    // Nanoseconds are checked as well, since the window could tell a modification time that was
    // only restored to the second.
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// A compared window whose trash and desktop settings lie in the test's folder.
class FrmLinquellEditingTest : public testing::LinquellWindowTest
{
protected:
    void SetUp() override
    {
        // The variables are saved before they change, so TearDown can put each one back.
        LinquellWindowTest::SetUp();
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            m_savedEnvironment.append({name, qgetenv(name)});
        // The data home holds the trash, later read under data/Trash/files; the config home holds
        // mimeapps.list.
        qputenv("XDG_DATA_HOME", m_folder.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_folder.filePath("config").toUtf8());
        // Each test starts from this state with the two files already compared: the first test
        // edits row 2 without comparing first.
        setPaths(m_file1, m_file2);
        m_window->resize(900, 600);
        m_window->show();
        m_window->Form_Activate();
    }
    void TearDown() override
    {
        LinquellWindowTest::TearDown();
        for (const auto &[name, value] : m_savedEnvironment) {
            // A null value means the variable was unset before SetUp, so it is unset again rather
            // than set to an empty string.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    // The column picks the file a command acts on; the tests below use columns 2 and 3 for file 1
    // and 4 and 5 for file 2.
    void select(int firstRow, int lastRow, int col) { m_window->Grd_Compare->setSelection(firstRow, col, lastRow, col); }
    QByteArray file1() const { return TemporaryFolder::readFile(m_file1); }
    QByteArray file2() const { return TemporaryFolder::readFile(m_file2); }

    // Each variable's value before SetUp; a null QByteArray stands for an unset variable.
    QList<std::pair<const char *, QByteArray>> m_savedEnvironment;
};

TEST_F(FrmLinquellEditingTest, OneLineChangeUndoAndRedo)
{
    // Row 2, column 4: file 2's side of the second line, which file 1 holds as "two" and file 2 as
    // "2".
    m_window->Grd_Compare->setCurrentCell(2, 4);
    // The runner plays the user in the modal line-text dialog: index 0 is file 1's line, index 1
    // file 2's, and the judge box marks each differing character with '*'.
    m_window->setModalRunner([](QDialog &dialog) {
        auto &lineText = static_cast<Frm_LineText &>(dialog);
        EXPECT_EQ(lineText.Txt_LineText[0]->text(), "two");
        EXPECT_EQ(lineText.Txt_ChrJudge[1]->text(), "*");
        EXPECT_TRUE(lineText.Btn_SaveText[1]->isEnabled());
        lineText.Txt_LineText[1]->setText("zwei");
        lineText.Btn_SaveText[1]->click();
    });
    // Yes answers the confirmation, which also announces the trash backup before the first change.
    m_dialogs.answerNext(platform::MessageAnswer::Yes);
    m_window->LineText_Click();
    EXPECT_EQ(m_dialogs.prompts(), QStringList{"ファイルを変更(行変更)します。宜しいですか？    \r\n"
                                               "念のため初回変更前にごみ箱へバックアップします。      \r\n\r\n"
                                               + m_file2 + "    "});
    EXPECT_EQ(file2(), "one\nzwei\nthree\nfour\n");
    EXPECT_EQ(gridRow(2), (QStringList{"2", "変更", "2", "two", "zwei", "2"})) << "compared again";
    // The backup went to the trash under the data home set in SetUp, under the file's own name.
    EXPECT_EQ(QDir(m_folder.filePath("data/Trash/files")).entryList(QDir::Files), QStringList{"b.txt"});
    EXPECT_EQ(m_window->FileEditing.LastEditPath, m_file2);
    m_window->Grd_Compare->setCurrentCell(1, 3);
    EXPECT_TRUE(m_window->EditRedo.menu->isEnabled()) << "offered with the file commands of either side";

    // EditRedo_Click undoes the last edit, and a second call swaps back, so repeated calls toggle
    // between the two contents.
    m_window->EditRedo_Click();
    EXPECT_EQ(file2(), "one\n2\nthree\nfour\n");
    m_window->EditRedo_Click();
    EXPECT_EQ(file2(), "one\nzwei\nthree\nfour\n") << "a second undo redoes";
    const QString undoQuestion = "最後の編集を元に戻して、ファイルを変更します。宜しいですか？    \r\n\r\n" + m_file2 + "    ";
    // mid(1) skips the confirmation of the line change itself.
    EXPECT_EQ(m_dialogs.prompts().mid(1), (QStringList{undoQuestion, undoQuestion})) << "undo and redo ask first";

    // Insert above and delete through the selection on file 1.
    select(2, 3, 3);
    // Inserting over rows 2 and 3 adds one empty line for each selected row above "two":
    // "one\ntwo\nthree\n" becomes "one\n\n\ntwo\nthree\n".
    m_window->LineInsert1_Click();
    EXPECT_EQ(file1(), "one\n\n\ntwo\nthree\n");
    EXPECT_EQ(m_window->Cmb_FileCode[0]->currentText(), "SJIS") << "judged again after the lists went to automatic";
    select(2, 3, 2);
    // After the new comparison, rows 2 and 3 hold the two empty lines, so deleting them gives the
    // original file 1 back.
    m_window->LineDelete_Click();
    EXPECT_EQ(file1(), "one\ntwo\nthree\n");
    select(2, 4, 5);
    // Copying rows 2 to 4 from file 2's column writes "zwei", "three" and "four" over file 1's
    // lines in those rows, so file 1 then equals file 2.
    m_window->LineCopy_Click();
    EXPECT_EQ(file1(), "one\nzwei\nthree\nfour\n") << "file 2's lines over file 1's rows";
}

// Whoever renames the window's work folder once it has started, and puts a folder or a
// link to one of his at its name, gets no copy of an edited file: the undo copy goes into
// the work folder that the window opened and checked, and undo takes it from there.
TEST_F(FrmLinquellEditingTest, AFolderPutAtTheWorkFolderNameReceivesNoUndoCopy)
{
    const TemporaryFolder elsewhere;
    const QString decoy = elsewhere.makeFolder("decoy");
    // The name the window's work folder has inside the test folder.
    const QString work = m_folder.filePath(platform::executableName() + "001");
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link put at its name" : "a folder put at its name");
        // moved() is where the folder the window opened now lies, and the undo copy is expected
        // there; plantedEntries() lists anything that reached the decoy, which must stay empty.
        const platform::testing::SwappedFolder swapped(work, decoy, link);
        ASSERT_TRUE(swapped.isReady());

        select(2, 2, 3);
        m_dialogs.answerNext(platform::MessageAnswer::Yes);
        m_window->LineDelete_Click();
        EXPECT_EQ(file1(), "one\nthree\n");
        EXPECT_TRUE(QFileInfo::exists(swapped.moved() + "/" + platform::executableName() + "5.tmp"));
        m_dialogs.answerNext(platform::MessageAnswer::Yes);
        m_window->EditRedo_Click();
        EXPECT_EQ(file1(), "one\ntwo\nthree\n") << "undone from the copy in the folder opened";
        EXPECT_EQ(swapped.plantedEntries(), QStringList());
    }
}

TEST_F(FrmLinquellEditingTest, RefusedEditsChangeNothing)
{
    const QByteArray original1 = file1();
    const QByteArray original2 = file2();
    // Each case spoils the edit in one way before a command writes file 1 (side 0, deleting row 2)
    // or file 2 (side 1, the line-text dialog); prompt is the start of the first message expected.
    const struct
    {
        const char *name;
        std::function<void(Frm_Linquell &window, const QString &file1)> prepare;
        int side;
        QString prompt;
    } cases[] = {
        {"changed by another program, not overwritten",
         [](Frm_Linquell &, const QString &path) {
             QFile file(path);
             file.open(QIODevice::Append);
             file.write("added elsewhere\n");
         },
         0, "このファイルは比較した後に他のプログラムで変更されています。"},
        {"rewritten in place to the same size, its time set back", [](Frm_Linquell &, const QString &path) {
             rewriteKeepingTimes(path, "one\nTWO\nthree\n");
         },
         0, "このファイルは比較した後に他のプログラムで変更されています。"},
        {"a read-only file",
         [](Frm_Linquell &, const QString &path) { QFile::setPermissions(path, QFileDevice::ReadOwner); }, 0,
         "ファイルを変更出来ませんでした。　\r\n(読み取り専用のファイルです)"},
        {"a character that Shift-JIS cannot write",
         [](Frm_Linquell &window, const QString &) {
             window.setModalRunner([](QDialog &dialog) {
                 auto &lineText = static_cast<Frm_LineText &>(dialog);
                 lineText.Txt_LineText[1]->setText(QStringLiteral("\U0001F600"));
                 lineText.Btn_SaveText[1]->click();
             });
         },
         1, "ファイルを変更出来ませんでした。　\r\n(SJIS で表せない文字があります。)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the original file 1, compared anew, with any dialog from that
        // comparison cleared.
        m_folder.writeFile("a.txt", original1);
        m_window->Btn_DiffList_Click();
        m_dialogs.clear();
        c.prepare(*m_window, m_file1);
        const QByteArray before = file1();
        // No answers any later question, so a case that reaches a confirmation still writes
        // nothing.
        m_dialogs.answerNext(platform::MessageAnswer::No);
        if (c.side == 0) {
            select(2, 2, 3);
            m_window->LineDelete_Click();
        } else {
            m_window->Grd_Compare->setCurrentCell(2, 4);
            m_window->LineText_Click();
        }
        ASSERT_FALSE(m_dialogs.shown().isEmpty());
        EXPECT_TRUE(m_dialogs.shown()[0].prompt.startsWith(c.prompt)) << m_dialogs.shown()[0].prompt.toStdString();
        EXPECT_EQ(file1(), before);
        EXPECT_EQ(file2(), original2);
        // An empty LastEditPath shows that a refused edit leaves nothing to undo.
        EXPECT_EQ(m_window->FileEditing.LastEditPath, "");
        // Write permission comes back for the next case, since the read-only case takes it away.
        QFile::setPermissions(m_file1, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Rows past the grid's limit still hold the lines below the selection: deleting rows
    // that hold no line of file 1 keeps every line.
    const QString longer = m_folder.writeFile("c.txt", "one\nX\nY\nZ\ntwo\nthree\n");
    setPaths(m_file1, longer);
    // The grid is cut after three rows of a comparison of three lines with six; the Ok answer is
    // queued for that comparison.
    m_window->LineMax = 3;
    m_dialogs.answerNext(platform::MessageAnswer::Ok);
    m_window->Btn_DiffList_Click();
    // Rows 2 and 3 hold "X" and "Y", lines of c.txt only, so file 1 has no line there and deleting
    // them keeps "one\ntwo\nthree\n".
    select(2, 3, 3);
    m_dialogs.answerNext(platform::MessageAnswer::Yes);
    m_window->LineDelete_Click();
    EXPECT_EQ(file1(), original1);
    // The limit and the paths go back, so the wrap-width check below compares the fixture's files.
    m_window->LineMax = 50000;
    setPaths(m_file1, m_file2);

    // Display lines of a wrap width are no file lines.
    m_window->LenOfRow = 2;
    // With a wrap width of 2 the grid shows display lines, so delete is disabled, and calling it
    // anyway leaves the file unchanged.
    m_window->Btn_DiffList_Click();
    select(2, 2, 3);
    EXPECT_FALSE(m_window->LineDelete.menu->isEnabled());
    m_window->LineDelete_Click();
    EXPECT_EQ(file1(), original1);
}

TEST_F(FrmLinquellEditingTest, WhatAnotherProgramWroteGoesToTheTrashBeforeItIsOverwritten)
{
    using platform::MessageAnswer::Yes;
    // Contents of each file in the trash, sorted so the check depends neither on the trash's file
    // names nor on their order.
    const auto trashed = [this] {
        QByteArrayList contents;
        const QDir trash(m_folder.filePath("data/Trash/files"));
        for (const QString &name : trash.entryList(QDir::Files))
            contents.append(TemporaryFolder::readFile(trash.filePath(name)));
        std::sort(contents.begin(), contents.end());
        return contents;
    };
    // Style of the first message shown, or -1 when none was shown.
    const auto questionStyle = [this] {
        return m_dialogs.shown().isEmpty() ? -1 : m_dialogs.shown().first().style;
    };
    select(2, 2, 3);
    m_dialogs.answerNext(Yes);
    m_window->LineDelete_Click();
    ASSERT_EQ(file1(), "one\nthree\n");

    // Changed by another program since the comparison: overwritten only on はい.
    m_folder.writeFile("a.txt", "one\nthree\ntheirs\n");
    m_dialogs.clear();
    // One Yes answers the warning about the other program's change and the other the delete's
    // confirmation.
    m_dialogs.answerNext(Yes);
    m_dialogs.answerNext(Yes);
    select(3, 3, 3);
    m_window->LineDelete_Click();
    EXPECT_TRUE(m_dialogs.prompts().value(0).startsWith("このファイルは比較した後に他のプログラムで変更されています。"));
    EXPECT_EQ(questionStyle(), platform::MessageStyle::YesNo | platform::MessageStyle::DefaultButton2)
        << "いいえ is the default button";
    // The delete works on the lines as compared, so "theirs" is lost from the file, and the trash
    // holds the other program's version.
    EXPECT_EQ(file1(), "one\n");
    // Both the first backup and the overwritten version of the other program are in the trash.
    EXPECT_EQ(trashed(), (QByteArrayList{"one\nthree\ntheirs\n", "one\ntwo\nthree\n"}))
        << "not only before the first change";

    // The same for an undo over another program's change.
    m_folder.writeFile("a.txt", "theirs again\n");
    m_dialogs.clear();
    m_dialogs.answerNext(Yes);
    m_window->EditRedo_Click();
    EXPECT_TRUE(m_dialogs.prompts().value(0).startsWith("このファイルは最後の編集の後に他のプログラムで変更されています。"));
    EXPECT_EQ(questionStyle(), platform::MessageStyle::YesNo | platform::MessageStyle::DefaultButton2);
    // The undo restores the contents from before the last delete, and "theirs again" goes to the
    // trash first.
    EXPECT_EQ(file1(), "one\nthree\ntheirs\n");
    EXPECT_EQ(trashed(), (QByteArrayList{"one\nthree\ntheirs\n", "one\ntwo\nthree\n", "theirs again\n"}));

    // Another file renamed over it is no file to undo: refused at once, nothing asked.
    const QString other = m_folder.writeFile("other.txt", "another file\n");
    // rename puts another file, with another inode, at file 1's path, which undo refuses without
    // asking.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(m_file1).constData()), 0);
    m_dialogs.clear();
    m_window->EditRedo_Click();
    EXPECT_EQ(m_dialogs.prompts(),
              QStringList{"元に戻せませんでした。　\r\n(別のファイルに置き換えられています)\r\n\r\n" + m_file1});
    EXPECT_EQ(file1(), "another file\n");
}

TEST_F(FrmLinquellEditingTest, FileCommandsOnTheCurrentColumnsFile)
{
    // Column 1 is the state column, which belongs to neither file, so both commands do nothing.
    m_window->Grd_Compare->setCurrentCell(1, 1);
    m_window->CodeChg_Click();
    m_window->DateChg_Click();
    EXPECT_TRUE(m_dialogs.shown().isEmpty()) << "no side in the state column";

    m_window->Grd_Compare->setCurrentCell(1, 3);
    // SJIS and LF are what the window judged file 1 to be; the runner asks for UNICODE with CRLF
    // instead.
    m_window->setModalRunner([](QDialog &dialog) {
        auto &codes = static_cast<common::dialogs::Frm_CodeChg &>(dialog);
        EXPECT_EQ(codes.Cmb_Code[0]->currentText(), "SJIS");
        EXPECT_EQ(codes.Cmb_Code[2]->currentText(), "LF");
        codes.Cmb_Code[1]->setCurrentText("UNICODE");
        codes.Cmb_Code[2]->setCurrentText("CRLF");
        codes.Btn_OK->click();
    });
    m_window->CodeChg_Click();
    // UNICODE gives two little-endian bytes for each character and no byte-order mark:
    // "one\r\ntwo\r\nthree\r\n" has 17 characters, so 34 bytes.
    EXPECT_EQ(file1(), QByteArray("o\0n\0e\0\r\0\n\0t\0w\0o\0\r\0\n\0t\0h\0r\0e\0e\0\r\0\n\0", 34));
    EXPECT_EQ(m_window->Cmb_FileCode[0]->currentText(), "UNICODE") << "judged again";
    EXPECT_EQ(m_window->FileEditing.LastEditPath, "") << "a conversion is no edit to undo";

    // The same code and line ends again: the converted bytes are the file's own.
    const QByteArray converted = file1();
    // The inode taken before the conversion shows whether the file was replaced instead of left
    // alone.
    const ino_t inode = inodeOf(m_file1);
    m_window->setModalRunner([](QDialog &dialog) { static_cast<common::dialogs::Frm_CodeChg &>(dialog).Btn_OK->click(); });
    m_dialogs.clear();
    m_window->CodeChg_Click();
    // The first prompt asks for the conversion; the second tells that nothing was written.
    EXPECT_EQ(m_dialogs.prompts().value(1),
              "既に変換後の文字コード(UNICODE)と改行コードのため書き換えませんでした。　\r\n\r\n" + m_file1)
        << "asked first, then told";
    EXPECT_EQ(file1(), converted);
    EXPECT_EQ(inodeOf(m_file1), inode) << "the file is not replaced";

    m_window->setModalRunner([](QDialog &dialog) {
        auto &date = static_cast<common::dialogs::Frm_DateChg &>(dialog);
        EXPECT_EQ(date.Lbl_Message->text(), "ファイル１（旧）側のファイルを日時変更します。\r\n作成日時/更新日時が変更されます。");
        // Year, month, day, hour, minute and second for the six boxes in turn.
        const char *parts[6] = {"2001", "2", "3", "4", "5", "6"};
        for (int index = 0; index < 6; ++index)
            date.Txt_DateTime[index]->setText(parts[index]);
        date.Btn_OK->click();
    });
    m_dialogs.clear();
    m_window->DateChg_Click();
    EXPECT_EQ(QFileInfo(m_file1).lastModified(), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    QFile::setPermissions(m_file1, QFileDevice::ReadOwner);
    // Compared again: new permissions alone are a change since the comparison.
    m_window->Btn_DiffList_Click();
    m_window->Grd_Compare->setCurrentCell(1, 3);
    m_window->DateChg_Click();
    // A read-only file 1 makes the date change fail with a message naming the file.
    EXPECT_EQ(m_dialogs.prompts(), QStringList{"ファイル日時変更出来ませんでした。　\r\n\r\n" + m_file1});
    QFile::setPermissions(m_file1, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // File 2's list is set to BIN and column 4 is on file 2's side, so its code change is refused.
    m_window->Cmb_FileCode[1]->setCurrentText("BIN");
    m_window->Grd_Compare->setCurrentCell(1, 4);
    m_dialogs.clear();
    m_window->CodeChg_Click();
    EXPECT_EQ(m_dialogs.prompts(), QStringList{"バイナリファイルの文字コード変換は出来ません　　"});

    const QString plain = m_folder.writeFile("plain", "x\n");
    // A desktop entry in the data home, made the text/plain default by the config home's
    // mimeapps.list, is the program OpenExt_Click starts; m_starts records the start.
    m_folder.writeFile("data/applications/editor.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/true %F\n");
    m_folder.writeFile("config/mimeapps.list", "[Default Applications]\ntext/plain=editor.desktop;\n");
    m_window->Txt_FilePath[1]->setText(plain);
    m_dialogs.clear();
    m_dialogs.answerNext(platform::MessageAnswer::Yes);
    m_window->OpenExt_Click();
    ASSERT_EQ(m_starts.starts().size(), 1) << "a file without an extension opens as a text";
    EXPECT_EQ(m_starts.starts()[0].arguments, QStringList{plain});
    m_window->Properties_Click();
    ASSERT_EQ(m_dialogs.shown().size(), 2);
    // Properties_Click shows the file's properties as a second message, starting with its name.
    EXPECT_TRUE(m_dialogs.shown()[1].prompt.startsWith("名前 : plain\r\n"));
}

TEST(FrmLineText, MarksMirrorsAndKeepsItsHeight)
{
    QString line1 = "a\tbc";
    QString line2 = " \tbd";
    bool saved1 = true;
    bool saved2 = true;
    Frm_LineText dialog(line1, line2, saved1, saved2, nullptr);
    // The dialog clears both saved flags when it is built.
    EXPECT_FALSE(saved1 || saved2);
    // Comparing "a\tbc" with " \tbd" position by position: 'a' against a space gives '*', the tab
    // is kept, 'b' against 'b' gives a space and 'c' against 'd' gives '*'.
    EXPECT_EQ(dialog.Txt_ChrJudge[0]->text(), "*\t *");
    dialog.Txt_LineText[0]->setText("edited");
    EXPECT_EQ(dialog.Txt_ChrJudge[0]->text(), "*\t *") << "computed once";

    // Releasing a key with Shift copies the selection of one box into the other box.
    dialog.Txt_LineText[0]->setSelection(1, 2);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::ShiftModifier);
    QCoreApplication::sendEvent(dialog.Txt_LineText[0], &release);
    EXPECT_EQ(dialog.Txt_LineText[1]->selectionStart(), 1);
    EXPECT_EQ(dialog.Txt_LineText[1]->selectionLength(), 2);

    dialog.resize(100, 300);
    // The dialog keeps a fixed height and a minimum width, so 100 by 300 becomes MinimumWidth by
    // Height.
    EXPECT_EQ(dialog.size(), QSize(LineTextLayout::MinimumWidth, LineTextLayout::Height));
    dialog.resize(900, 73);
    dialog.Form_Resize();
    const LineTextLayout layout = LineTextLayout::forWidth(900);
    // At a width of 900 each text box takes all but 125 pixels.
    EXPECT_EQ(layout.boxWidth, 900 - 125);
    EXPECT_EQ(dialog.Txt_LineText[1]->width(), layout.boxWidth);
    EXPECT_EQ(dialog.Btn_SaveText[0]->x(), layout.buttonLeft);

    // Side 0's save button writes back only its own line and flag.
    dialog.Btn_SaveText[0]->click();
    EXPECT_EQ(line1, "edited");
    EXPECT_TRUE(saved1);
    EXPECT_FALSE(saved2);
}

TEST(ViewerSettingDialogs, ColourAndWrapWidth)
{
    platform::testing::TemporaryFolder folder;
    platform::testing::ScriptedDialogs dialogs;
    const QString ini = folder.filePath("Linquell.ini");
    DiffColors colors;
    {
        // The dialog shows the colours in hex boxes and writes them to colors and the ini only
        // when its OK button is clicked.
        Frm_Color dialog(colors, ini);
        EXPECT_EQ(dialog.Txt_Color[3]->text(), "0000FF");
        dialogs.chooseNextColor(0x123456);
        // A double-click opens the colour chooser, which returns the colour queued by
        // chooseNextColor.
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog.Txt_Color[0], &doubleClick);
        EXPECT_EQ(dialog.Txt_Color[0]->text(), "123456");
        dialog.Txt_Color[2]->setText("xyz");
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &escape);
        EXPECT_EQ(colors, DiffColors{}) << "nothing before the button";
        dialog.Btn_Ok->click();
    }
    EXPECT_EQ(colors.DIFFCUPD, 0x123456u);
    EXPECT_EQ(colors.DIFFCDEL, 0u);
    // The ini holds each colour as hex text without leading zeros, as "FF" and "0" show.
    EXPECT_EQ(platform::readProfileString("DSP", "DIFFCNO1", "", ini), "FF");
    EXPECT_EQ(platform::readProfileString("DSP", "DIFFCDEL", "", ini), "0");

    // A negative width stands for wrapping turned off: -8 shows an unchecked box holding 8.
    qint32 width = -8;
    Frm_LenOfRow wrap(width);
    EXPECT_FALSE(wrap.Chk_LenOfRow->isChecked());
    EXPECT_EQ(wrap.Txt_LenOfRow->text(), "8");
    wrap.Chk_LenOfRow->setChecked(true);
    wrap.Txt_LenOfRow->setText("7");
    dialogs.answerNext(platform::MessageAnswer::No);
    wrap.Btn_OK->click();
    EXPECT_EQ(width, -8) << "No keeps the dialog open";
    wrap.Txt_LenOfRow->setText("abc");
    // A box that does not hold a number reports a type error through the saved-error message and
    // keeps the width.
    wrap.Btn_OK->click();
    EXPECT_EQ(dialogs.prompts().last(), "システムエラー : Btn_OK_Click\r\n型が一致しません。");
    wrap.Txt_LenOfRow->setText("7");
    wrap.Btn_OK->click();
    // The 7 that was typed comes back as 8, so the dialog adjusts the value rather than storing it
    // as typed.
    EXPECT_EQ(width, 8);
}

} // namespace
} // namespace textcompare
