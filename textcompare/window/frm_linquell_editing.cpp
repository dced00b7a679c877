// The commands of the line editing with its undo, of the file commands on a compared
// file, of the one-line comparison window and of the viewer's own setting dialogs.

#include "textcompare/window/frm_linquell.h"

#include "common/associated_program.h"
#include "common/common_module.h"
#include "common/dialogs/frm_code_chg.h"
#include "common/dialogs/frm_date_chg.h"
#include "common/saved_error.h"
#include "platform/file_handles.h"
#include "platform/flex_grid.h"
#include "platform/process_starter.h"
#include "textcompare/window/command_enabling.h"
#include "platform/shell_services.h"
#include "platform/user_dialogs.h"
#include "textcompare/editing/code_conversion.h"
#include "textcompare/editing/text_codes.h"
#include "textcompare/window/frm_color_viewer.h"
#include "textcompare/window/frm_len_of_row.h"
#include "textcompare/window/frm_line_text.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

namespace textcompare {

namespace {

using common::dialogs::ProgramVariant;

constexpr int CannotStart = 53;

// Shown by isFileOrTell with the printable path appended after the blank line.
const QString MissingFile = QStringLiteral("ファイルが存在しません。　\r\n\r\n");
// Shown by TextEdit when the table no longer matches the file or the code of the last comparison;
// the user must compare again before any line edit.
const QString StaleComparison = QStringLiteral("比較した時とファイルまたは文字コードの指定が異なります。　\r\n"
                                               "もう一度比較してから変更してください。　\r\n\r\n");
// Asked by TextEdit when the file on disk differs from the stamp of the last comparison; yes
// splices the edit into the compared text, no leaves the file alone.
const QString ChangedSinceComparison = QStringLiteral("このファイルは比較した後に他のプログラムで変更されています。　\r\n"
                                                      "比較した時の内容に今回の変更を加えて上書きしますか？　\r\n"
                                                      "(いいえ：ファイルは変更せずに比較し直します)\r\n\r\n");
// Asked by EditRedo_Click before the undo when nothing has touched the file since the last edit.
const QString UndoConfirmation = QStringLiteral("最後の編集を元に戻して、ファイルを変更します。宜しいですか？    \r\n\r\n");
// Asked by EditRedo_Click, with いいえ as default through askOverwrite, when the file changed after
// the last edit was written.
const QString ChangedSinceEdit = QStringLiteral("このファイルは最後の編集の後に他のプログラムで変更されています。　\r\n"
                                                "その変更を捨てて元に戻しますか？　\r\n\r\n");

// An OK-only message box; an empty title leaves the platform's default caption.
void showMessage(const QString &text, const QString &title = QString())
{
    platform::dialogs().messageBox(text, platform::MessageStyle::OkOnly, title);
}

// Whether `path` is a file; tells the user when it is not.
bool isFileOrTell(const QString &path)
{
    if (QFileInfo(path).isFile())
        return true;
    showMessage(MissingFile + common::PrintablePath(path));
    return false;
}

// True only when the user answers Yes; the first button stays the default.
bool askYesNo(const QString &text)
{
    return platform::dialogs().messageBox(text, platform::MessageStyle::YesNo, QString())
           == platform::MessageAnswer::Yes;
}

// Asks whether to overwrite what another program wrote into a file; いいえ is the default
// button, so that a hurried Enter keeps it.
bool askOverwrite(const QString &text)
{
    return platform::dialogs().messageBox(text, platform::MessageStyle::YesNo | platform::MessageStyle::DefaultButton2,
                                          QString())
           == platform::MessageAnswer::Yes;
}

// The first bytes of the file `path`, as far as a byte-order mark reaches; empty when it
// cannot be read.
QByteArray fileStart(const QString &path)
{
    // Three bytes at most, fewer for a shorter file; ByteOrderMark in TextEdit gets these bytes to
    // carry the current file's mark into spliced text.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(3) : QByteArray();
}

// The message for an edit that did not happen: reason in parentheses, then a blank line and the
// printable path.
QString notChanged(const QString &reason, const QString &path)
{
    return QStringLiteral("ファイルを変更出来ませんでした。　\r\n(") + reason + QStringLiteral(")\r\n\r\n")
           + common::PrintablePath(path);
}

// The same shape as notChanged, for an undo that did not happen.
QString notUndone(const QString &reason, const QString &path)
{
    return QStringLiteral("元に戻せませんでした。　\r\n(") + reason + QStringLiteral(")\r\n\r\n")
           + common::PrintablePath(path);
}

// Tells how a change through FileEditing ended, when it did not end well.
void tellOutcome(const FileEditor::Outcome &outcome, const QString &path)
{
    // An empty failure means the change went through with its undo record, so nothing is shown.
    if (outcome.failure.isEmpty())
        return;
    // A failure with changed set means the file was written but the undo record was lost;
    // otherwise the file is untouched.
    showMessage(outcome.changed ? QStringLiteral("ファイルは変更しましたが、元に戻せません。　\r\n(") + outcome.failure
                                      + QStringLiteral(")\r\n\r\n") + common::PrintablePath(path)
                                : notChanged(outcome.failure, path));
}

// The date that the date dialog answers, "year/month/day hour:minute:second" with the
// numbers as typed; an invalid date when it is none.
QDateTime dialogDate(const QString &answer)
{
    // Slash, space and colon all split, so a full answer gives exactly six parts; anything else
    // yields an invalid date.
    const QStringList parts = answer.split(QRegularExpression(QStringLiteral("[/ :]")));
    if (parts.size() != 6)
        return {};
    std::array<int, 6> numbers{};
    for (int index = 0; index < 6; ++index)
        numbers[index] = parts[index].toInt();
    // toInt gives 0 for a part that is not a number, so a month or day of 0 makes the QDate, and
    // thus the QDateTime, invalid.
    return QDateTime(QDate(numbers[0], numbers[1], numbers[2]), QTime(numbers[3], numbers[4], numbers[5]));
}

// The properties box of our own, for a desktop whose file manager shows none.
QString propertiesText(const QString &path)
{
    const QFileInfo info(path);
    const QString format = QStringLiteral("yyyy/MM/dd HH:mm:ss");
    // Read-only is reported as yes when the owner lacks write permission, whatever the group or
    // other bits allow.
    return QStringLiteral("名前 : ") + info.fileName() + QStringLiteral("\r\n場所 : ") + info.absolutePath()
           + QStringLiteral("\r\nサイズ : ") + QString::number(info.size()) + QStringLiteral(" バイト")
           + QStringLiteral("\r\n更新日時 : ") + info.lastModified().toString(format)
           + QStringLiteral("\r\nアクセス日時 : ") + info.lastRead().toString(format)
           + QStringLiteral("\r\n所有者 : ") + info.owner() + QStringLiteral("\r\n読み取り専用 : ")
           + (info.permission(QFileDevice::WriteOwner) ? QStringLiteral("いいえ") : QStringLiteral("はい"));
}

} // namespace

// CodeListMuted stays true while every list is set back to Auto and is cleared afterwards; an
// exception in between would leave it set, which CodeChg_Click's handler clears.
void Frm_Linquell::resetCodeLists()
{
    CodeListMuted = true;
    for (QComboBox *codeList : Cmb_FileCode)
        codeList->setCurrentIndex(FileCodeIndex::Auto);
    CodeListMuted = false;
}

// Runs one line edit, optionally resets the code lists, then compares again without jumping to the
// first difference; the comparison reruns even when TextEdit refused or the user said no.
void Frm_Linquell::runLineCommand(int side, const EditLines &lines, int startRow, int endRow, int mode,
                                  bool resetCodes)
{
    TextEdit(side, lines, startRow, endRow, mode);
    if (resetCodes)
        resetCodeLists();
    JumpToFirstDiff = false;
    Btn_DiffList_Click();
}

void Frm_Linquell::TextEdit(int side, const EditLines &lines, int startRow, int endRow, int mode)
{
    try {
        const QString path = Txt_FilePath[side]->text();
        // A side with no path gives no edit and no message.
        if (path.isEmpty())
            return;
        // A refusal from ChangeRefusal ends the edit before any comparison check.
        if (const std::optional<QString> refusal = ChangeRefusal(path)) {
            showMessage(notChanged(*refusal, path));
            return;
        }
        // The table's line numbers belong to the file and the code of the last comparison.
        const SideText &compared = LastReadTexts[side];
        // The comparison must have read this side, from this same path, with the code list still
        // at the index used then; otherwise the row numbers could point at other lines.
        if (compared.outcome != ReadOutcome::Read || compared.stamp.path != path
            || ReadCodeIndex[side] != Cmb_FileCode[side]->currentIndex()) {
            showMessage(StaleComparison + common::PrintablePath(path));
            return;
        }
        // Maps the selected table rows to file line numbers through this side's row marks, bounded
        // by the fixed header rows and the last table row; mode is passed through unchanged.
        const EditRange range = FindEditRange([this, side](int row) { return DiffDisplayTable.marks(row).line[side]; },
                                              startRow, endRow, Grd_Compare->fixedRows(), DiffDisplayTable.lastRow(),
                                              mode);
        const QString code = Cmb_FileCode[side]->currentText();
        // The confirmation names the operation, warns of the trash backup before the first change,
        // and ends with the path.
        const QString confirmation = QStringLiteral("ファイルを変更(") + lines.operationName()
                                     + QStringLiteral(")します。宜しいですか？    \r\n"
                                                      "念のため初回変更前にごみ箱へバックアップします。      \r\n\r\n")
                                     + common::PrintablePath(path) + QStringLiteral("    ");
        // The current stamp is taken once and used for every later check and for the write itself.
        const FileStamp now = FileStamp::of(path);
        // Only the file that the comparison read is ever changed: another file, or a link,
        // put at its name since is refused.
        if (!compared.stamp.sameFile(now)) {
            showMessage(notChanged(compared.stamp.changeIn(now), path));
            return;
        }
        // The block path needs both an unchanged file and a code that EditedAsBytes accepts; only
        // the new lines, as one CRLF block, are checked for encodability.
        if (now == compared.stamp && EditedAsBytes(code)) {
            // The file's kept lines are copied as they are, a block at a time.
            if (!EncodeForFile(code, lines.blockText(LineBreak::CrLf))) {
                showMessage(notChanged(WritableCode(code) + QStringLiteral(" で表せない文字があります。"), path));
                return;
            }
            if (askYesNo(confirmation))
                tellOutcome(FileEditing.changeLines(path, now, code, range, lines), path);
            return;
        }
        // Otherwise the whole file is rebuilt in memory, either from bytes read now or from the
        // text of the comparison.
        FileContents current;
        EditedContents edited;
        // FirstChange keeps the backup to the first edit of a file; the changed-file branch
        // overrides it.
        TrashBackup backup = TrashBackup::FirstChange;
        if (now == compared.stamp) {
            // The file is read again here, not taken from the comparison, so the splice works on
            // the exact bytes now on disk.
            current = ReadFileContents(path);
            if (!current.failure.isEmpty()) {
                showMessage(notChanged(current.failure, path));
                return;
            }
            edited = SpliceFileBytes(current.bytes, code, range, lines);
        } else {
            if (!askOverwrite(ChangedSinceComparison + common::PrintablePath(path)))
                return;
            // What the other program wrote goes to the trash before it is overwritten.
            backup = TrashBackup::Always;
            // The compared text is spliced rather than the new bytes, so the other program's
            // change is dropped; the byte-order mark follows what the file starts with now.
            edited = SpliceText(compared.text, code, range, lines, ByteOrderMark(code, fileStart(path)));
        }
        // A splice can refuse, for example text the code cannot hold, and nothing is asked then.
        if (!edited.refusal.isEmpty()) {
            showMessage(notChanged(edited.refusal, path));
            return;
        }
        // The user confirms only after every check has passed, and changeFile gets the stamp taken
        // above together with the chosen backup mode.
        if (askYesNo(confirmation))
            tellOutcome(FileEditing.changeFile(path, edited.pieces(), now, backup), path);
    } catch (...) {
        // Any exception is saved and shown under the method's name, so the command never escapes
        // to the event loop.
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("TextEdit"));
    }
}

void Frm_Linquell::LineText_Click()
{
    try {
        // The same enabling states that gate the menu also gate this entry point.
        if (!rowCommandStates().LineText)
            return;
        const int row = Grd_Compare->row();
        // Both sides' texts of the current row go into the members handed to the dialog; the
        // members are read back after it closes.
        LineTextDt1 = DiffDisplayTable.cell(row, DisplayTable::Text1);
        LineTextDt2 = DiffDisplayTable.cell(row, DisplayTable::Text2);
        // Both save flags are cleared first, so a dialog closed without saving edits nothing.
        LineTextSv1 = LineTextSv2 = false;
        Frm_LineText dialog(LineTextDt1, LineTextDt2, LineTextSv1, LineTextSv2, this);
        for (int side = 0; side < 2; ++side) {
            const int code = Cmb_FileCode[side]->currentIndex();
            // Saving needs a local path, an explicit code rather than Auto, no BIN code, and a
            // side that was not read as a document.
            const bool savable = IsLocalPath(Txt_FilePath[side]->text()) && code != FileCodeIndex::Auto
                                 && Cmb_FileCode[side]->currentText() != QLatin1String("BIN")
                                 && !LastReadTexts[side].document;
            // Differences only and wrapped lines number no file lines.
            if (!savable || Chk_Nomi->isChecked() || ComparedWrapped)
                dialog.Btn_SaveText[side]->setEnabled(false);
        }
        showModal(dialog);
        // At most one side is saved, side 0 first, as a change of just the current row with mode
        // 0.
        if (LineTextSv1)
            runLineCommand(0, EditLines::change(LineTextDt1), row, row, 0);
        else if (LineTextSv2)
            runLineCommand(1, EditLines::change(LineTextDt2), row, row, 0);
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("LineText_Click"));
    }
}

void Frm_Linquell::LineTextE_Click()
{
    // A second entry point for the same command, with the same enabling check.
    LineText_Click();
}

void Frm_Linquell::LineDelete_Click()
{
    try {
        if (!rowCommandStates().LineDelete)
            return;
        // The selection is used as start row, column and end row in elements 0, 1 and 2; the
        // column picks the side.
        const std::array<int, 4> selection = GetSelection();
        // Deletes the lines behind the selected rows on that side with mode 0.
        runLineCommand(sideOfColumn(selection[1]), EditLines::deletion(), selection[0], selection[2], 0);
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("LineDelete_Click"));
    }
}

void Frm_Linquell::LineInsert1_Click()
{
    try {
        if (!rowCommandStates().LineInsert1)
            return;
        const std::array<int, 4> selection = GetSelection();
        // A negative mode the size of the selection: rows 5 to 7 give 5 - 7 - 1 = -3, and the
        // insertion count is its negation, 3.
        const int mode = selection[0] - selection[2] - 1;
        // Unlike LineInsert2_Click, this command also resets the code lists to Auto after the
        // edit.
        runLineCommand(sideOfColumn(selection[1]), EditLines::insertion(QString(), -mode), selection[0], selection[2],
                       mode, true);
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("LineInsert1_Click"));
    }
}

void Frm_Linquell::LineInsert2_Click()
{
    try {
        if (!rowCommandStates().LineInsert2)
            return;
        const std::array<int, 4> selection = GetSelection();
        // The same row count with a positive sign: rows 5 to 7 give 7 - 5 + 1 = 3, used both as
        // mode and as the insertion count.
        const int mode = selection[2] - selection[0] + 1;
        runLineCommand(sideOfColumn(selection[1]), EditLines::insertion(QString(), mode), selection[0], selection[2],
                       mode);
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("LineInsert2_Click"));
    }
}

void Frm_Linquell::LineCopy_Click()
{
    try {
        if (!rowCommandStates().LineCopy)
            return;
        const std::array<int, 4> selection = GetSelection();
        // The side of the selected column is the source; its lines are written into the other
        // side.
        const int source = sideOfColumn(selection[1]);
        const int textColumn = source == 0 ? DisplayTable::Text1 : DisplayTable::Text2;
        QStringList lines;
        // Only rows where the source side has a file line (a mark above 0) add their text, so
        // filler rows are skipped; the visitor returns true on each row.
        DiffDisplayTable.visitMarks(selection[0], selection[2], [&](int row, const DisplayTable::RowMarks &marks) {
            if (marks.line[source] > 0)
                lines.append(DiffDisplayTable.cell(row, textColumn));
            return true;
        });
        // The collected lines replace the selected range on the other side; the list is empty when
        // the source has no lines there.
        runLineCommand(1 - source, EditLines::copy(lines), selection[0], selection[2], 0);
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("LineCopy_Click"));
    }
}

std::optional<int> Frm_Linquell::currentSideWithPath() const
{
    // No side when the current column belongs to neither file, marked by a negative side, or when
    // that side has no path.
    const int side = sideOfColumn(Grd_Compare->col());
    if (side < 0 || Txt_FilePath[side]->text().isEmpty())
        return std::nullopt;
    return side;
}

void Frm_Linquell::EditRedo_Click()
{
    try {
        const QString path = FileEditing.LastEditPath;
        // Only an edit to one of the two shown paths can be undone from here; otherwise the
        // command does nothing.
        if (path.isEmpty() || (path != Txt_FilePath[1]->text() && path != Txt_FilePath[0]->text()))
            return;
        // Another file, or a link, at the name is refused at once: there is nothing to ask.
        const FileStamp now = FileStamp::of(path);
        // The refusal is judged against the stamp taken just now, before anything is asked.
        if (const QString refusal = FileEditing.undoRefusal(now); !refusal.isEmpty()) {
            showMessage(notUndone(refusal, path));
            return;
        }
        // The undo changes the file: it asks first, as every edit does. What another program
        // wrote since the last edit goes to the trash before the undo overwrites it.
        const bool changedElsewhere = FileEditing.lastEditChangedSinceWritten();
        if (changedElsewhere ? !askOverwrite(ChangedSinceEdit + common::PrintablePath(path))
                             : !askYesNo(UndoConfirmation + common::PrintablePath(path) + QStringLiteral("    ")))
            return;
        const FileEditor::Outcome outcome
            = FileEditing.undoLastEdit(changedElsewhere ? TrashBackup::Always : TrashBackup::FirstChange, now);
        // A failure with changed set means the undo was written but cannot itself be undone again.
        if (!outcome.failure.isEmpty())
            showMessage(outcome.changed ? QStringLiteral("元に戻しましたが、もう一度元に戻す事は出来ません。　\r\n(")
                                              + outcome.failure + QStringLiteral(")\r\n\r\n")
                                              + common::PrintablePath(path)
                                        : notUndone(outcome.failure, path));
        // The comparison reruns after every undo attempt that got past the question, whether it
        // failed or not.
        JumpToFirstDiff = false;
        Btn_DiffList_Click();
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("EditRedo_Click"));
    }
}

void Frm_Linquell::OpenExt_Click()
{
    try {
        const std::optional<int> side = currentSideWithPath();
        if (!side)
            return;
        const QString path = Txt_FilePath[*side]->text();
        // The user is asked before the file is checked, so a missing file is reported only after a
        // yes.
        if (!askYesNo(QStringLiteral("関連づけられたプログラムを起動します。宜しいですか？　\r\n\r\n") + common::PrintablePath(path))
            || !isFileOrTell(path))
            return;
        const QFileInfo info(path);
        // A file with an extension goes to the desktop's handler; failure throws a Failure with
        // CannotStart, which the handler below saves and shows.
        if (!info.suffix().isEmpty()) {
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())))
                throw common::Failure(CannotStart, QCoreApplication::applicationName(),
                                      QStringLiteral("関連づけられたプログラムを起動できません。 ") + common::PrintablePath(path));
            return;
        }
        // A file without an extension opens as a text.
        const QString program = common::GetAssociatedExe(QStringLiteral("txt"));
        if (program.isEmpty() || !platform::processStarter().startDetached(program, {path}))
            throw common::Failure(CannotStart, QCoreApplication::applicationName(),
                                  QStringLiteral("プログラムを起動できません。 ") + program + QStringLiteral(" \"")
                                      + common::PrintablePath(path) + u'"');
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("OpenExt_Click"));
    }
}

void Frm_Linquell::Properties_Click()
{
    try {
        const std::optional<int> side = currentSideWithPath();
        if (!side)
            return;
        const QString path = Txt_FilePath[*side]->text();
        if (!isFileOrTell(path))
            return;
        // A result of 32 or less is taken as failure, and the viewer's own text box is shown
        // instead.
        if (platform::ShowFileProperties(path) <= 32)
            showMessage(propertiesText(path), QStringLiteral("プロパティ"));
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("Properties_Click"));
    }
}

void Frm_Linquell::DateChg_Click()
{
    try {
        const std::optional<int> side = currentSideWithPath();
        if (!side)
            return;
        const QString path = Txt_FilePath[*side]->text();
        // The message names the side, old file 1 or new file 2, and says which dates will change.
        const QString message = (*side == 0 ? QStringLiteral("ファイル１（旧）側のファイルを日時変更します。")
                                            : QStringLiteral("ファイル２（新）側のファイルを日時変更します。"))
                                + QStringLiteral("\r\n作成日時/更新日時が変更されます。");
        if (!isFileOrTell(path))
            return;
        // The answer is cleared first, so an empty answer after the dialog means it was cancelled.
        DialogAnswers.DateChgDtm.clear();
        common::dialogs::Frm_DateChg dialog(DialogAnswers, ProgramVariant::Linquell, this);
        dialog.Lbl_Message->setText(message);
        showModal(dialog);
        if (DialogAnswers.DateChgDtm.isEmpty())
            return;
        // A read-only file keeps its dates, also for the superuser, whom the system would
        // let write it. Only the file that the comparison read gets the date.
        FileStamp &compared = LastReadTexts[*side].stamp;
        const FileStamp now = FileStamp::of(path);
        // The stamp is checked only when this side's comparison read this same path; a file never
        // compared is not checked.
        if (compared.path == path && compared != now) {
            showMessage(QStringLiteral("ファイル日時変更出来ませんでした。　\r\n(") + compared.changeIn(now)
                        + QStringLiteral(")\r\n\r\n") + common::PrintablePath(path));
            return;
        }
        // The new date is parsed from the typed answer, and changeDate also gets the stamp taken
        // just now.
        if (!FileEditing.changeDate(path, now, dialogDate(DialogAnswers.DateChgDtm)).changed)
            showMessage(QStringLiteral("ファイル日時変更出来ませんでした。　\r\n\r\n") + common::PrintablePath(path));
        else if (compared.path == path)
            compared = FileStamp::of(path); // the contents are still those compared
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("DateChg_Click"));
    }
}

void Frm_Linquell::CodeChg_Click()
{
    try {
        // Unlike the other file commands, the side is taken before the path is checked.
        const int side = sideOfColumn(Grd_Compare->col());
        if (side < 0)
            return;
        if (Cmb_FileCode[side]->currentText() == QLatin1String("BIN")) {
            showMessage(QStringLiteral("バイナリファイルの文字コード変換は出来ません　　"));
            return;
        }
        const QString path = Txt_FilePath[side]->text();
        const QString message = (side == 0 ? QStringLiteral("ファイル１（旧）側のファイルを文字コード変換します。")
                                           : QStringLiteral("ファイル２（新）側のファイルを文字コード変換します。"))
                                + QStringLiteral("\r\n変換前後の文字コードを指定してください。");
        // The text is read before the path check, and PresetLineEnd takes the dialog's preset line
        // end from it.
        const QString text = TextRead(side, true);
        // Both the source and target codes start as the current code of that side.
        DialogAnswers.CodeChgCd1 = DialogAnswers.CodeChgCd2 = Cmb_FileCode[side]->currentText();
        if (path.isEmpty() || !isFileOrTell(path))
            return;
        DialogAnswers.CodeChgCd3 = PresetLineEnd(text);
        common::dialogs::Frm_CodeChg dialog(DialogAnswers, ProgramVariant::Linquell, this);
        dialog.Lbl_Message->setText(message);
        showModal(dialog);
        // An empty target code means the dialog was cancelled.
        if (DialogAnswers.CodeChgCd2.isEmpty())
            return;

        FileContents source = ReadFileContents(path);
        // Only the file that the comparison read is converted.
        const FileStamp &compared = LastReadTexts[side].stamp;
        // A file different from the one the comparison read is refused, using the same reason text
        // as the line edits, but only when the comparison read this path.
        if (source.failure.isEmpty() && compared.path == path && !compared.sameFile(source.stamp))
            source.failure = compared.changeIn(source.stamp);
        // A read or identity failure becomes a ConvertedFile with no bytes and the failure as its
        // refusal, so a single message branch reports it.
        const ConvertedFile converted = source.failure.isEmpty()
                                            ? ConvertFileCode(source.bytes, DialogAnswers.CodeChgCd1,
                                                              DialogAnswers.CodeChgCd2, DialogAnswers.CodeChgCd3)
                                            : ConvertedFile{{}, source.failure};
        // A file already in the target code gets the refusal text alone, without the conversion
        // failure heading.
        if (converted.alreadyInTarget) {
            showMessage(converted.refusal + QStringLiteral("\r\n\r\n") + common::PrintablePath(path));
        } else if (!converted.refusal.isEmpty()) {
            showMessage(QStringLiteral("文字コード変換出来ませんでした。　\r\n(") + converted.refusal
                        + QStringLiteral(")\r\n\r\n") + common::PrintablePath(path));
        } else {
            // The converted bytes replace the file, with the stamp taken when the source was read.
            const FileEditor::Outcome outcome = FileEditing.replaceFile(path, converted.bytes, source.stamp);
            if (!outcome.changed)
                showMessage(QStringLiteral("文字コード変換出来ませんでした。　\r\n(") + outcome.failure
                            + QStringLiteral(")\r\n\r\n") + common::PrintablePath(path));
        }
        // The lists are reset and the comparison reruns whatever the outcome, including refusals.
        resetCodeLists();
        JumpToFirstDiff = false;
        Btn_DiffList_Click();
    } catch (...) {
        common::SaveErr();
        // Clears the flag that an exception inside resetCodeLists could leave set.
        CodeListMuted = false;
        common::ShowSavedErr(QStringLiteral("CodeChg_Click"));
    }
}

void Frm_Linquell::SetLenOfRow_Click()
{
    try {
        // The dialog works on LenOfRow; the comparison is not rerun afterwards.
        Frm_LenOfRow dialog(LenOfRow, this);
        showModal(dialog);
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("SetLenOfRow_Click"));
    }
}

void Frm_Linquell::SetDiffColor_Click()
{
    try {
        // The dialog gets the colour settings and the ini path; the comparison reruns after it
        // closes, whatever the answer.
        Frm_Color dialog(Colors, IniPath, this);
        showModal(dialog);
        JumpToFirstDiff = false;
        Btn_DiffList_Click();
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("SetDiffColor_Click"));
    }
}

} // namespace textcompare
