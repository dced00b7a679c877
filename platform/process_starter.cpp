#include "platform/process_starter.h"

#include "platform/held_folder.h"
#include "platform/own_file.h"
#include "platform/user_dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace platform {

namespace {

class DetachedProcesses final : public ProcessStarter
{
public:
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }
};

DetachedProcesses &realStarter()
{
    static DetachedProcesses starter;
    return starter;
}

ProcessStarter *&installed()
{
    static ProcessStarter *starter = nullptr;
    return starter;
}

// Why someone else could put another file in the place of one in `folder`: that folder
// or one above it belongs to someone else, or others may write to it without the sticky
// bit, which keeps them from taking away or renaming what is not theirs; as "<folder> :
// <why>", empty when nobody else can.
QString replaceableFolderProblem(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    QString current = canonical.isEmpty() ? folder : canonical;
    for (;;) {
        const std::optional<EntryLook> entry = lookAtPath(QFile::encodeName(current), false);
        if (!entry)
            return current + QStringLiteral(" : ") + QString::fromLocal8Bit(std::strerror(errno));
        if (const QString problem = entriesReplaceableProblem(*entry); !problem.isEmpty())
            return current + QStringLiteral(" : ") + problem;
        if (current == QStringLiteral("/"))
            return QString();
        current = QFileInfo(current).absolutePath();
    }
}

// Hands every start to the starter in use, with the paths into folders that the program
// holds open given by their real names: the program started cannot reach our
// descriptors, and checks what it finds at a name itself.
class NamingStarter final : public ProcessStarter
{
public:
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        QStringList handed = arguments;
        handed.append(program);
        for (const QString &text : std::as_const(handed))
            if (const QString taken = heldFolderNameTaken(text); !taken.isEmpty()) {
                dialogs().messageBox(taken + QStringLiteral(" は開いた後で別のフォルダに置き換えられたか削除されたため、"
                                                            "その中のファイルを他のプログラムに渡しません。"),
                                     MessageStyle::OkOnly | MessageStyle::IconExclamation, QString());
                return false;
            }
        QStringList named;
        named.reserve(arguments.size());
        for (const QString &argument : arguments)
            named.append(withHeldFolderNames(argument));
        ProcessStarter *starter = installed();
        return (starter ? *starter : realStarter()).startDetached(withHeldFolderNames(program), named);
    }
};

} // namespace

ProcessStarter &processStarter()
{
    static NamingStarter naming;
    return naming;
}

void installProcessStarter(ProcessStarter *starter)
{
    installed() = starter;
}

QString siblingStartRefusal(const QString &program)
{
    QString problem = regularFileProblem(program, TrustedOwners::UserOrRoot);
    if (problem.isEmpty())
        problem = replaceableFolderProblem(QFileInfo(program).absolutePath());
    if (problem.isEmpty())
        return QString();
    return refusalMessage(QStringLiteral("プログラムを起動しません。"), program, problem);
}

} // namespace platform
