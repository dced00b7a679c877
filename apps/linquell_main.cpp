#include "common/command_line.h"
#include "common/ftp_password_handover.h"
#include "common/startup_check.h"
#include "platform/file_handles.h"
#include "platform/process_memory.h"
#include "platform/program_folder.h"
#include "platform/user_dialogs.h"
#include "platform/widgets/qt_translation.h"
#include "platform/widgets/widget_dialogs.h"
#include "textcompare/engine/viewer_command_line.h"
#include "textcompare/window/linquell_entry.h"

#include <QApplication>

#include <optional>

// Entry of the text difference viewer: reads the command line, then shows the window,
// or with an output switch compares, writes the export and ends without any display.
int main(int argc, char **argv)
{
    // What work may hold open at once is bounded by the system, not by the low default.
    platform::RaiseOpenFileLimit();
    // Large buffers freed on worker threads are kept for the next ones.
    platform::KeepFreedMemoryForReuse();
    // An argument that holds bytes that are no text would name another file once read.
    const common::ProgramArguments read = common::ReadProgramArguments(argc, argv);
    if (!read.refusal.isEmpty()) {
        platform::writeMessageToStandardError(read.refusal);
        return common::StartupRefusedStatus;
    }
    const QStringList &arguments = read.arguments;
    textcompare::ViewerCommandLine commandLine = textcompare::ParseViewerCommandLine(arguments);
    // Dirgleam hands the passwords of ftp:// paths over in a file of the user's alone.
    if (!commandLine.passwordFile.isEmpty())
        common::TakeBackFtpPasswords(commandLine.passwordFile, commandLine.paths);
    const std::optional<QString> refusal = common::StartupRefusal(
        {QStringLiteral("Linquell"), commandLine.paths, commandLine.batchMode, common::DisplayAvailable()});
    if (refusal) {
        platform::writeMessageToStandardError(*refusal);
        return common::StartupRefusedStatus;
    }
    if (commandLine.batchMode)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QString runtimeRefusal = platform::provideRuntimeFolder();
    if (runtimeRefusal.isEmpty())
        runtimeRefusal = platform::programFolderRefusal();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Linquell"));
    // An unattended run shows no box: without widget dialogs every message goes to
    // standard error.
    std::optional<platform::widgets::WidgetDialogs> widgetDialogs;
    if (!commandLine.batchMode) {
        widgetDialogs.emplace();
        platform::widgets::installQtJapanese();
    }
    if (!runtimeRefusal.isEmpty()) {
        platform::dialogs().messageBox(runtimeRefusal, platform::MessageStyle::OkOnly | platform::MessageStyle::IconCritical,
                                       QString());
        return 1;
    }
    return textcompare::Main(commandLine);
}
