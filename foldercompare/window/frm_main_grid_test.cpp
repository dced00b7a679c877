#include "foldercompare/window/window_test_fixture.h"

#include "common/command_line.h"
#include "common/ftp_password_handover.h"

#include "foldercompare/listing/file_info_log.h"
#include "foldercompare/listing/testing_host.h"
#include "platform/held_folder.h"
#include "platform/testing/print_to.h"
#include "platform/widgets/flex_grid_view.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

namespace foldercompare {
namespace {

using listing::testing::setModified;
using platform::MessageAnswer::No;
using platform::MessageAnswer::Yes;

constexpr qint64 T1 = 1577934245;

// Two compared trees: a.txt and both.txt on both sides, only1.txt and only2.txt on one,
// and the folder sub/ with sub/x.txt on both. Rows: 1 a.txt, 2 both.txt, 3 only1.txt,
// 4 only2.txt, 5 sub/, 6 sub/x.txt.
class GridTest : public testing::WindowTest
{
protected:
    std::unique_ptr<Frm_Main> compared()
    {
        for (const char *name : {"a.txt", "both.txt", "sub/x.txt"}) {
            setModified(file(QStringLiteral("one/") + name), T1);
            setModified(file(QStringLiteral("two/") + name), T1);
        }
        setModified(file("one/only1.txt"), T1);
        setModified(file("two/only2.txt"), T1);
        setModified(tree("one/sub"), T1);
        setModified(tree("two/sub"), T1);
        auto window = readyWindow();
        window->Txt_FolderPath[0]->setText(tree("one"));
        window->Txt_FolderPath[1]->setText(tree("two"));
        window->Btn_GetFileInfoAll_Click();
        window->ViewerExePath = m_programs.writeFile("Linquell", "#!/bin/sh\n");
        m_dialogs.clear();
        return window;
    }

    // Names of the enabled row commands, checking that each popup twin agrees.
    static QStringList enabled(Frm_Main &window)
    {
        QStringList names;
        for (Frm_Main::RowCommand *command : window.selectionRowCommands()) {
            EXPECT_EQ(command->menu->isEnabled(), command->popup->isEnabled()) << command->menu->text().toStdString();
            if (command->menu->isEnabled())
                names.append(command->menu->objectName());
        }
        return names;
    }
    static void nameCommands(Frm_Main &window)
    {
        const QStringList names{"Linquell",   "Properties", "OpenText",   "OpenExt",      "CopyOldToNew", "CopyNewToOld",
                                "DeleteOld",  "DeleteNew",  "CodeChgOld", "CodeChgNew",   "DateChgOld",   "DateChgNew",
                                "ClipBoardFOld", "ClipBoardFNew", "ColSortAsc", "ColSortDsc"};
        const QList<Frm_Main::RowCommand *> commands = window.selectionRowCommands();
        for (int i = 0; i < commands.size(); ++i)
            commands[i]->menu->setObjectName(names[i]);
    }
};

TEST_F(GridTest, RowCommandsFollowTheSelection)
{
    auto window = compared();
    nameCommands(*window);
    ASSERT_EQ(statusRows(*window),
              (QStringList{"|a.txt", "|both.txt", "削除|only1.txt", "追加|only2.txt", "|sub/", "|sub/x.txt"}));
    platform::FlexGrid &grid = *window->Grd_Compare;
    const QStringList sorts{"ColSortAsc", "ColSortDsc"};
    const QStringList side1{"CopyOldToNew", "DeleteOld", "CodeChgOld", "DateChgOld", "ClipBoardFOld"};
    const QStringList side2{"CopyNewToOld", "DeleteNew", "CodeChgNew", "DateChgNew", "ClipBoardFNew"};
    auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };
    const struct
    {
        const char *name;
        int row, col, rowSel, colSel;
        QStringList expected;
    } cases[] = {
        {"one cell of a file on both sides", 1, 1, 1, 1,
         QStringList{"Linquell", "Properties", "OpenText", "OpenExt"} + side1 + side2 + sorts},
        {"a file only in folder 2", 4, 2, 4, 2, QStringList{"Linquell", "Properties", "OpenText", "OpenExt"} + side2 + sorts},
        {"a file only in folder 1", 3, 4, 3, 4, QStringList{"Linquell", "Properties", "OpenText", "OpenExt"} + side1 + sorts},
        {"cells of one row", 2, 1, 2, 3, QStringList{"Linquell"} + side1 + side2 + sorts},
        {"rows and columns dragged upwards", 4, 4, 1, 1, side1 + side2 + sorts},
        {"one cell of a folder row", 5, 4, 5, 4, QStringList{"Properties", "OpenExt"} + side1 + side2 + sorts},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        grid.setSelection(c.row, c.col, c.rowSel, c.colSel);
        EXPECT_EQ(sorted(enabled(*window)), sorted(c.expected));
    }
    EXPECT_TRUE(window->RecyclerBackup->isEnabled());
    EXPECT_TRUE(window->AllRowSelect.popup->isEnabled());
}

TEST_F(GridTest, AnFtpSideCannotChangeDatesAndNoListEnablesNothing)
{
    auto window = compared();
    nameCommands(*window);
    // Only the box text counts here; the change rule would drop side 2's information.
    window->InputEventsOn = false;
    window->Txt_FolderPath[1]->setText("ftp://host/pub/");
    window->Grd_Compare->setCurrentCell(2, 2);
    window->Grd_Compare_SelChange();
    EXPECT_FALSE(enabled(*window).contains("DateChgNew"));
    EXPECT_TRUE(enabled(*window).contains("CopyNewToOld"));
    window->Txt_FolderPath[1]->setText("FTP://host/pub/");
    window->Grd_Compare_SelChange();
    EXPECT_TRUE(enabled(*window).contains("DateChgNew")) << "only the lower-case prefix names an FTP side";

    window->GridInit();
    window->Grd_Compare_SelChange();
    EXPECT_EQ(enabled(*window), QStringList());
    EXPECT_TRUE(window->RecyclerBackup->isEnabled());
}

// The viewer started on a file row of an FTP side, and the window started on a folder row,
// get the address without its password in their arguments, which every user can read; a
// file of the user's alone hands the password over.
TEST_F(GridTest, TheViewerAndANewWindowGetAnFtpPasswordOutsideTheirArguments)
{
    auto window = compared();
    window->InputEventsOn = false;
    window->Txt_FolderPath[1]->setText("ftp://user:secret@host/pub/");
    window->Grd_Compare->setCurrentCell(1, 1);
    window->Linquell_Click();
    window->Grd_Compare->setCurrentCell(5, 1);
    window->Grd_Compare_DblClick();
    ASSERT_EQ(m_starts.starts().size(), 2);
    const QStringList arguments = m_starts.starts()[0].arguments;
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments.mid(0, 2), (QStringList{tree("one/a.txt"), "ftp://user@host/pub/a.txt"}));
    EXPECT_FALSE(arguments.join(u' ').contains("secret"));
    std::array<std::optional<QString>, 2> taken{arguments[0], arguments[1]};
    common::TakeBackFtpPasswords(arguments[2].mid(2), taken);
    EXPECT_EQ(*taken[1], "ftp://user:secret@host/pub/a.txt");

    EXPECT_EQ(m_starts.starts()[1].program, window->OwnExePath);
    const QStringList windowArguments = m_starts.starts()[1].arguments;
    EXPECT_EQ(windowArguments.mid(0, 2), (QStringList{tree("one/sub"), "ftp://user@host/pub/sub/"}));
    EXPECT_FALSE(windowArguments.join(u' ').contains("secret"));
    common::StartupRequest request = common::ParseCommandLine(windowArguments);
    common::TakeBackFtpPasswords(request.passwordFile, request.paths);
    EXPECT_EQ(request.paths[1], QString("ftp://user:secret@host/pub/sub/"));
}

TEST_F(GridTest, SameFolderModeOffersNoSideCommandsAndNoViewer)
{
    setModified(file("one/a.txt"), T1);
    auto window = readyWindow();
    nameCommands(*window);
    window->Txt_FolderPath[0]->setText(tree("one"));
    window->Txt_FolderPath[1]->setText(tree("one"));
    window->Btn_GetFileInfoAll_Click();
    m_dialogs.clear();
    window->Grd_Compare->setCurrentCell(1, 1);
    window->Grd_Compare_SelChange();
    EXPECT_EQ(enabled(*window), (QStringList{"Properties", "OpenText", "OpenExt", "ColSortAsc", "ColSortDsc"}));
    window->Grd_Compare_DblClick();
    EXPECT_TRUE(m_starts.starts().isEmpty());
    EXPECT_TRUE(m_dialogs.prompts().isEmpty());
    window->Linquell_Click();
    EXPECT_EQ(m_dialogs.prompts(), QStringList{"同一フォルダの時間差比較時は差分表示できません　"});
}

TEST_F(GridTest, ASingleFileSideCopiesOnlyRowsOnBothSidesAndIsNeverDeleted)
{
    setModified(file("one/a.txt"), T1);
    setModified(file("one/b.txt"), T1);
    const QString single = file("two/a.txt");
    setModified(single, T1);
    auto window = readyWindow();
    nameCommands(*window);
    window->Txt_FolderPath[0]->setText(tree("one"));
    window->Txt_FolderPath[1]->setText(single);
    window->Btn_GetFileInfoAll_Click();
    ASSERT_EQ(statusRows(*window), (QStringList{"|a.txt", "|b.txt"}));
    window->Grd_Compare->setCurrentCell(2, 1);
    EXPECT_FALSE(enabled(*window).contains("CopyOldToNew")) << "b.txt has nothing on the file side";
    window->Grd_Compare->setCurrentCell(1, 1);
    EXPECT_TRUE(enabled(*window).contains("CopyOldToNew"));
    EXPECT_TRUE(enabled(*window).contains("CopyNewToOld"));
    EXPECT_FALSE(enabled(*window).contains("DeleteNew"));
    EXPECT_TRUE(enabled(*window).contains("DeleteOld"));
}

TEST_F(GridTest, BusyModeLocksInputsButNotTheGrid)
{
    auto window = compared();
    window->LockControls(true);
    window->LockControls(true);
    EXPECT_EQ(window->MousePointer, 11);
    EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor);
    for (QWidget *control : {static_cast<QWidget *>(window->Txt_FolderPath[0]), static_cast<QWidget *>(window->Btn_Compare),
                             static_cast<QWidget *>(window->Chk_Nomi), static_cast<QWidget *>(window->Txt_Ext[1]),
                             static_cast<QWidget *>(window->Label1[1]), static_cast<QWidget *>(window->Txt_FileInfoDate[0])})
        EXPECT_FALSE(control->isEnabled());
    for (QMenu *menu : {window->MenuF, window->MenuE, window->MenuS, window->MenuT, window->MenuH})
        EXPECT_FALSE(menu->menuAction()->isEnabled());
    EXPECT_TRUE(window->ColSortAsc.menu->isEnabled()) << "single items keep their state";
    window->LockControls(false);
    EXPECT_EQ(window->MousePointer, 0);
    EXPECT_TRUE(window->Txt_FolderPath[0]->isEnabled());
    EXPECT_TRUE(window->MenuH->menuAction()->isEnabled());
    EXPECT_NE(window->cursor().shape(), Qt::WaitCursor);
}

TEST_F(GridTest, SelectionIsOrderedInRowsAndColumns)
{
    auto window = compared();
    platform::FlexGrid &grid = *window->Grd_Compare;
    grid.setSelection(5, 4, 2, 1);
    EXPECT_EQ(window->GetSelection(), (std::array<int, 4>{2, 1, 5, 4}));
    grid.setSelection(5, 1, 2, 4);
    EXPECT_EQ(window->GetSelection(), (std::array<int, 4>{2, 1, 5, 4}));
    grid.setCurrentCell(3, 2);
    EXPECT_EQ(window->GetSelection(), (std::array<int, 4>{3, 2, 3, 2}));
}

TEST_F(GridTest, RightButtonKeepsOrMovesTheSelectionAndOpensThePopupWhenIdle)
{
    auto window = compared();
    platform::FlexGrid &grid = *window->Grd_Compare;
    grid.setSelection(1, 1, 3, 4);
    grid.setMousePosition(2, 3);
    window->Grd_Compare_MouseDown(2, 0, 0, 0);
    EXPECT_EQ(window->GetSelection(), (std::array<int, 4>{1, 1, 3, 4}));
    grid.setMousePosition(5, 0);
    window->Grd_Compare_MouseDown(2, 0, 0, 0);
    EXPECT_EQ(window->GetSelection(), (std::array<int, 4>{1, 1, 3, 4})) << "the No. column keeps the selection";
    grid.setMousePosition(5, 2);
    window->Grd_Compare_MouseDown(2, 0, 0, 0);
    EXPECT_EQ(window->GetSelection(), (std::array<int, 4>{5, 2, 5, 2}));

    window->LockControls(true);
    window->Grd_Compare_MouseUp(2, 0, 0, 0);
    EXPECT_FALSE(window->PopUp->isVisible());
    window->LockControls(false);
    window->Grd_Compare_MouseUp(2, 0, 0, 0);
    EXPECT_TRUE(window->PopUp->isVisible());
    window->PopUp->close();
}

TEST_F(GridTest, DoubleClickAndEnterStartTheViewerOrANewWindow)
{
    auto window = compared();
    platform::FlexGrid &grid = *window->Grd_Compare;
    grid.setCurrentCell(1, 1);
    window->Grd_Compare_DblClick();
    grid.setCurrentCell(3, 1);
    window->Grd_Compare_KeyDown(13, 0);
    grid.setCurrentCell(4, 1);
    window->Linquell.popup->trigger();
    grid.setCurrentCell(5, 1);
    window->Grd_Compare_DblClick();
    ASSERT_EQ(m_starts.starts().size(), 4);
    const auto &starts = m_starts.starts();
    EXPECT_EQ(starts[0].program, window->ViewerExePath);
    EXPECT_EQ(starts[0].arguments, (QStringList{tree("one/a.txt"), tree("two/a.txt")}));
    EXPECT_EQ(starts[1].arguments, (QStringList{tree("one/only1.txt"), ""})) << "a missing entry passes an empty argument";
    EXPECT_EQ(starts[2].arguments, (QStringList{"", tree("two/only2.txt")}));
    EXPECT_EQ(starts[3].program, window->OwnExePath);
    EXPECT_EQ(starts[3].arguments, (QStringList{tree("one/sub"), tree("two/sub")}));
    EXPECT_TRUE(m_dialogs.prompts().isEmpty());

    window->LockControls(true);
    window->Grd_Compare_KeyDown(13, 0);
    window->LockControls(false);
    window->BusyFlag = true;
    window->Grd_Compare_DblClick();
    window->BusyFlag = false;
    EXPECT_EQ(m_starts.starts().size(), 4) << "nothing starts while locked or busy";
}

TEST_F(GridTest, AFolderRowOfAnFtpSideHandsItsMirrorOver)
{
    auto window = compared();
    m_programs.writeFile(QFileInfo(platform::withHeldFolderNames(window->WorkFolder)).fileName() + "/1.ftp/sub/cached.txt",
                         "c");
    m_programs.writeFile(QFileInfo(window->HandOverFolder).fileName() + "/1.ftp/old.txt", "o");
    window->Txt_FolderPath[1]->setText("ftp://user@host/pub/");
    window->Grd_Compare->setCurrentCell(5, 1);
    window->Grd_Compare_DblClick();
    ASSERT_EQ(m_starts.starts().size(), 1);
    EXPECT_EQ(m_starts.starts()[0].arguments, (QStringList{tree("one/sub"), "ftp://user@host/pub/sub/"}));
    EXPECT_TRUE(QFileInfo::exists(window->HandOverFolder + "/1.ftp/cached.txt"));
    EXPECT_FALSE(QFileInfo::exists(window->HandOverFolder + "/1.ftp/old.txt"));
}

TEST_F(GridTest, TheViewerCommandTellsWhatIsMissing)
{
    auto window = compared();
    window->ViewerExePath = m_programs.filePath("NoViewer");
    window->Grd_Compare->setCurrentCell(1, 1);
    window->Linquell_Click();
    EXPECT_EQ(m_dialogs.prompts(), QStringList{"テキスト差分表示ツールが存在しません　\r\n\r\n" + window->ViewerExePath});
    m_dialogs.clear();
    window->GridInit();
    window->Linquell_Click();
    EXPECT_EQ(m_dialogs.prompts(), QStringList{"比較リストが表示されていません　"});
    EXPECT_TRUE(m_starts.starts().isEmpty());
}

TEST_F(GridTest, TooltipsShowTheEntryDetailsAndCutTexts)
{
    auto window = compared();
    platform::FlexGrid &grid = *window->Grd_Compare;
    auto tipAt = [&](int row, int col, int y = 0) {
        grid.setMousePosition(row, col);
        window->Grd_Compare_MouseMove(0, 0, 0, y);
        return grid.toolTipText();
    };
    EXPECT_EQ(tipAt(1, 2), "1. " + listing::FormatLocalDate(T1) + " (1byte) a.txt");
    EXPECT_EQ(tipAt(1, 3), "2. " + listing::FormatLocalDate(T1) + " (1byte) a.txt");
    EXPECT_EQ(tipAt(4, 2), "") << "the entry is missing in folder 1";
    grid.setColWidth(4, 60);
    EXPECT_EQ(tipAt(6, 4), "sub/x.txt");
    grid.setColWidth(4, 6000);
    EXPECT_EQ(tipAt(6, 4), "");
    grid.setColWidth(4, 60);
    EXPECT_EQ(tipAt(6, 4, grid.rows() * grid.rowHeight(0) + 10), "") << "below the last row";
    window->BusyFlag = true;
    EXPECT_EQ(tipAt(1, 2), "") << "the tooltip keeps its text while busy";
}

TEST_F(GridTest, ColumnSortKeepsNumbersAndMovesTooltipsAndColours)
{
    auto window = compared();
    platform::FlexGrid &grid = *window->Grd_Compare;
    grid.setCurrentCell(2, 1);
    window->ColSortDsc.menu->trigger();
    EXPECT_EQ(statusRows(*window),
              (QStringList{"追加|only2.txt", "削除|only1.txt", "|sub/x.txt", "|sub/", "|both.txt", "|a.txt"}));
    for (int row = 1; row <= 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(grid.textMatrix(row, 0), QString::number(row));
        EXPECT_EQ(grid.backColorAt(row, 1), window->ColorAdd * (row == 1) + window->ColorDel * (row == 2));
    }
    grid.setMousePosition(1, 3);
    window->Grd_Compare_MouseMove(0, 0, 0, 0);
    EXPECT_TRUE(grid.toolTipText().endsWith("only2.txt"));
    EXPECT_EQ(grid.row(), 1);
    EXPECT_EQ(grid.col(), 1);
    EXPECT_EQ(window->MousePointer, 0);
    EXPECT_TRUE(grid.redraw());

    window->ColSortAsc_Click();
    EXPECT_EQ(statusRows(*window),
              (QStringList{"|a.txt", "|both.txt", "|sub/", "|sub/x.txt", "削除|only1.txt", "追加|only2.txt"}));
}

TEST_F(GridTest, EscAsksToQuitOnlyInTheFirstWindow)
{
    auto window = compared();
    auto second = openWindow();
    ASSERT_EQ(second->InstanceNumber, 2);
    second->Form_Activate();
    m_dialogs.clear();

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(second->Txt_Ext[0], &escape);
    EXPECT_TRUE(m_dialogs.prompts().isEmpty());
    auto third = openWindow();
    EXPECT_EQ(third->InstanceNumber, 2) << "the second window closed and gave its number back";

    m_dialogs.answerNext(No);
    QApplication::sendEvent(window->Txt_FolderPath[0], &escape);
    EXPECT_EQ(m_dialogs.shown().size(), 1);
    EXPECT_EQ(m_dialogs.shown()[0].prompt, "プログラムを終了しますか？");
    EXPECT_EQ(m_dialogs.shown()[0].title, "Dirgleam");
    EXPECT_EQ(platform::readProfileString("DSP", "Path0", "none", m_ini), "none") << "No keeps the window";

    m_dialogs.answerNext(Yes);
    QApplication::sendEvent(window->Txt_FolderPath[0], &escape);
    EXPECT_EQ(platform::readProfileString("DSP", "Path0", "none", m_ini), tree("one")) << "Yes unloads and saves";
}

TEST_F(GridTest, StatusPanelClickSwapsCountsAndTimes)
{
    auto window = compared();
    const std::array<QString, 3> texts{window->statusText(1), window->statusText(2), window->statusText(3)};
    const std::array<QString, 3> tips{window->statusTip(1), window->statusTip(2), window->statusTip(3)};
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(window->m_statusPanels[0], &press);
    for (int panel = 1; panel <= 3; ++panel) {
        EXPECT_EQ(window->statusText(panel), tips[panel - 1]);
        EXPECT_EQ(window->statusTip(panel), texts[panel - 1]);
    }
    window->Sts_Message_PanelClick(3);
    for (int panel = 1; panel <= 3; ++panel)
        EXPECT_EQ(window->statusText(panel), texts[panel - 1]);
    EXPECT_EQ(window->statusText(0), "");
}

// The date boxes show a date, the side columns a date with the blank and the "*" that
// mark the newer one, or a code name: whole, in the window's font, whatever its size.
TEST_F(GridTest, DatesFitTheirBoxesAndColumnsInTheWindowsFont)
{
    const QFont original = QApplication::font();
    const auto restore = qScopeGuard([original] { QApplication::setFont(original); });
    QFont large = original;
    large.setPointSizeF(original.pointSizeF() * 1.6);
    QFont japanese(QStringLiteral("Noto Sans CJK JP"));
    japanese.setPointSizeF(original.pointSizeF() * 1.2);
    const struct
    {
        const char *name;
        QFont font;
    } cases[] = {{"the default font", original}, {"a large font", large}, {"a Japanese font", japanese}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setFont(c.font);
        auto window = readyWindow();
        window->show();
        window->resize(900, 600);
        QApplication::processEvents();

        for (int side = 0; side < 2; ++side) {
            const QLineEdit &box = *window->Txt_FileInfoDate[side];
            QStyleOptionFrame option;
            option.initFrom(&box);
            option.lineWidth = box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box);
            option.state |= QStyle::State_Sunken;
            // The line box's own margin of 2 pixels each side, and a pixel for the cursor.
            const int inner = box.style()->subElementRect(QStyle::SE_LineEditContents, &option, &box).width() - 4;
            EXPECT_LE(box.fontMetrics().horizontalAdvance("2026/12/09 00:05:55") + 1, inner);
            EXPECT_LE(box.geometry().right(), window->centralWidget()->width()) << "the box stays inside the window";
            EXPECT_GT(box.x(), window->Label2[side]->geometry().right());
        }

        const auto &view = *window->findChild<platform::widgets::FlexGridView *>();
        const int textMargin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
        for (const int col : {2, 3}) {
            const int inner = view.cellRect(1, col).width() - 2 * textMargin - 1;
            for (const char *text : {" 2026/12/09 00:05:55*", "UNICODE"})
                EXPECT_LE(view.fontMetrics().horizontalAdvance(QString::fromUtf8(text)), inner) << text;
        }
    }
}

TEST_F(GridTest, ResizeTimerWritesThePlacement)
{
    auto window = readyWindow();
    window->show();
    window->resize(800, 600);
    QApplication::processEvents();
    EXPECT_TRUE(window->Tmr_Resize->isActive());
    window->Tmr_Resize_Timer();
    EXPECT_FALSE(window->Tmr_Resize->isActive());
    EXPECT_EQ(platform::readProfileString("Window", "Width", "", m_ini), "12000");
    EXPECT_EQ(platform::readProfileString("Window", "State", "", m_ini), "0");

    window->showMaximized();
    QApplication::processEvents();
    platform::writeProfileString("Window", "Width", "1", m_ini);
    window->Tmr_Resize_Timer();
    EXPECT_EQ(platform::readProfileString("Window", "State", "", m_ini), "2");
    EXPECT_EQ(platform::readProfileString("Window", "Width", "", m_ini), "1") << "maximised writes the state alone";
}

} // namespace
} // namespace foldercompare
