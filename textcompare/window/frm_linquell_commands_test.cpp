#include "textcompare/window/linquell_window_test_fixture.h"

#include "platform/held_folder.h"
#include "platform/testing/planted_entries.h"
#include "platform/widgets/flex_grid_view.h"
#include "textcompare/window/frm_editor.h"
#include "textcompare/window/frm_search.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QShortcutEvent>
#include <QUrl>

#include <sys/stat.h>

namespace textcompare {
namespace {

using platform::testing::TemporaryFolder;

// Records the pages and files that the window asks the desktop to open.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

class FrmLinquellCommandsTest : public testing::LinquellWindowTest
{
protected:
    // A window that has compared the two files, shown so that its grid has a size.
    void compared()
    {
        setPaths(m_file1, m_file2);
        m_window->resize(900, 600);
        m_window->show();
        m_window->Form_Activate();
    }
    void selectCell(int row, int col) { m_window->Grd_Compare->setCurrentCell(row, col); }
};

TEST_F(FrmLinquellCommandsTest, SwapExchangesPathsAndCodesAndKeepsTheLinesInView)
{
    compared();
    m_window->Cmb_FileCode[1]->setCurrentIndex(FileCodeIndex::Utf8);
    m_window->Grd_Compare->setCurrentCell(3, 4);
    m_window->Change1To2_Click();
    EXPECT_EQ(m_window->Txt_FilePath[0]->text(), m_file2);
    EXPECT_EQ(m_window->Txt_FilePath[1]->text(), m_file1);
    EXPECT_EQ(m_window->Cmb_FileCode[0]->currentText(), "UTF8");
    EXPECT_EQ(gridRow(2), (QStringList{"2", "変更", "2", "2", "two", "2"}));
    EXPECT_EQ(gridRow(4), (QStringList{"4", "削除", "4", "four", "", ""}));
    EXPECT_FALSE(m_window->SwapInProgress);
    EXPECT_TRUE(m_dialogs.shown().isEmpty());
}

TEST_F(FrmLinquellCommandsTest, ClipboardTextIsComparedAsAFileOfItsOwn)
{
    compared();
    QGuiApplication::clipboard()->setText("/pasted path.txt");
    m_window->Txt_FilePath[0]->setFocus();
    m_window->Txt_FilePath[0]->selectAll();
    m_window->ClipBoardPaste_Click();
    EXPECT_EQ(m_window->Txt_FilePath[0]->text(), "/pasted path.txt") << "a path box takes the text itself";
    EXPECT_TRUE(m_dialogs.shown().isEmpty());

    const QString text = QStringLiteral("one\n2\nthree\nΩ ẞ \U0001F600\n");
    QGuiApplication::clipboard()->setText(text);

    m_window->Txt_FilePath[0]->setText(m_file1);
    m_window->m_gridView->setFocus();
    selectCell(1, 5);
    m_dialogs.answerNext(platform::MessageAnswer::No);
    m_window->ClipBoardPaste_Click();
    EXPECT_EQ(m_window->Txt_FilePath[1]->text(), m_file2) << "declined";

    // The pasted text is the user's alone, whatever the umask, and a link planted at the
    // file's name is taken away, not written through.
    const QString written = platform::withHeldFolderNames(m_window->clipboardFilePath(2));
    ASSERT_TRUE(platform::testing::plant(platform::testing::Planted::Link, written, "kept"));
    const mode_t previousMask = ::umask(0);
    m_dialogs.answerNext(platform::MessageAnswer::Yes);
    m_window->ClipBoardPaste_Click();
    ::umask(previousMask);
    EXPECT_EQ(TemporaryFolder::readFile(written + ".target"), "kept");
    struct stat info;
    ASSERT_EQ(::lstat(QFile::encodeName(written).constData(), &info), 0);
    EXPECT_EQ(info.st_mode, mode_t(S_IFREG | 0600));
    EXPECT_EQ(written, m_folder.filePath("Clipboard001-2.txt"));
    EXPECT_EQ(m_window->Txt_FilePath[1]->text(), written);
    EXPECT_EQ(TemporaryFolder::readFile(written), text.toUtf8()) << "every character kept";
    EXPECT_EQ(gridRow(4), (QStringList{"4", "追加", "", "", QStringLiteral("Ω ẞ \U0001F600"), "4"}));
    EXPECT_EQ(m_dialogs.prompts(), (QStringList(2, "クリップボードのテキストを比較します。宜しいですか？　")));

    QGuiApplication::clipboard()->clear();
    m_window->ClipBoardPaste_Click();
    EXPECT_EQ(m_dialogs.shown().size(), 2) << "an empty clipboard does nothing";
}

// Whoever renames the data folder once the window has started, and puts a folder or a
// link to one of his at its name, neither gets the pasted text nor has his own file
// compared in its place: the clipboard's file is written into, and read from, the folder
// opened at the start.
TEST_F(FrmLinquellCommandsTest, AFolderPutAtTheDataFolderNameGetsNoPastedText)
{
    const TemporaryFolder elsewhere;
    const QString decoy = elsewhere.makeFolder("decoy");
    compared();
    m_window->Txt_FilePath[0]->setText(elsewhere.writeFile("one.txt", "one\n"));
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link put at its name" : "a folder put at its name");
        const platform::testing::SwappedFolder swapped(m_folder.path(), decoy, link);
        ASSERT_TRUE(swapped.isReady());

        const QString pasted = link ? "linked" : "folder";
        QGuiApplication::clipboard()->setText("one\n" + pasted + "\n");
        m_window->m_gridView->setFocus();
        selectCell(1, 5);
        m_dialogs.answerNext(platform::MessageAnswer::Yes);
        m_window->ClipBoardPaste_Click();
        EXPECT_EQ(gridRow(2), (QStringList{"2", "追加", "", "", pasted, "2"}));
        EXPECT_EQ(TemporaryFolder::readFile(swapped.moved() + "/Clipboard001-2.txt"), ("one\n" + pasted + "\n").toUtf8());
        EXPECT_EQ(swapped.plantedEntries(), QStringList());
    }
    EXPECT_EQ(m_dialogs.prompts(), (QStringList(2, "クリップボードのテキストを比較します。宜しいですか？　")));
}

TEST_F(FrmLinquellCommandsTest, HistoryMenuBringsBackEarlierPairs)
{
    compared();
    const QString other = m_folder.writeFile("c.txt", "one\n");
    setPaths(m_file1, other);
    m_window->Btn_DiffList_Click();
    EXPECT_EQ(stored("HISTORY", "Item0"), m_file1 + "\t" + other);
    EXPECT_EQ(stored("HISTORY", "Item1"), m_file1 + "\t" + m_file2);
    ASSERT_TRUE(m_window->CompHistory[1]->isVisible());

    m_folder.writeFile("c.txt", "changed\n");
    m_window->CompHistory_Click(0);
    EXPECT_EQ(gridRow(1)[4], "one") << "the pair shown is not compared again";
    m_window->CompHistory[1]->trigger();
    EXPECT_EQ(m_window->Txt_FilePath[1]->text(), m_file2);
    EXPECT_EQ(m_window->Grd_Compare->row(), 2) << "opens at the first difference";
    EXPECT_EQ(stored("HISTORY", "Item0"), m_file1 + "\t" + m_file2);

    // The menu names an address with its password hidden.
    platform::writeProfileString("HISTORY", "Item0", "http://u:pw@127.0.0.1:9/a.txt\t" + m_file2, m_ini);
    const auto reopened = std::make_unique<Frm_Linquell>();
    EXPECT_EQ(reopened->CompHistory[0]->text(), QString("http://u:****@127.0.0.1:9/a.txt\t" + m_file2));
}

TEST_F(FrmLinquellCommandsTest, DropsFillTheBoxesOrStartTheFolderComparison)
{
    m_window->Form_Activate();
    m_window->Form_Drop({m_file1, m_file2});
    EXPECT_EQ(gridRow(2)[1], "変更");
    m_window->Txt_FilePath_OLEDragDrop(0, {m_file1, m_file2});
    EXPECT_EQ(m_window->Txt_FilePath[0]->text(), m_file2) << "a box takes two files the other way round";
    m_window->Form_Drop({m_file1});
    EXPECT_EQ(m_window->Txt_FilePath[0]->text(), m_file1) << "both boxes filled: emptied, the file to box 1";
    EXPECT_EQ(m_window->Txt_FilePath[1]->text(), "");

    const QString folder = m_folder.makeFolder("tree");
    m_window->Grd_Compare_OLEDragDrop({folder});
    ASSERT_EQ(m_dialogs.shown().size(), 1);
    EXPECT_EQ(m_dialogs.shown()[0].prompt, "フォルダ比較ツールが存在しません　\r\n\r\n" + m_window->FolderCompareExePath);
    EXPECT_TRUE(m_starts.starts().isEmpty());

    m_window->FolderCompareExePath = m_folder.writeFile("bin/Dirgleam", "");
    m_window->Form_Drop({folder, m_file2});
    ASSERT_EQ(m_starts.starts().size(), 1);
    EXPECT_EQ(m_starts.starts()[0].program, m_window->FolderCompareExePath);
    EXPECT_EQ(m_starts.starts()[0].arguments, (QStringList{folder, m_file2}));
    m_window->Txt_FilePath_OLEDragDrop(1, {folder});
    EXPECT_EQ(m_starts.starts()[1].arguments, (QStringList{"", folder}));

    // A folder comparison program that others may change is not started.
    m_dialogs.clear();
    QFile::setPermissions(m_window->FolderCompareExePath,
                          QFile::permissions(m_window->FolderCompareExePath) | QFile::WriteOther);
    m_window->Form_Drop({folder, m_file2});
    EXPECT_EQ(m_starts.starts().size(), 2);
    ASSERT_EQ(m_dialogs.shown().size(), 1);
    EXPECT_EQ(m_dialogs.shown()[0].prompt,
              "プログラムを起動しません。　\r\n\r\n" + m_window->FolderCompareExePath + "\r\n(他のユーザーも書き込めます)");
}

TEST_F(FrmLinquellCommandsTest, SelectionEnablesTheRowCommandsAndTheirTwins)
{
    EXPECT_FALSE(m_window->LineText.menu->isEnabled()) << "an empty grid offers nothing";
    compared();
    selectCell(2, 1);
    EXPECT_TRUE(m_window->LineText.popup->isEnabled());
    EXPECT_FALSE(m_window->OpenText.menu->isEnabled());
    selectCell(2, 3);
    EXPECT_TRUE(m_window->OpenText.popup->isEnabled());
    EXPECT_TRUE(m_window->LineDelete.menu->isEnabled()) << "read as SJIS, all rows shown";
    EXPECT_FALSE(m_window->EditRedo.menu->isEnabled());
    m_window->Grd_Compare->setColSel(4);
    EXPECT_FALSE(m_window->OpenText.menu->isEnabled()) << "two columns";

    m_window->LockControls(true);
    EXPECT_FALSE(m_window->m_gridView->isEnabled()) << "the grid is locked too";
    QShortcutEvent shortcut(m_window->JumpNext->shortcut(), 0);
    QCoreApplication::sendEvent(m_window->JumpNext, &shortcut);
    EXPECT_EQ(m_window->Grd_Compare->row(), 2) << "no shortcut starts a command while busy";
    EXPECT_FALSE(m_window->MenuT->menuAction()->isEnabled());
    m_window->LockControls(true);
    m_window->LockControls(false);
    EXPECT_TRUE(m_window->m_gridView->isEnabled());
    QCoreApplication::sendEvent(m_window->JumpNext, &shortcut);
    EXPECT_EQ(m_window->Grd_Compare->row(), 4);
    EXPECT_EQ(m_window->MousePointer, 0);
}

TEST_F(FrmLinquellCommandsTest, OpenTextStartsTheEditorWithArguments)
{
    const QString spaced = m_folder.writeFile("my files/b.txt", "one\n2\nthree\nfour\n");
    compared();
    m_window->Txt_FilePath[1]->setText(spaced);
    m_window->Btn_DiffList_Click();
    m_window->Editor = QStringLiteral("kate --line %L% %F%");
    selectCell(4, 3);
    m_window->Grd_Compare_DblClick();
    ASSERT_EQ(m_starts.starts().size(), 1);
    EXPECT_EQ(m_starts.starts()[0].program, "kate");
    EXPECT_EQ(m_starts.starts()[0].arguments, (QStringList{"--line", "4", m_file1})) << "the line above the row, plus one";
    selectCell(2, 5);
    m_window->OpenText_Click();
    EXPECT_EQ(m_starts.starts()[1].arguments, (QStringList{"--line", "2", spaced}));

    m_starts.setSucceeds(false);
    m_window->OpenText_Click();
    EXPECT_EQ(m_dialogs.prompts(),
              QStringList{"テキストエディタを起動出来ませんでした。　\r\n\r\nkate --line 2 \"" + spaced + "\""});
    m_window->Editor = QStringLiteral(" %F%");
    m_starts.setSucceeds(true);
    m_window->OpenText_Click();
    EXPECT_EQ(m_starts.starts().size(), 3) << "the compared file is never started as a program";
}

TEST_F(FrmLinquellCommandsTest, JumpsAndSearch)
{
    compared();
    platform::FlexGrid &grid = *m_window->Grd_Compare;
    selectCell(1, 1);
    m_window->JumpNext_Click();
    EXPECT_EQ(grid.row(), 2) << "the block right below the unchanged row";
    m_window->JumpNext_Click();
    EXPECT_EQ(grid.row(), 4);
    m_window->JumpNext_Click();
    EXPECT_EQ(grid.row(), 2) << "wraps";
    m_window->JumpBefore_Click();
    EXPECT_EQ(grid.row(), 4);

    m_window->setModalRunner([](QDialog &dialog) {
        auto &search = static_cast<Frm_Search &>(dialog);
        EXPECT_EQ(search.Txt_Search->selectedText(), "");
        search.Txt_Search->setText("FOUR");
        search.Btn_Search[1]->click();
    });
    m_window->SearchText_Click();
    EXPECT_EQ(m_window->GetSelection(), (std::array<int, 4>{4, 4, 4, 4}));
    m_window->SearchStr = "e";
    m_window->SearchNext_Click();
    EXPECT_EQ(m_window->GetSelection(), (std::array<int, 4>{1, 3, 1, 4})) << "both text columns hold it";
    m_window->SearchStr = "No.";
    m_window->SearchBefore_Click();
    EXPECT_EQ(m_dialogs.prompts(), QStringList{"検索文字列が見つかりませんでした。"});
}

TEST_F(FrmLinquellCommandsTest, ExportCommandsSaveEveryRowAndOpenThePage)
{
    OpenedUrls opened;
    compared();
    m_dialogs.chooseNextFile({m_folder.filePath("out/d.csv"), 0});
    m_window->CsvSaveKan_Click();
    ASSERT_EQ(m_dialogs.fileDialogs().size(), 1);
    EXPECT_EQ(m_dialogs.fileDialogs()[0].title, "表示内容をCSV形式で保存(カンマ区切)");
    EXPECT_EQ(m_dialogs.fileDialogs()[0].initialPath, "FileDiff");
    EXPECT_EQ(m_dialogs.prompts(), QStringList{"保存しました。    "});
    EXPECT_EQ(TemporaryFolder::readFile(m_folder.filePath("out/d.csv")).count("\r\n"), 2 + 1 + 4);

    m_dialogs.chooseNextFile({m_folder.filePath("d.html"), 0});
    m_window->HtmlSave_Click();
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0].toLocalFile(), m_folder.filePath("d.html"));

    m_dialogs.chooseNextFile({m_folder.filePath("d.xlsx"), 1});
    m_window->ExcelSave_Click();
    EXPECT_EQ(m_dialogs.fileDialogs()[2].initialFilter, 0);
    EXPECT_EQ(stored("EXCEL", "ExtXls"), "xlsx");
    EXPECT_EQ(opened.urls.size(), 2);
    m_window->ExcelSave_Click();
    EXPECT_EQ(m_dialogs.fileDialogs()[3].initialFilter, 1) << "the type chosen last; cancelled";
    EXPECT_TRUE(m_window->MenuF->menuAction()->isEnabled());
}

TEST_F(FrmLinquellCommandsTest, WindowMenusAndTheEditorDialog)
{
    m_window->FolderCompareExePath = m_folder.filePath("none/Dirgleam");
    m_window->NewDirgleam_Click();
    m_window->NewLinquell_Click();
    m_window->Version_Click();
    ASSERT_EQ(m_dialogs.shown().size(), 2);
    EXPECT_EQ(m_dialogs.shown()[0].prompt, "フォルダ比較ツールが存在しません　\r\n\r\n" + m_window->FolderCompareExePath);
    EXPECT_TRUE(m_dialogs.shown()[1].prompt.startsWith("テキスト差分表示ツール(1.00)\r\n\r\n"));
    EXPECT_EQ(m_dialogs.shown()[1].title, "Linquellのバージョン情報");
    ASSERT_EQ(m_starts.starts().size(), 1);
    EXPECT_EQ(m_starts.starts()[0].program, m_window->OwnExePath);
    EXPECT_TRUE(m_starts.starts()[0].arguments.isEmpty());

    m_window->setModalRunner([](QDialog &dialog) {
        auto &editor = static_cast<Frm_Editor &>(dialog);
        EXPECT_EQ(editor.Cmb_Editor->currentText(), "vi %F%");
        EXPECT_EQ(editor.Cmb_Editor->itemText(0), "/usr/bin/gedit +%L% %F%");
        editor.Cmb_Editor->setCurrentIndex(2);
        editor.Btn_Ok->click();
    });
    m_window->SetEditor_Click();
    EXPECT_EQ(m_window->Editor, "/usr/bin/mousepad --line %L% %F%");
    EXPECT_EQ(stored("ETC", "Editor"), "vi %F%") << "written at exit only";

    m_window->setModalRunner([](QDialog &dialog) { dialog.reject(); });
    m_window->SetEditor_Click();
    EXPECT_EQ(m_window->Editor, "/usr/bin/mousepad --line %L% %F%") << "the close box keeps it";
}

} // namespace
} // namespace textcompare

#include "frm_linquell_commands_test.moc"
