/*
 * Drives the backup program without widgets. The constructor wires four QTimers to their tick
 * handlers, and Form_Load reads the list, the mount history and the settings, then arms the
 * timers. Button handlers edit the list or the run state. Each tick handler stops its own timer on
 * entry and, where it rearms it, does so only after its work, so its timer cannot fire again while
 * events run inside that work. WaitTimer counts down to a pass, SyncTimer runs the pass (runPass)
 * or polls while RunFlag is 0, and CheckTimer judges the list again and pops the window up.
 */
#include "idlebackup/backup_program.h"
#include "idlebackup/copy_record.h"

#include "common/browse_for_folder.h"
#include "common/common_module.h"
#include "common/saved_error.h"
#include "idlebackup/backup_list.h"
#include "idlebackup/copy_rules.h"
#include "platform/byte_text.h"
#include "platform/process_starter.h"
#include "platform/user_dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <sys/stat.h>

namespace idlebackup {

namespace {

// Tick intervals in milliseconds. CpuInterval paces the processor samples, CheckInterval the list
// checks and WaitInterval the one-second countdown steps. PollInterval is the SyncTimer rhythm
// while it is idle or blocked by a running pass, and PassInterval makes the next SyncTimer tick
// come at once.
constexpr int CpuInterval = 100;
constexpr int CheckInterval = 2000;
constexpr int WaitInterval = 1000;
constexpr int PollInterval = 1000;
constexpr int PassInterval = 1;
// Error number given to SaveErr and Failure when the settings, the list or the mount record cannot
// be written.
constexpr qint32 WriteFailureNumber = 75;

// Captions of the start/stop button; RunCaption also begins the countdown text, RunCaption then 2
// then the seconds suffix.
const QString RunCaption = QStringLiteral("実行");
const QString StopCaption = QStringLiteral("停止");

using platform::MessageAnswer::No;
namespace Style = platform::MessageStyle;

} // namespace

QString programCaption()
{
    return QStringLiteral("Pellastra");
}

// m_pacer and m_work keep references to members declared before them (m_settings, m_flags,
// BakList, CurrentEntry), so these exist when they are built; the pacer's callback lets a pass run
// the host's events.
BackupProgram::BackupProgram(ProgramHost &host, Clock &clock, ProcessorMeter &meter, const QString &iniPath,
                             const QString &comparerPath, QObject *parent)
    : QObject(parent)
    , IniPath(iniPath)
    , ComparerPath(comparerPath)
    , m_host(host)
    , m_clock(clock)
    , m_pacer(clock, meter, m_settings, m_flags, [&host] { host.pumpEvents(); })
    , m_work(BakList, CurrentEntry, m_settings, m_flags, m_pacer, clock, host)
{
    // Copy records go in a folder derived from the settings file path.
    m_work.setRecordFolder(CopyRecordFolder(IniPath));
    connect(&CpuTimer, &QTimer::timeout, this, &BackupProgram::CpuTimer_Timer);
    connect(&CheckTimer, &QTimer::timeout, this, &BackupProgram::CheckTimer_Timer);
    connect(&WaitTimer, &QTimer::timeout, this, &BackupProgram::WaitTimer_Timer);
    connect(&SyncTimer, &QTimer::timeout, this, &BackupProgram::SyncTimer_Timer);
    // The tooltip over a row follows its failure list as passes change it, so the two
    // always tell of the same pass, also while the pointer rests.
    connect(&BakList, &platform::FlexGrid::changed, this, &BackupProgram::BakList_MouseMove);
}

void BackupProgram::Form_Load()
{
    // A window that has already begun to unload loads nothing.
    if (m_flags.CloseFlag)
        return;
    // Any exception ends the load and is only saved through SaveErr, so the steps after it, the
    // timers among them, stay undone.
    try {
        // Files that are not the user's own are named and left alone; the program starts
        // with its defaults.
        for (const QString &refusal : {common::SettingsFileRefusal(IniPath),
                                       common::UnusedFileMessage(QStringLiteral("マウントの記録ファイルを使用しません。"),
                                                                 MountStatePath(IniPath))})
            if (!refusal.isEmpty())
                warn(refusal);
        // The grid is laid out before the list is read into it, and the history is loaded before
        // the table's mount points join it; SetRunState at the end runs ListCheck against all of
        // them.
        InitBackupListGrid(BakList);
        LoadBackupList(BakList, IniPath);
        m_history.load(MountStatePath(IniPath));
        m_history.setListedMountPoints(ListedMountPoints(FstabPath));
        m_settings = LoadBackupSettings(IniPath);
        // The boxes show the loaded settings, and the mode option applies them to the headers and
        // check boxes.
        m_host.setSettingsBoxes(BoxesFromSettings(m_settings));
        SyncModeOption_Click(m_settings.SyncMode);
        RunCount = 0;
        CpuTimer.setInterval(CpuInterval);
        CpuTimer.start();
        CheckTimer.setInterval(CheckInterval);
        CheckTimer.start();
        // SyncTimer gets the 1 ms interval but stays stopped; WaitTimer's ticks or the start
        // button start it later.
        SyncTimer.setInterval(PassInterval);
        SyncTimer.stop();
        // The countdown runs AutoTime seconds from now; WaitTimer_Timer counts it only while
        // running.
        WaitSeconds = m_settings.AutoTime;
        WaitStartMs = m_clock.nowMs();
        WaitTimer.setInterval(WaitInterval);
        WaitTimer.start();
        // Only an AutoStart of 1 starts in the running state.
        SetRunState(m_settings.AutoStart);
    } catch (...) {
        common::SaveErr();
    }
}

void BackupProgram::Form_Unload()
{
    // Only a flag: each timer sees it at its next tick and stops there.
    m_flags.CloseFlag = true;
}

void BackupProgram::SyncModeOption_Click(int Index)
{
    SetBackupListHeaders(BakList);
    // Index 1 is sync mode, which disables the backup-only boxes; any other index enables them.
    m_host.setBackupOnlyChecksEnabled(Index != 1);
}

void BackupProgram::BakList_MouseMove()
{
    // The text comes from the failure list of the row under the pointer, and is empty for a row
    // without failures.
    BakList.setToolTipText(m_work.failureReasons(BakList.mouseRow()));
}

bool BackupProgram::SetteiErr()
{
    try {
        const std::optional<SettingsProblem> problem = idlebackup::SetteiErr(m_host.settingsBoxes());
        // No problem means every box passed the check.
        if (!problem)
            return true;
        m_host.focusSettingsBox(problem->box);
        warn(problem->message);
    } catch (...) {
        common::SaveErr();
    }
    // Reached on a problem or a caught exception; callers stop there without saving.
    return false;
}

void BackupProgram::SetteiSub()
{
    SettingsBoxes boxes = m_host.settingsBoxes();
    m_settings = TakeSettingsFromBoxes(boxes);
    m_host.setSettingsBoxes(boxes);
    // m_settings keeps the new values even when the write fails; only the file stays as it was.
    if (!SaveBackupSettings(m_settings, IniPath)) {
        common::SaveErr(WriteFailureNumber, QCoreApplication::applicationName(),
                        QStringLiteral("設定ファイルに書き込めません。 ") + IniPath);
        common::ShowSavedErr(QStringLiteral("SetteiSub"));
    }
}

void BackupProgram::btnSettei_Click()
{
    if (!SetteiErr())
        return;
    // With noByDefault true, No is the default button, so the default answer does not save.
    if (ask(QStringLiteral("設定を保存します。宜しいですか？"), true) == platform::MessageAnswer::Yes)
        SetteiSub();
}

void BackupProgram::btnStart_Click()
{
    // Starting checks, confirms and saves the settings, then sets RunFlag 1, so the next SyncTimer
    // tick runs a pass without a countdown.
    if (!m_running) {
        if (!SetteiErr())
            return;
        if (ask(QStringLiteral("設定を保存し処理を実行します。宜しいですか？"), true) == No)
            return;
        SetteiSub();
        // RunCount starts again at 0, so HiSpeed applies its first-pass values again.
        RunCount = 0;
        m_flags.RunFlag = 1;
        SetRunState(1);
        return;
    }
    // Stopping sets RunFlag 0, so SyncTimer ticks only show the waiting text; starting SyncTimer
    // makes polling resume even when a countdown had stopped it.
    if (ask(QStringLiteral("処理を停止します。宜しいですか？"), true) == No)
        return;
    m_flags.RunFlag = 0;
    SetRunState(0);
    SyncTimer.start();
}

void BackupProgram::SetRunState(int state)
{
    // Any state other than 1 means stopped.
    m_running = state == 1;
    m_host.setStartCaption(m_running ? StopCaption : RunCaption);
    const int result = ListCheck();
    int icon;
    // Running with a result of 0 or -1 shows Running, and any NG count shows Ng; stopped shows Ng
    // only for a positive count, so a stopped list that could not be checked (-1) shows Idle.
    if (m_running)
        icon = result < 1 ? IconState::Running : IconState::Ng;
    else
        icon = result > 0 ? IconState::Ng : IconState::Idle;
    m_host.showIcon(icon);
}

int BackupProgram::ListCheck()
{
    // result stays 0 when the check itself throws, and the early return below then leaves the icon
    // alone.
    int result = 0;
    try {
        result = idlebackup::ListCheck(BakList, m_settings.SyncMode == 1, m_history, MountTable::current());
        // The history is written only when the check changed it, since && skips the save
        // otherwise; a failed write is saved as error 75 but not shown, and the result still
        // counts.
        if (m_history.takeChanged() && !m_history.save(MountStatePath(IniPath)))
            common::SaveErr(WriteFailureNumber, QCoreApplication::applicationName(),
                            QStringLiteral("ファイルに書き込めません。 ") + MountStatePath(IniPath));
    } catch (...) {
        common::SaveErr();
        return result;
    }
    // The icon is redrawn only when the derived state differs from the last one shown through this
    // path.
    const int state = IconStateForCheck(result, m_running);
    if (state != TrayIconState) {
        TrayIconState = state;
        m_host.showIcon(state);
    }
    return result;
}

void BackupProgram::CpuTimer_Timer()
{
    // Stopped first, so the timer cannot fire again while the sample runs; it is started again
    // only at the end.
    CpuTimer.stop();
    if (m_flags.CloseFlag)
        return;
    try {
        if (m_pacer.takeSample())
            m_host.showMeter(m_pacer.meterPercent());
    } catch (...) {
        common::SaveErr();
    }
    // CloseFlag may be set by the end of the work; the window is then unloaded instead of sampling
    // again.
    if (m_flags.CloseFlag)
        m_host.unloadWindow();
    else
        CpuTimer.start();
}

void BackupProgram::CheckTimer_Timer()
{
    CheckTimer.stop();
    if (m_flags.CloseFlag)
        return;
    try {
        const int result = ListCheck();
        // With 0 NG, a window that a check popped up is hidden again, unless the previous check
        // failed outright (-1).
        if (result == 0) {
            if (PoppedUp && LastCheckResult != -1)
                m_host.hideWindow();
            PoppedUp = false;
        }
        // A pop-up comes when the NG count rose or the list just became uncheckable: last 0 then 2
        // pops up, last 2 then 1 does not, and -1 pops up only on the first of a run of -1
        // results. A visible window is left as it is.
        if ((result > 0 && result > LastCheckResult) || (result == -1 && LastCheckResult != -1)) {
            if (m_host.windowHidden()) {
                m_host.popUpWindow();
                PoppedUp = true;
            }
        }
        LastCheckResult = result;
    } catch (...) {
        common::SaveErr();
    }
    if (m_flags.CloseFlag)
        m_host.unloadWindow();
    else
        CheckTimer.start();
}

void BackupProgram::WaitTimer_Timer()
{
    WaitTimer.stop();
    if (m_flags.CloseFlag)
        return;
    try {
        if (m_running && !SyncTimer.isActive()) {
            // Whole seconds since WaitStartMs, truncated, so 2999 ms counts as 2.
            const qint64 elapsed = (m_clock.nowMs() - WaitStartMs) / 1000;
            // With AutoTime 3, at 1000 ms the text says 2 seconds remain and the timer rearms. At
            // 3000 ms RunFlag becomes 1, SyncTimer starts, and WaitTimer stays stopped until a
            // pass with NextStart rearms it.
            if (elapsed >= WaitSeconds) {
                m_flags.RunFlag = 1;
                SyncTimer.start();
            } else {
                m_work.showMessage(RunCaption + QString::number(WaitSeconds - elapsed) + QStringLiteral("秒前"));
                WaitTimer.start();
            }
            if (m_flags.CloseFlag)
                m_host.unloadWindow();
        } else {
            // Stopped, or a pass already pending: SyncTimer takes over, and WaitTimer is not
            // rearmed here.
            SyncTimer.start();
        }
    } catch (...) {
        common::SaveErr();
    }
}

void BackupProgram::SyncTimer_Timer()
{
    SyncTimer.stop();
    if (m_flags.CloseFlag)
        return;
    if (m_passActive) {
        // A tick inside the events a pass lets run: the pass in hand goes on, and this
        // one comes back once it is over rather than start a second pass within it.
        SyncTimer.setInterval(PollInterval);
        SyncTimer.start();
        return;
    }
    // Idle poll: the waiting text shows every PollInterval until a start sets RunFlag to 1.
    if (m_flags.RunFlag == 0) {
        m_work.showMessage(QStringLiteral("待機中"));
        SyncTimer.setInterval(PollInterval);
        SyncTimer.start();
        return;
    }
    // Set around runPass, so a tick from inside the pass's events takes the branch above.
    m_passActive = true;
    try {
        runPass();
    } catch (...) {
        common::SaveErr();
        // The guard is cleared on failure too, so it is never left set after the pass.
        m_passActive = false;
        return;
    }
    m_passActive = false;
    // Checked after the pass, because a close during its events only sets the flag.
    if (m_flags.CloseFlag) {
        m_host.unloadWindow();
        return;
    }
    // With NextStart 1, the next pass waits NextTime seconds from now; RunFlag and the running
    // state stay as they are.
    if (m_settings.NextStart == 1) {
        WaitSeconds = m_settings.NextTime;
        WaitStartMs = m_clock.nowMs();
        WaitTimer.start();
        return;
    }
    // Otherwise the program runs one pass and stops; SyncTimer returns after 1 ms, and that tick
    // shows the waiting text.
    m_flags.RunFlag = 0;
    SetRunState(0);
    SyncTimer.setInterval(PassInterval);
    SyncTimer.start();
}

void BackupProgram::runPass()
{
    m_work.showMessage(QStringLiteral("実行中"));
    ++RunCount;
    // With HiSpeed 1, the first pass after a start runs with MinIdle 0 and UseCpu 99, in memory
    // only, and the second reads the pacing values back from the settings file. Stored values of
    // 50 and 20 give 0 and 99 for pass 1 and 50 and 20 from pass 2 on.
    if (m_settings.HiSpeed == 1) {
        if (RunCount == 1) {
            m_settings.MinIdle = 0;
            m_settings.UseCpu = 99;
        } else if (RunCount == 2) {
            ReloadPacingSettings(m_settings, IniPath);
        }
    }
    m_pacer.startBusyStretch();
    // The file-system table is read again for each pass, so mount points listed since the last
    // pass count as drives.
    m_history.setListedMountPoints(ListedMountPoints(FstabPath));
    // The list is judged again just before the walk, so only rows that are OK now get copied.
    ListCheck();
    m_pacer.BreakeTime(0);
    // One mount snapshot serves every entry of the pass, and the last row is fixed before the
    // loop.
    const MountTable mounts = MountTable::current();
    const int lastRow = BakList.rows() - 1;
    for (int row = BakList.fixedRows(); row <= lastRow; ++row) {
        // CurrentEntry is the zero-based entry number that m_work reads by reference; with one
        // fixed row, grid row 1 is entry 0.
        CurrentEntry = row - BakList.fixedRows();
        if (BakList.textMatrix(row, BakListColumn::Judgement) == u"OK")
            m_work.BackUpEntry(BakList.textMatrix(row, BakListColumn::Original),
                             BakList.textMatrix(row, BakListColumn::Destination), m_history, mounts);
        m_pacer.BreakeTime(0);
    }
    m_work.flushMessage();
}

void BackupProgram::btnAddFile_Click()
{
    try {
        addEntry(false);
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("btnAddFile_Click"));
    }
}

void BackupProgram::btnAddFolder_Click()
{
    try {
        addEntry(true);
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("btnAddFolder_Click"));
    }
}

void BackupProgram::addEntry(bool folder)
{
    // A full list gives a negative row; free.original and free.destination give the folders the
    // browse dialogs start in.
    const FreeRow free = FindFreeRow(BakList);
    if (free.row < 0) {
        warn(QStringLiteral("バックアップリストが一杯です。これ以上追加出来ません。"));
        return;
    }
    QString original;
    if (folder) {
        // A cancelled folder dialog yields an empty path (BrowseCancel::Empty), which ends the add
        // below.
        original = common::BrowseForFolder(QStringLiteral("オリジナルのフォルダを指定してください"), free.original,
                                           common::BrowseCancel::Empty);
    } else {
        const QList<platform::FileFilter> filters = {{QStringLiteral("全てのﾌｧｲﾙ(*.*)"), {QStringLiteral("*")}}};
        const std::optional<platform::ChosenFile> chosen = platform::dialogs().openFile(
            QStringLiteral("オリジナルのファイルを指定してください"), QString(), filters, 0);
        if (chosen)
            original = chosen->path;
    }
    if (original.isEmpty())
        return;
    const QString destination = common::BrowseForFolder(QStringLiteral("コピー先のフォルダを指定してください"),
                                                        free.destination, common::BrowseCancel::Empty);
    if (destination.isEmpty())
        return;
    // Files and folders are checked for overlap by rules of their own; a destination inside the
    // original folder is refused.
    if (folder ? FolderEntryOverlaps(original, destination) : FileEntryOverlaps(original, destination)) {
        warn(QStringLiteral("オリジナルとコピー先のフォルダが同じです。"));
        return;
    }
    // The row is marked OK at once; the next ListCheck judges it again.
    BakList.setTextMatrix(free.row, BakListColumn::Original, original);
    BakList.setTextMatrix(free.row, BakListColumn::Destination, destination);
    BakList.setTextMatrix(free.row, BakListColumn::Judgement, QStringLiteral("OK"));
    // Throws when the list cannot be written, with the grid already changed; the click handler
    // saves and shows the failure.
    saveListOrRaise();
}

void BackupProgram::btnDel_Click()
{
    try {
        const int row = BakList.row();
        // No selection, a header row or an empty entry does nothing.
        if (row < BakList.fixedRows() || BakList.textMatrix(row, BakListColumn::Original).isEmpty())
            return;
        if (ask(QStringLiteral("選択されているバックアップリストを削除します。宜しいですか？"), true) == No)
            return;
        RemoveBackupEntry(BakList, row);
        saveListOrRaise();
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("btnDel_Click"));
    }
}

void BackupProgram::btnComp_Click()
{
    try {
        const int row = BakList.row();
        if (row < BakList.fixedRows() || BakList.textMatrix(row, BakListColumn::Original).isEmpty())
            return;
        // noByDefault false makes Yes the default button here.
        if (ask(QStringLiteral("選択されているバックアップリストを比較します。宜しいですか？"), false) == No)
            return;
        // Pending events run before the checks and the start.
        m_host.pumpEvents();
        const QString original = BakList.textMatrix(row, BakListColumn::Original);
        QString destination = BakList.textMatrix(row, BakListColumn::Destination);
        if (!QFileInfo(ComparerPath).isFile()) {
            platform::dialogs().messageBox(QStringLiteral("フォルダ内のファイル比較ツールが存在しません　\r\n\r\n")
                                               + ComparerPath,
                                           Style::OkOnly, QString());
            return;
        }
        struct stat info;
        // stat takes the path's own bytes, so names that are not valid UTF-8 still resolve.
        const bool present = ::stat(platform::BytesOfText(original).constData(), &info) == 0;
        if (present && S_ISREG(info.st_mode)) {
            // A file is compared with its copy inside the destination.
            destination = FileCopyPath(original, destination);
        } else if (present && S_ISDIR(info.st_mode)) {
            // A folder whose last name differs from the destination's is compared with its copy
            // root there, without a trailing slash: data into bak gives bak/data. With equal names
            // the two folders are compared as given.
            if (FileNameOf(original) != FileNameOf(destination))
                destination = WithoutTrailingSlash(FolderCopyRoot(original, destination));
        } else {
            warn(QStringLiteral("オリジナルのファイルまたはフォルダが存在しません。"));
            return;
        }
        // A comparer that the check refuses, such as one other users can write, is named and not
        // started.
        if (const QString refusal = platform::siblingStartRefusal(ComparerPath); !refusal.isEmpty()) {
            platform::dialogs().messageBox(refusal, Style::OkOnly, QString());
            return;
        }
        // -nd goes after the two paths; a failed start throws 9999, which the handler below saves
        // and shows.
        if (!platform::processStarter().startDetached(ComparerPath, {original, destination, QStringLiteral("-nd")}))
            throw common::Failure(9999, QCoreApplication::applicationName(),
                                  QStringLiteral("起動できません。 ") + ComparerPath);
    } catch (...) {
        common::SaveErr();
        common::ShowSavedErr(QStringLiteral("btnComp_Click"));
    }
}

void BackupProgram::saveListOrRaise()
{
    if (!SaveBackupList(BakList, IniPath))
        throw common::Failure(WriteFailureNumber, QCoreApplication::applicationName(),
                              QStringLiteral("設定ファイルに書き込めません。 ") + IniPath);
}

int BackupProgram::ask(const QString &question, bool noByDefault)
{
    // The answer comes back as a MessageAnswer value, under the program caption as title;
    // DefaultButton2 makes No the default.
    return platform::dialogs().messageBox(
        question, Style::YesNo | Style::IconQuestion | (noByDefault ? Style::DefaultButton2 : 0), programCaption());
}

void BackupProgram::warn(const QString &message)
{
    // Warnings carry no title.
    platform::dialogs().messageBox(message, Style::OkOnly | Style::IconExclamation, QString());
}

} // namespace idlebackup
