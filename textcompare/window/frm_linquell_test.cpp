/*
 * Drives the text-compare window in-process. Each test builds a Frm_Linquell through openWindow,
 * works its public controls and handlers such as Form_Unload, Form_KeyDown and Tmr_Resize_Timer,
 * and reads back the grid, the message boxes that ScriptedDialogs records and the settings file.
 * The fixture points the program folder and the XDG variables at a temporary folder, so every
 * settings read and write lands in m_ini there. It also gives each test its own ExeMutex base.
 * Settings are planted with store before a window opens, because the window reads them while it is
 * built, and are checked with stored after Form_Unload writes them.
 */
#include "textcompare/window/frm_linquell.h"

#include "common/dialogs/mouse_wheel.h"
#include "common/instance_slot.h"
#include "platform/atomic_file.h"
#include "platform/flex_grid.h"
#include "platform/held_folder.h"
#include "platform/widgets/flex_grid_view.h"
#include "platform/profile.h"
#include "platform/testing/planted_entries.h"
#include "platform/testing/print_to.h"
#include "platform/testing/scripted_dialogs.h"
#include "platform/testing/temporary_folder.h"
#include "platform/twips.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace textcompare {
namespace {

using platform::readProfileString;
using platform::testing::ScriptedDialogs;
using platform::testing::TemporaryFolder;

// Runs each window in a program folder of its own, with a name base for the instance
// locks that no other test shares, and with desktop settings of its own.
class FrmLinquellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Points the window's program folder at the temporary folder; m_ini and the work folders
        // checked below lie there.
        setEnvironment("DIRGLEAM_SUITE_FOLDER", m_folder.path());
        // The XDG folders are made private to the test, so the editor lookup in
        // EditorDefaultsToTheAssociatedProgram sees only the desktop entry and mimeapps.list that
        // the test writes under xdg/.
        setEnvironment("XDG_CONFIG_HOME", m_folder.makeFolder("xdg/config"));
        setEnvironment("XDG_CONFIG_DIRS", m_folder.makeFolder("xdg/etc"));
        setEnvironment("XDG_DATA_HOME", m_folder.makeFolder("xdg/home"));
        // Named after the application; LoadsAsAnIdleNumberedWindow checks the window's IniPath
        // against this path.
        m_ini = m_folder.filePath(QCoreApplication::applicationName() + ".ini");
        // Written before any window opens, so the window finds a lock base of its own;
        // FirstStartFixesTheMutexBase removes the file to see what happens without one.
        store("MUTEX", "ExeMutex", uniqueBase());
    }
    void TearDown() override
    {
        // Restores each variable that setEnvironment changed. A null saved value means the
        // variable was unset before, so it is unset again rather than set to an empty string.
        for (const auto &[name, value] : m_savedEnvironment) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    void setEnvironment(const char *name, const QString &value)
    {
        // Saves the old value before overwriting it so TearDown can put it back; qgetenv gives a
        // default-constructed, null array for an unset variable.
        m_savedEnvironment.append({name, qgetenv(name)});
        qputenv(name, value.toUtf8());
    }
    void store(const char *section, const char *key, const QString &value)
    {
        // An ASSERT inside a void helper leaves only the helper, so a failed write is reported but
        // the test goes on.
        ASSERT_TRUE(platform::writeProfileString(section, key, value, m_ini));
    }
    QString stored(const char *section, const char *key) const
    {
        // The "<missing>" default lets a test tell an absent key from an empty value.
        return readProfileString(section, key, QStringLiteral("<missing>"), m_ini);
    }

    static QString uniqueBase()
    {
        static int counter = 0;
        // The process id, the clock in milliseconds and a counter that rises with each call keep
        // bases apart across processes and across calls within one millisecond.
        return QStringLiteral("v%1x%2x%3")
            .arg(QCoreApplication::applicationPid())
            .arg(QDateTime::currentMSecsSinceEpoch())
            .arg(++counter);
    }

    // The window reads its settings and takes its instance number while it is constructed, as the
    // checks right after each call show, so store calls must come first.
    std::unique_ptr<Frm_Linquell> openWindow() { return std::make_unique<Frm_Linquell>(); }

    // Holds the program folder, the settings file and the downloads; everything a test writes lies
    // under it.
    TemporaryFolder m_folder;
    // Records each message box the window shows and answers it from answerNext, so no box waits
    // for a user.
    ScriptedDialogs m_dialogs;
    QString m_ini;
    // Pairs of variable name and value from before the test, in the order they were changed.
    QList<std::pair<const char *, QByteArray>> m_savedEnvironment;
};

TEST_F(FrmLinquellTest, LoadsAsAnIdleNumberedWindow)
{
    auto window = openWindow();
    EXPECT_EQ(window->InstanceNumber, 1);
    EXPECT_EQ(window->windowTitle(), "テキスト差分表示ツール(1)");
    EXPECT_EQ(platform::withHeldFolderNames(window->IniPath), m_ini);

    // Two rows at load, the header and one empty data row, matching DiffDisplayTable's last row 1
    // with an empty first cell.
    const platform::FlexGrid &grid = *window->Grd_Compare;
    EXPECT_EQ(grid.rows(), 2);
    EXPECT_EQ(grid.cols(), 6);
    const QStringList headers{"No.", "状態", "行No.", "ファイル１", "ファイル２", "行No."};
    // Widths in twips; the two text columns start at 4000 and are later fitted to the grid, see
    // TextColumnsTakeTheWidthOfTheGrid.
    const int widths[6] = {600, 600, 600, 4000, 4000, 600};
    for (int col = 0; col < 6; ++col) {
        EXPECT_EQ(grid.textMatrix(0, col), headers[col]);
        EXPECT_EQ(grid.colWidth(col), widths[col]);
    }
    // The header is centred, file text is left-aligned and line numbers are right-aligned, as row
    // 1 shows for columns 3 and 5.
    EXPECT_EQ(grid.effectiveAlignment(0, 3), platform::FlexAlign::CenterCenter);
    EXPECT_EQ(grid.effectiveAlignment(1, 3), platform::FlexAlign::LeftCenter);
    EXPECT_EQ(grid.effectiveAlignment(1, 5), platform::FlexAlign::RightCenter);
    EXPECT_EQ(grid.row(), 1);
    EXPECT_EQ(grid.col(), 1);
    EXPECT_EQ(window->DiffDisplayTable.lastRow(), 1);
    EXPECT_EQ(window->DiffDisplayTable.cell(0, 0), "");

    // Each code list holds eight entries, with the dashes of automatic judgement selected and BIN
    // last at index 7.
    for (QComboBox *codeList : window->Cmb_FileCode) {
        EXPECT_EQ(codeList->count(), 8);
        EXPECT_EQ(codeList->currentText(), "-------");
        EXPECT_EQ(codeList->itemText(7), "BIN");
    }
    EXPECT_EQ(window->Cmb_FileCode[1]->toolTip(), "ファイル２の文字コードを指定します(-：自動判定)");
    // The judgement line count defaults to 7 out of 30 choices.
    EXPECT_EQ(window->Cmb_HanteiLine->currentText(), "7");
    EXPECT_EQ(window->Cmb_HanteiLine->count(), 30);
    // The code lists are not yet marked ready, and loading shows no message box.
    EXPECT_FALSE(window->CodeListReady);
    EXPECT_TRUE(m_dialogs.shown().isEmpty());
}

// Downloads lie in the window's own work folder, where nobody else may look. What a
// killed window of the same number left there, or an earlier version beside the settings,
// is removed at load, another number's is left to its window, and the window's own go
// when it closes.
TEST_F(FrmLinquellTest, DownloadsLieInTheWorkFolderAndGoWithTheWindow)
{
    const QString program = QCoreApplication::applicationName();
    // workFile(n, name) is the path of a download of window n: a folder named after the program
    // and n's instance digits, holding a file named after the program and name.
    const auto workFile = [&](int number, const QString &name) {
        return m_folder.filePath(program + common::InstanceDigits(number) + u'/' + program + name);
    };
    // Writes a half-written file where platform::temporaryFilePathFor places the temporary file
    // for target, as an interrupted write would leave it.
    const auto leftBeside = [this](const QString &target) {
        const QString path = QFile::decodeName(platform::temporaryFilePathFor(QFile::encodeName(target)));
        return m_folder.writeFile(QDir(m_folder.path()).relativeFilePath(path), "part");
    };
    // Window 1's own leftovers are a partial download, an old download in its folder and a
    // download beside the settings file; all three must be gone once window 1 has loaded.
    const QStringList ours{leftBeside(workFile(1, "1.tmp")),
                           m_folder.writeFile(program + "001/" + program + "2.tmp", "old"),
                           m_folder.writeFile(program + "001-1.tmp", "an earlier version's download")};
    // The same kind of partial for window 2, which window 1 must leave in place.
    const QString others = leftBeside(workFile(2, "2.tmp"));
    auto window = openWindow();
    EXPECT_EQ(platform::withHeldFolderNames(window->TempFilePaths[0]), workFile(1, "1.tmp"));
    EXPECT_EQ(platform::withHeldFolderNames(window->TempFilePaths[1]), workFile(1, "2.tmp"));
    struct stat workFolder;
    // The work folder's mode, masked with 07777 to drop the file-type bits, must be 0700: read,
    // write and search for the owner only.
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(window->TempFilePaths[0]).path()).constData(), &workFolder), 0);
    EXPECT_EQ(workFolder.st_mode & 07777, 0700u);
    for (const QString &leftover : ours)
        EXPECT_FALSE(QFile::exists(leftover)) << leftover.toStdString();
    EXPECT_TRUE(QFile::exists(others));

    // Real files at both download paths, so the check after Form_Unload shows that unloading
    // removes them.
    for (const QString &download : window->TempFilePaths)
        m_folder.writeFile(QDir(m_folder.path()).relativeFilePath(download), "downloaded");
    window->Form_Unload();
    for (const QString &download : window->TempFilePaths)
        EXPECT_FALSE(QFile::exists(download)) << download.toStdString();
}

// A settings file that someone else could have put beside the programs (a link, a FIFO)
// is named and left alone: the window opens with the defaults, runs none of its editor
// command, sends nothing through its proxy and holds nothing up.
TEST_F(FrmLinquellTest, APlantedSettingsFileIsNamedAndLeftAlone)
{
    using platform::testing::Planted;
    // A symbolic link and then a FIFO take the place of the settings file; the file is removed
    // first so each kind is planted fresh.
    for (const Planted kind : {Planted::Link, Planted::Fifo}) {
        SCOPED_TRACE(int(kind));
        m_dialogs.clear();
        QFile::remove(m_ini);
        ASSERT_TRUE(
            platform::testing::plant(kind, m_ini, "[ETC]\nEditor=planted %F%\n[PROXY]\nServer_HTTP=attacker:8080\n"));
        // A record of the planted entry, compared at the end to show that opening and unloading
        // neither replaced nor rewrote it.
        const QByteArray planted = platform::testing::entryState(m_ini);
        {
            // Reports whether anything opened the FIFO and was left waiting. The window's scope
            // closes inside it, so the check covers the unload too.
            platform::testing::FifoWatch watch(m_ini);
            auto window = openWindow();
            // Neither the planted editor command nor the planted proxy server is taken over.
            EXPECT_NE(window->Editor, "planted %F%");
            EXPECT_EQ(window->Server_HTTP, "");
            window->Form_Unload();
            EXPECT_FALSE(watch.heldUp());
        }
        // Exactly one box: the notice that names the file and says the defaults are used, with a
        // reason in brackets after the path.
        ASSERT_EQ(m_dialogs.shown().size(), 1);
        EXPECT_TRUE(m_dialogs.shown()[0].prompt.startsWith("設定ファイルを使用しません。既定の設定で起動します。　\r\n\r\n" + m_ini
                                                           + "\r\n("))
            << m_dialogs.shown()[0].prompt.toStdString();
        EXPECT_EQ(m_dialogs.shown()[0].style, platform::MessageStyle::OkOnly | platform::MessageStyle::IconExclamation);
        EXPECT_EQ(platform::testing::entryState(m_ini), planted);
    }
}

// The placement timer of an unattended run writes nothing, not even over values that do
// not read.
TEST_F(FrmLinquellTest, AnUnattendedRunWritesNoPlacement)
{
    // Values that do not parse as numbers, so any write correcting them would show up as a change
    // in the file's bytes.
    store("Window", "Left", "far");
    store("Window", "Width", "9000px");
    const QByteArray before = TemporaryFolder::readFile(m_ini);
    auto window = openWindow();
    // Set after construction; the flag alone makes the timer handler, called directly, leave the
    // file byte for byte as it was.
    window->BatchRun = true;
    window->Tmr_Resize_Timer();
    EXPECT_EQ(TemporaryFolder::readFile(m_ini), before);
}

TEST_F(FrmLinquellTest, GridScrollsByTheWheelWhileLoaded)
{
    auto window = openWindow();
    // The hook is held process-wide by MouseWheel's instance; a loaded window hooks its own grid
    // view, and unloading releases it.
    EXPECT_EQ(common::dialogs::MouseWheel::instance().hookedGrid(), window->findChild<platform::widgets::FlexGridView *>());
    window->Form_Unload();
    EXPECT_EQ(common::dialogs::MouseWheel::instance().hookedGrid(), nullptr);

    // With the wheel switched off in the settings, a new window leaves the hook empty.
    store("MouseWheel", "Enable", "0");
    auto unhooked = openWindow();
    EXPECT_EQ(common::dialogs::MouseWheel::instance().hookedGrid(), nullptr);
}

TEST_F(FrmLinquellTest, FirstStartFixesTheMutexBase)
{
    // With no settings file there is no stored base, so the window must make one and write it.
    QFile::remove(m_ini);
    {
        auto window = openWindow();
        // The new base is exactly fourteen digits.
        EXPECT_TRUE(QRegularExpression("^\\d{14}$").match(stored("MUTEX", "ExeMutex")).hasMatch())
            << stored("MUTEX", "ExeMutex").toStdString();
        window->Form_Unload();
    }
    const QString base = stored("MUTEX", "ExeMutex");
    // A second start reads the stored base and keeps it unchanged.
    auto again = openWindow();
    EXPECT_EQ(stored("MUTEX", "ExeMutex"), base);
}

TEST_F(FrmLinquellTest, InstanceNumbersAreTakenAndFreed)
{
    // Both windows stay open, so the second takes the next free number and a different download
    // path.
    auto first = openWindow();
    auto second = openWindow();
    EXPECT_EQ(second->InstanceNumber, 2);
    EXPECT_EQ(second->windowTitle(), "テキスト差分表示ツール(2)");
    EXPECT_NE(second->TempFilePaths[0], first->TempFilePaths[0]) << "no two viewers share a temporary file";
    first->Form_Unload();
    // Unloading and destroying the first frees number 1, which the next window takes even though
    // number 2 is still in use.
    first.reset();
    EXPECT_EQ(openWindow()->InstanceNumber, 1);
}

TEST_F(FrmLinquellTest, SettingsComeInAndGoBackAtUnload)
{
    // Stored values of several kinds: a list choice, flags as "1" and "True"/"False", a colour in
    // hex, a width that does not parse, the editor and two history entries.
    store("DSP", "HanteiLine", "3");
    store("DSP", "Nomi", "1");
    store("DSP", "NoSpCheck", "False");
    store("DSP", "NoULCheck", "True");
    store("CSV", "CsvHtmlUni", "True");
    store("DSP", "DIFFCADD", "FF");
    store("DSP", "LenOfRow", "abc");
    store("ETC", "Editor", "kate --line %L% %F%");
    store("HISTORY", "Item0", "/a.txt\t/b.txt");
    store("HISTORY", "Item1", "/c.txt\t/d.txt");
    store("Window", "State", "0");
    {
        auto window = openWindow();
        EXPECT_EQ(window->Cmb_HanteiLine->currentText(), "3");
        EXPECT_TRUE(window->Chk_Nomi->isChecked());
        EXPECT_FALSE(window->NoSpaceCheck->isChecked());
        EXPECT_TRUE(window->NoULChrCheck->isChecked());
        EXPECT_TRUE(window->CsvHtmlUni->isChecked());
        // CsvDblQuot has no stored value and comes up checked.
        EXPECT_TRUE(window->CsvDblQuot->isChecked());
        // "FF" is read as the number 0xFF.
        EXPECT_EQ(window->Colors.DIFFCADD, 0xFFu);
        // "abc" does not parse and becomes 0, which is what unload writes back.
        EXPECT_EQ(window->LenOfRow, 0);
        // Two stored history items fill entries 0 and 1, so entry 1 is shown and entry 2 is
        // hidden.
        EXPECT_TRUE(window->CompHistory[1]->isVisible());
        EXPECT_FALSE(window->CompHistory[2]->isVisible());
        EXPECT_EQ(window->CompHistory[1]->text(), "/c.txt\t/d.txt");

        // Changes made while the window is open. As the checks below show, Form_Unload writes the
        // check box and the search text but not the list choice.
        window->Chk_Nomi->setChecked(false);
        window->SearchStr = "検索";
        window->Cmb_HanteiLine->setCurrentText("9");
        window->Form_Unload();
    }
    EXPECT_EQ(stored("DSP", "Nomi"), "0");
    EXPECT_EQ(stored("DSP", "NoSpCheck"), "False");
    EXPECT_EQ(stored("DSP", "DIFFCADD"), "FF");
    EXPECT_EQ(stored("DSP", "LenOfRow"), "0");
    EXPECT_EQ(stored("ETC", "SearchStr"), "検索");
    EXPECT_EQ(stored("ETC", "Editor"), "kate --line %L% %F%");
    EXPECT_EQ(stored("DSP", "HanteiLine"), "3") << "the factor is written by its list, not at exit";
    // No width was stored, so unload writes the default width of 15360 twips.
    EXPECT_EQ(stored("Window", "Width"), QString::number(15360));
    EXPECT_EQ(stored("HISTORY", "Item1"), "/c.txt\t/d.txt");
}

TEST_F(FrmLinquellTest, CheckMarkOptionsAreWrittenAtOnce)
{
    auto window = openWindow();
    // Each trigger flips an option from its default and writes it at once, before any unload:
    // NoSpCheck from True to False, XlsFormatCnd to True and CsvDblQuot to False.
    window->NoSpaceCheck->trigger();
    EXPECT_EQ(stored("DSP", "NoSpCheck"), "False");
    window->XlsFormatCnd->trigger();
    EXPECT_EQ(stored("XLS", "XlsFormatCnd"), "True");
    window->CsvDblQuot->trigger();
    EXPECT_EQ(stored("CSV", "CsvDblQuot"), "False");
}

TEST_F(FrmLinquellTest, EditorDefaultsToTheAssociatedProgram)
{
    // A desktop entry and a mimeapps.list in the test's XDG folders make this entry the default
    // program for text/plain.
    m_folder.writeFile("xdg/home/applications/my-editor.desktop", "[Desktop Entry]\nExec=/opt/tools/gedit %U\n");
    m_folder.writeFile("xdg/config/mimeapps.list", "[Default Applications]\ntext/plain=my-editor.desktop\n");
    // The Exec line's %U becomes "+%L% %F%", the line and file placeholders.
    EXPECT_EQ(openWindow()->Editor, "/opt/tools/gedit +%L% %F%");
    m_folder.writeFile("xdg/config/mimeapps.list", "[Default Applications]\n");
    // With no default program, the command is the file placeholder after a blank.
    EXPECT_EQ(openWindow()->Editor, " %F%");
    store("ETC", "Editor", "vi %F%");
    // A stored editor takes the place of any lookup.
    EXPECT_EQ(openWindow()->Editor, "vi %F%");
}

TEST_F(FrmLinquellTest, StartupPlacement)
{
    const struct
    {
        const char *name;
        QByteArray window;
        QRect expectedTwips;
        bool maximized;
    } cases[] = {
        {"far off to the left", "Left=-20000\nTop=0\nWidth=15360\nHeight=11070\n", {0, 0, 15360, 11070}, false},
        {"below the screen", "Left=0\nTop=50000\nWidth=9000\nHeight=6000\n", {0, 0, 15360, 11070}, false},
        {"partly off but kept", "Left=-1005\nTop=300\nWidth=9000\nHeight=6000\n", {-1005, 300, 9000, 6000}, false},
        {"maximised", "Left=150\nTop=150\nWidth=9000\nHeight=6000\nState=2\n", {150, 150, 9000, 6000}, true},
    };
    // Expected values are in twips. A placement far off-screen, to the left or below, falls back
    // to the default 15360 by 11070 at 0,0, while one only partly off-screen is kept.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_ini);
        // Each case writes a fresh settings file with its own lock base and the case's Window
        // section.
        m_folder.writeFile(QFileInfo(m_ini).fileName(), "[MUTEX]\nExeMutex=" + uniqueBase().toUtf8() + "\n[Window]\n" + c.window);
        auto window = openWindow();
        // A maximised window reports its normal placement through normalGeometry; the other
        // windows use geometry.
        const QRect normal = window->isMaximized() ? window->normalGeometry() : window->geometry();
        // Pixels times 15 give twips, the scale the expected values use.
        EXPECT_EQ(normal.width() * 15, c.expectedTwips.width());
        EXPECT_EQ(normal.height() * 15, c.expectedTwips.height());
        EXPECT_EQ(window->isMaximized(), c.maximized);
        if (!c.maximized) {
            EXPECT_EQ(window->x() * 15, c.expectedTwips.x());
            EXPECT_EQ(window->y() * 15, c.expectedTwips.y());
        }
    }
}

TEST_F(FrmLinquellTest, TextColumnsTakeTheWidthOfTheGrid)
{
    auto window = openWindow();
    const platform::FlexGrid &grid = *window->Grd_Compare;
    // At 413 pixels wide the grid is 400 pixels, which is 6000 twips at 15 twips per pixel.
    window->resize(413, 500);
    window->show();
    // Processing events lets the resize run before the grid is measured.
    QCoreApplication::processEvents();
    ASSERT_EQ(window->m_gridView->width(), 400) << "the grid reaches the right edge";
    // Traced from the message: 6000 - 2400 - 230 = 3370, halved is 1685, and less 70 gives 1615
    // for each text column.
    EXPECT_EQ(grid.colWidth(3), 1615) << "(6000 - 4 x 600 - 230) / 2 - 70";
    EXPECT_EQ(grid.colWidth(4), 1615);
    // At 280 pixels the grid is too narrow to share out, so the text columns keep their last
    // widths.
    window->resize(280, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.colWidth(3), 1615) << "too narrow: the widths stay";
    // The resize starts Tmr_Resize, so the placement is saved later rather than at every step.
    EXPECT_TRUE(window->Tmr_Resize->isActive()) << "the placement is saved once the size settles";
}

// Each code list shows its longest code name whole, "UNICODE" and the automatic entry, and
// the controls behind it make room for it from the path boxes.
TEST_F(FrmLinquellTest, CodeListsFitTheLongestCodeName)
{
    auto window = openWindow();
    // Shown at 900 by 500, so the lists get their laid-out size.
    window->resize(900, 500);
    window->show();
    QCoreApplication::processEvents();
    for (QComboBox *codeList : window->Cmb_FileCode) {
        // The room is each list's edit field as the style draws it, which is narrower than the
        // whole box because of the arrow and the frame.
        QStyleOptionComboBox option;
        option.initFrom(codeList);
        option.rect = codeList->rect();
        const int room =
            codeList->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, codeList).width();
        for (int index = 0; index < codeList->count(); ++index) {
            SCOPED_TRACE(codeList->itemText(index).toStdString());
            // Every entry's text width must fit in that room.
            EXPECT_GE(room, codeList->fontMetrics().horizontalAdvance(codeList->itemText(index)));
        }
    }
    // The label after the first list starts at or beyond the list's right edge.
    EXPECT_GE(window->Lbl_HanteiLine->x(), window->Cmb_FileCode[0]->geometry().right()) << "nothing lies over the list";
    // The client area is the common parent of the controls; the last controls must end inside it.
    const int clientWidth = window->Btn_DiffClear->parentWidget()->width();
    EXPECT_LE(window->Chk_HanteiLine->geometry().right(), clientWidth) << "the controls behind it stay in the window";
    EXPECT_LE(window->Btn_DiffClear->geometry().right(), clientWidth);
}

TEST_F(FrmLinquellTest, NumberColumnsFitTheLargestNumbersAfterEachComparison)
{
    auto window = openWindow();
    // A 30-pixel font makes three digits wider than the designed 600 twips, so the widening shows.
    QFont font = window->m_gridView->font();
    font.setPixelSize(30);
    window->m_gridView->setFont(font);
    QByteArray lines;
    // 120 lines on one side and the same plus one line on the other give 121 rows.
    for (int line = 1; line <= 120; ++line)
        lines += "line " + QByteArray::number(line) + '\n';
    window->Txt_FilePath[0]->setText(m_folder.writeFile("long1.txt", lines));
    window->Txt_FilePath[1]->setText(m_folder.writeFile("long2.txt", lines + "one more\n"));
    window->Btn_DiffList_Click();
    const platform::FlexGrid &grid = *window->Grd_Compare;
    ASSERT_EQ(grid.textMatrix(grid.rows() - 1, DisplayTable::No), "121");
    const QFontMetrics metrics(font);
    // The largest value in each column: 121 rows, 120 lines in file 1 and 121 lines in file 2.
    for (const auto &[col, largest] : {std::pair{DisplayTable::No, "121"}, std::pair{DisplayTable::Line1, "120"},
                                       std::pair{DisplayTable::Line2, "121"}}) {
        SCOPED_TRACE(col);
        // Converted to pixels, each column must hold its number plus 4, a margin on each side.
        EXPECT_GE(platform::twipsToPixels(grid.colWidth(col)), metrics.horizontalAdvance(largest) + 4)
            << "the whole number with a margin on each side";
    }
    // The space the number columns take is shared equally by the two text columns.
    EXPECT_EQ(grid.colWidth(DisplayTable::Text1), grid.colWidth(DisplayTable::Text2));

    // A one-line comparison afterwards narrows the number columns back to 600 twips.
    window->Txt_FilePath[0]->setText(m_folder.writeFile("short1.txt", "a\n"));
    window->Txt_FilePath[1]->setText(m_folder.writeFile("short2.txt", "b\n"));
    window->Btn_DiffList_Click();
    for (const int col : {DisplayTable::No, DisplayTable::Line1, DisplayTable::Line2})
        EXPECT_EQ(grid.colWidth(col), 600) << "the designed width again";
}

TEST_F(FrmLinquellTest, ClosingMaximisedKeepsTheLastNormalPlacement)
{
    // A normal placement and the maximised state, stored before the window opens maximised.
    store("Window", "Left", "300");
    store("Window", "Width", "9000");
    store("Window", "State", "2");
    {
        auto window = openWindow();
        ASSERT_TRUE(window->isMaximized());
        window->Form_Unload();
    }
    // Closing while maximised writes the state and leaves the stored normal placement, not the
    // maximised size.
    EXPECT_EQ(stored("Window", "State"), "2");
    EXPECT_EQ(stored("Window", "Left"), "300");
    EXPECT_EQ(stored("Window", "Width"), "9000");
}

TEST_F(FrmLinquellTest, EscapeAsksToCloseOrToStop)
{
    auto window = openWindow();
    window->show();
    // 27 is the Escape key code. Form_KeyDown takes the code by reference and sets it to 0 once
    // handled.
    int keyCode = 27;
    // The answer is queued before the key, because the box is asked and answered inside
    // Form_KeyDown.
    m_dialogs.answerNext(platform::MessageAnswer::No);
    window->Form_KeyDown(keyCode, 0);
    EXPECT_EQ(keyCode, 0) << "the key never reaches a control";
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(m_dialogs.shown().size(), 1);
    EXPECT_EQ(m_dialogs.shown()[0].prompt, "プログラムを終了しますか？");
    EXPECT_EQ(m_dialogs.shown()[0].title, "Linquell");

    // While a job runs, Escape asks whether to stop the job instead of whether to quit; a No
    // leaves CancelFlag false.
    window->ProgrsFlag = true;
    keyCode = 27;
    m_dialogs.answerNext(platform::MessageAnswer::No);
    window->Form_KeyDown(keyCode, 0);
    EXPECT_FALSE(window->CancelFlag);
    keyCode = 27;
    m_dialogs.answerNext(platform::MessageAnswer::Yes);
    window->Form_KeyDown(keyCode, 0);
    EXPECT_TRUE(window->CancelFlag);
    // Index 2 because the quit prompt and the first stop prompt came before it.
    EXPECT_EQ(m_dialogs.shown()[2].prompt, "処理を中止しますか？");
    EXPECT_TRUE(window->isVisible()) << "stopping a job does not close the window";

    // With no job running, a Yes to the quit prompt hides the window and unloads it, which writes
    // NoSpCheck's default True.
    window->ProgrsFlag = false;
    keyCode = 27;
    m_dialogs.answerNext(platform::MessageAnswer::Yes);
    window->Form_KeyDown(keyCode, 0);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(stored("DSP", "NoSpCheck"), "True") << "closing unloads the window";
}

} // namespace
} // namespace textcompare
