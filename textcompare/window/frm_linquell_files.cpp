/*
 * Event handlers of the comparison window that deal with its two file paths: Enter and changes in
 * the path boxes, choosing a file, history entries, swapping sides, comparing pasted clipboard
 * text, drops, folder comparison, starting programs and renaming files. Most handlers set the path
 * boxes and the code lists and then call Btn_DiffList_Click to compare again. CodeListReady is
 * cleared while the lists are set here, and JumpToFirstDiff tells the next comparison whether to
 * move to the first difference. Most handlers catch any exception, save it with SaveErr and show
 * it with ShowSavedErr, first resetting the flags they changed.
 */
#include "textcompare/window/frm_linquell.h"

#include "common/common_module.h"
#include "common/saved_error.h"
#include "platform/atomic_file.h"
#include "platform/flex_grid.h"
#include "platform/held_folder.h"
#include "platform/process_starter.h"
#include "platform/program_folder.h"
#include "platform/user_dialogs.h"
#include "platform/widgets/flex_grid_view.h"
#include "textcompare/window/file_choice.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>

namespace textcompare {

namespace {

// Key code for Enter in Txt_FilePath_KeyDown; the other constants are error numbers given to
// common::Failure.
constexpr int KeyEnter = 13;
constexpr int CannotStart = 53;
constexpr int FileFailure = 75;
constexpr int NoSuchProperty = 438;

std::array<QString, 2> boxTexts(const std::array<QLineEdit *, 2> &boxes)
{
    return {boxes[0]->text(), boxes[1]->text()};
}

bool isFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

} // namespace

void Frm_Linquell::startOrFail(const QString &program, const QStringList &arguments)
{
    // A refusal is shown and ends the call quietly; only a failed detached start throws, for the
    // calling handler to catch.
    if (const QString refusal = platform::siblingStartRefusal(program); !refusal.isEmpty()) {
        platform::dialogs().messageBox(refusal, platform::MessageStyle::OkOnly, QString());
        return;
    }
    if (!platform::processStarter().startDetached(program, arguments))
        throw common::Failure(CannotStart, QCoreApplication::applicationName(),
                              QStringLiteral("プログラムを起動できません。 ") + program);
}

void Frm_Linquell::Txt_FilePath_KeyDown(int, int KeyCode, int)
{
    if (KeyCode == KeyEnter)
        Btn_DiffList_Click();
}

void Frm_Linquell::Txt_FilePath_Change(int Index)
{
    // Any edit of a path makes the next comparison move to the first difference.
    JumpToFirstDiff = true;
    // A binary comparison stays binary on both sides.
    if (Cmb_FileCode[1 - Index]->currentIndex() != FileCodeIndex::Bin)
        Cmb_FileCode[Index]->setCurrentIndex(FileCodeIndex::Auto);
}

void Frm_Linquell::Btn_InFilePath_Click(int Index)
{
    try {
        // The dialog opens at the box's current path with one filter for all files; a cancel
        // yields no file and changes nothing.
        const std::optional<platform::ChosenFile> chosen = platform::dialogs().openFile(
            QString(), Txt_FilePath[Index]->text(), {{QStringLiteral("全てのﾌｧｲﾙ(*.*)"), {QStringLiteral("*.*")}}}, 0);
        if (!chosen)
            return;
        Txt_FilePath[Index]->setText(chosen->path);
        Btn_DiffList_Click();
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("Btn_InFilePath_Click"));
    }
}

void Frm_Linquell::CompHistory_Click(int Index)
{
    try {
        const std::array<QString, 2> paths = HistoryPaths(HistoryItems.value(Index));
        // A history entry naming the paths already shown runs no comparison.
        if (paths == boxTexts(Txt_FilePath))
            return;
        // Clearing first means each setText below changes the box's text, even where the new path
        // equals the old one.
        Txt_FilePath[0]->clear();
        Txt_FilePath[1]->clear();
        QCoreApplication::processEvents();
        Txt_FilePath[0]->setText(paths[0]);
        Txt_FilePath[1]->setText(paths[1]);
        JumpToFirstDiff = true;
        Btn_DiffList_Click();
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("CompHistory_Click"));
    }
}

void Frm_Linquell::Change1To2_Click()
{
    try {
        // CodeListReady stays false while each list takes the other side's code; SwapInProgress is
        // set only for the comparison, and JumpToFirstDiff false keeps the current position.
        CodeListReady = false;
        const std::array<QString, 2> codes{Cmb_FileCode[0]->currentText(), Cmb_FileCode[1]->currentText()};
        const std::array<QString, 2> paths = boxTexts(Txt_FilePath);
        Txt_FilePath[0]->setText(paths[1]);
        Txt_FilePath[1]->setText(paths[0]);
        Cmb_FileCode[0]->setCurrentText(codes[1]);
        Cmb_FileCode[1]->setCurrentText(codes[0]);
        CodeListReady = true;
        SwapInProgress = true;
        JumpToFirstDiff = false;
        Btn_DiffList_Click();
        SwapInProgress = false;
    } catch (...) {
        common::SaveErr();
        // An exception can leave either flag set, so both are reset before the message.
        CodeListReady = true;
        SwapInProgress = false;
        common::ShowSavedErr(QStringLiteral("Change1To2_Click"));
    }
}

QString Frm_Linquell::clipboardFilePath(int side) const
{
    // For example, side 2 gives the program folder, then "/Clipboard", the instance digits,
    // "-2.txt".
    return platform::programFolder() + QStringLiteral("/Clipboard") + common::InstanceDigits(InstanceNumber) + u'-'
           + QString::number(side) + QStringLiteral(".txt");
}

void Frm_Linquell::ClipBoardPaste_Click()
{
    try {
        QWidget *active = focusWidget();
        const QString text = QGuiApplication::clipboard()->text();
        // Outside the grid the text goes into the focused line edit, or into an editable combo
        // box's line edit; any other control fails.
        if (active != m_gridView) {
            auto *box = qobject_cast<QLineEdit *>(active);
            if (auto *list = qobject_cast<QComboBox *>(active); list && list->isEditable())
                box = list->lineEdit();
            if (!box)
                throw common::Failure(NoSuchProperty, QCoreApplication::applicationName(),
                                      QStringLiteral("このコントロールには貼り付けできません。"));
            box->insert(text);
            return;
        }
        const int col = Grd_Compare->col();
        // Columns 4 and 5 paste as file 2, any other column as file 1.
        const int side = col == 4 || col == 5 ? 2 : 1;
        // An empty clipboard returns before anything is asked or written.
        if (text.isEmpty())
            return;
        if (platform::dialogs().messageBox(QStringLiteral("クリップボードのテキストを比較します。宜しいですか？　"),
                                           platform::MessageStyle::YesNo, QString())
            != platform::MessageAnswer::Yes)
            return;
        // UTF-8 holds every character of the clipboard; the file is this window's own, so
        // that two viewers never compare each other's clipboard, and the user's alone, since
        // pasted text can be anything.
        const QString path = clipboardFilePath(side);
        const QFileInfo place(path);
        // writePrivateFileAnew returns a failure text, or nothing once the file is written.
        if (const std::optional<QString> failure
            = platform::writePrivateFileAnew(place.absolutePath(), place.fileName(), text.toUtf8()))
            throw common::Failure(FileFailure, QCoreApplication::applicationName(),
                                  QStringLiteral("ファイルに書き込めません。 ") + path + QStringLiteral(" (") + *failure
                                      + u')');
        // Side 1 or 2 becomes the box and list index 0 or 1.
        const int index = side - 1;
        Txt_FilePath[index]->setText(platform::withHeldFolderNames(path));
        // Read as the UTF-8 it is: a short text could be judged to be another code.
        if (Cmb_FileCode[1 - index]->currentIndex() != FileCodeIndex::Bin) {
            CodeListReady = false;
            Cmb_FileCode[index]->setCurrentIndex(FileCodeIndex::Utf8);
            CodeListReady = true;
        }
        Btn_DiffList_Click();
    } catch (...) {
        common::SaveErr();
        CodeListReady = true;
        // Controls are unlocked so that a failure during the comparison does not leave the window
        // unusable.
        LockControls(false);
        common::ShowSavedErr(QStringLiteral("ClipBoardPaste_Click"));
    }
}

void Frm_Linquell::Chk_Nomi_Click()
{
    JumpToFirstDiff = true;
    // Checking the box compares again only when the code lists are ready, not while a handler is
    // setting them.
    if (CodeListReady)
        Btn_DiffList_Click();
}

void Frm_Linquell::Mnu_DiffListNomi_Click()
{
    Chk_Nomi->setChecked(!Chk_Nomi->isChecked());
}

void Frm_Linquell::Txt_FilePath_OLEDragDrop(int Index, const QStringList &paths)
{
    // PlanDrop decides from the drop place, the index, the dropped paths, the current boxes and
    // isFolder; carryOutDrop applies the resulting plan.
    carryOutDrop(PlanDrop(DropPlace::PathBox, Index, paths, boxTexts(Txt_FilePath), isFolder));
}

void Frm_Linquell::Grd_Compare_OLEDragDrop(const QStringList &paths)
{
    carryOutDrop(PlanDrop(DropPlace::Grid, Grd_Compare->mouseCol(), paths, boxTexts(Txt_FilePath), isFolder));
}

void Frm_Linquell::Form_Drop(const QStringList &paths)
{
    carryOutDrop(PlanDrop(DropPlace::Window, 0, paths, boxTexts(Txt_FilePath), isFolder));
}

void Frm_Linquell::carryOutDrop(const DropPlan &plan)
{
    try {
        // The boxes are emptied first, then a folder comparison ends the drop at once; the lists
        // go to automatic before the new paths are set, and the comparison runs last.
        if (plan.emptyBoxes) {
            Txt_FilePath[0]->clear();
            Txt_FilePath[1]->clear();
        }
        if (plan.folderComparison) {
            startFolderComparison(*plan.folderComparison);
            return;
        }
        if (plan.automaticCodes) {
            for (QComboBox *codeList : Cmb_FileCode)
                codeList->setCurrentIndex(FileCodeIndex::Auto);
        }
        for (int side = 0; side < 2; ++side)
            if (plan.boxes[side])
                Txt_FilePath[side]->setText(*plan.boxes[side]);
        if (plan.compare)
            Btn_DiffList_Click();
    } catch (...) {
        // A drop ends quietly on a failure; the boxes keep what was set.
        common::SaveErr();
    }
}

void Frm_Linquell::startFolderComparison(const std::array<QString, 2> &paths)
{
    // A missing folder-comparison tool only gets a message; nothing is started.
    if (!QFileInfo(FolderCompareExePath).isFile()) {
        platform::dialogs().messageBox(QStringLiteral("フォルダ比較ツールが存在しません　\r\n\r\n") + FolderCompareExePath,
                                       platform::MessageStyle::OkOnly, QString());
        return;
    }
    startOrFail(FolderCompareExePath, {paths[0], paths[1]});
}

void Frm_Linquell::RenameUnicodeFilename(const QString &FileName)
{
    // An empty name is neither renamed nor reported.
    if (FileName.isEmpty())
        return;
    QString renamed;
    for (const QChar character : FileName) {
        const ushort code = character.unicode();
        // Each character from U+0100 to U+7FFF becomes "_u", its upper-case hex code and "_": 'あ'
        // (U+3042) gives "_u3042_", while 'é' (U+00E9) stays as it is.
        if (code >= 0x100 && code <= 0x7FFF)
            renamed += QStringLiteral("_u") + QString::number(code, 16).toUpper() + u'_';
        else
            renamed += character;
    }
    // The rename refuses an existing target: no file is ever replaced.
    QFile file(FileName);
    if (!file.rename(renamed))
        throw common::Failure(FileFailure, QCoreApplication::applicationName(),
                              QStringLiteral("名前を変更できません。 ") + FileName + QStringLiteral(" → ") + renamed
                                  + QStringLiteral(" (") + file.errorString() + u')');
}

} // namespace textcompare
