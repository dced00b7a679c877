#include "platform/program_folder.h"

#include "platform/descriptor.h"
#include "platform/held_folder.h"
#include "platform/own_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString folderOfRunningExecutable()
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.canonicalFilePath();
    if (!target.isEmpty())
        return QFileInfo(target).absolutePath();
    return QCoreApplication::applicationDirPath();
}

bool isWritableFolder(const QString &folder)
{
    return !folder.isEmpty() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// Why the executables' folder `folder` may not hold the settings and work folders, in
// words; empty when it may: a folder of the user's own that he may write to and nobody
// else may (foreignControlProblem; a folder shared by all, sticky or not, is not his
// alone). The superuser's settings never go beside the programs: his programs lie in
// system folders, which are no place for one user's settings.
QString folderProblem(const QString &folder)
{
    if (::geteuid() == 0)
        return QStringLiteral("管理者 (root) の設定はプログラムのフォルダに置きません");
    const std::optional<EntryLook> entry = lookAtPath(QFile::encodeName(folder), true);
    if (!entry || !S_ISDIR(entry->info.st_mode))
        return QStringLiteral("フォルダではありません");
    if (const QString problem = foreignControlProblem(*entry); !problem.isEmpty())
        return QStringLiteral("プログラムのフォルダは") + problem;
    if (!isWritableFolder(folder))
        return QStringLiteral("プログラムのフォルダに書き込めません");
    return QString();
}

// What mkdtemp() puts in place of "XXXXXX" after a folder's usual name and "-".
constexpr char DrawnNameEnd[] = "-XXXXXX";

// The first by name of the folders "<folder>-XXXXXX" that mkdtemp() made for this user:
// a real folder of his with mode 0700; empty when there is none.
QString madeFolderBeside(const QString &folder)
{
    const QFileInfo usual(folder);
    const QStringList names = QDir(usual.absolutePath())
                                  .entryList({usual.fileName() + QStringLiteral("-??????")},
                                             QDir::Dirs | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString candidate = usual.absolutePath() + u'/' + name;
        struct stat info;
        if (::lstat(QFile::encodeName(candidate).constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && info.st_uid == ::geteuid() && (info.st_mode & 07777) == S_IRWXU)
            return candidate;
    }
    return QString();
}

// A folder of this user's own beside `folder`, whose name someone else holds: the one
// that an earlier run drew, else one drawn now by mkdtemp; empty when none can be made.
QString drawnFolderBeside(const QString &folder)
{
    QString found = madeFolderBeside(folder);
    if (!found.isEmpty())
        return found;
    QByteArray drawn = QFile::encodeName(folder) + DrawnNameEnd;
    if (!::mkdtemp(drawn.data()))
        return QString();
    // Of folders that runs drew at the same moment, all take the first by name.
    found = madeFolderBeside(folder);
    return found.isEmpty() ? QFile::decodeName(drawn) : found;
}

// Opens the folder `folder` without following a link at its name; the folder when it is
// the user's own, given mode 0700 (one made by an earlier version may be open to others).
Descriptor openOwnFolder(const QByteArray &folder)
{
    Descriptor opened(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (!opened.isOpen() || ::fstat(opened.get(), &info) != 0 || info.st_uid != ::geteuid())
        return Descriptor();
    if ((info.st_mode & 07777) != S_IRWXU)
        ::fchmod(opened.get(), S_IRWXU);
    return opened;
}

// A program folder as it was opened and checked, and the name it was opened as; no
// descriptor where none could be opened, and then why, in words.
struct OpenedFolder
{
    Descriptor descriptor;
    QString name;
    QString problem;
};

OpenedFolder openedOwnFolder(const QString &folder)
{
    Descriptor opened = openOwnFolder(QFile::encodeName(folder));
    const QString problem = opened.isOpen() ? QString() : QStringLiteral("自分のフォルダとして開けません");
    return {std::move(opened), folder, problem};
}

// The folder, `folder` itself or one above it, in which another user may rename entries
// (entriesReplaceableProblem: one of someone else's, sticky or not, or one that others may
// write to and that is not sticky), as "<folder> : <why>"; empty when there is none.
// There, he could move the user's folder away and put his own, or a link, under its name
// at any moment, so that no name below it is the user's for sure.
QString folderOthersMayRenameIn(const QString &folder)
{
    for (QString level = QDir::cleanPath(QDir(folder).absolutePath());; level = QFileInfo(level).path()) {
        const std::optional<EntryLook> entry = lookAtPath(QFile::encodeName(level), true);
        if (entry && S_ISDIR(entry->info.st_mode))
            if (const QString problem = entriesReplaceableProblem(*entry); !problem.isEmpty())
                return level + QStringLiteral(" : ") + problem;
        if (level == QStringLiteral("/"))
            return QString();
    }
}

// The folder that holds the data folder: $XDG_DATA_HOME, unless another user may rename
// entries in it (folderOthersMayRenameIn), else the user's own ~/.local/share.
QString dataHomeFolder()
{
    // A name whose bytes are no text in the locale would be read as another folder's
    // name (U+FFFD in place of the bytes): it names no folder for sure.
    const QByteArray named = qgetenv("XDG_DATA_HOME");
    const QString dataHome = QFile::decodeName(named);
    if (QFile::encodeName(dataHome) != named)
        return QDir::homePath() + QStringLiteral("/.local/share");
    if (!dataHome.isEmpty() && folderOthersMayRenameIn(dataHome).isEmpty())
        return dataHome;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// $XDG_DATA_HOME/dirgleam-suite, made when missing, opened. An XDG_DATA_HOME in a folder
// that others may rename entries of is not used: the user's own ~/.local/share serves
// instead. Where that name is another user's folder (a shared XDG_DATA_HOME, or one left
// by a run as root), a symbolic link (whoever put it there), or no folder, the user's own
// folder drawn beside it serves instead; once drawn, that one serves on, also after the
// usual name has become free or holds a folder of the user's own again, so that the
// settings and last paths in it are not left
// behind.
OpenedFolder openDataProgramFolder()
{
    const QString dataHome = dataHomeFolder();
    const QString folder = dataHome + QStringLiteral("/dirgleam-suite");
    QDir().mkpath(dataHome);
    if (const QString drawn = madeFolderBeside(folder); !drawn.isEmpty())
        return openedOwnFolder(drawn);
    // Settings files, downloads and work folders are the user's alone: the folder is
    // made with exactly 0700 whatever the umask.
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat entry;
    if (::lstat(encoded.constData(), &entry) != 0)
        ::mkdir(encoded.constData(), 0700);
    if (OpenedFolder usual = openedOwnFolder(folder); usual.descriptor.isOpen())
        return usual;
    const QString drawn = drawnFolderBeside(folder);
    if (drawn.isEmpty())
        return {Descriptor(), folder,
                QStringLiteral("他のユーザーのフォルダかシンボリックリンクがこの名前にあり、代わりのフォルダも作成できません (%1)")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)))};
    return openedOwnFolder(drawn);
}

// The program folder for executables in `executablesFolder`, opened: that folder itself
// where it may serve (folderProblem) and the folder opened without following a link at
// its name is still one of the user's that nobody else may change, else the data folder.
OpenedFolder openProgramFolderFor(const QString &executablesFolder)
{
    if (folderProblem(executablesFolder).isEmpty()) {
        Descriptor opened(
            ::open(QFile::encodeName(executablesFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const std::optional<EntryLook> entry = opened.isOpen() ? lookAt(opened.get()) : std::nullopt;
        if (entry && entry->info.st_uid == ::geteuid() && foreignControlProblem(*entry).isEmpty())
            return {std::move(opened), executablesFolder, QString()};
    }
    return openDataProgramFolder();
}

// The folder that DIRGLEAM_SUITE_FOLDER names, made when missing, opened: the one who set
// it chose that folder, a link at its name included.
OpenedFolder openChosenFolder(const QString &chosen)
{
    QDir().mkpath(chosen);
    const QString folder = QDir(chosen).absolutePath();
    return {Descriptor(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), folder,
            QString()};
}

enum class LinkUse { Follow, Refuse };

// Why `folder` is no folder for our lock files, or empty when it is one: a real folder
// (a symbolic link to one only with LinkUse::Follow), owned by us, that we may write to
// and enter, and group and others may not write to.
QString privateFolderProblem(const QString &folder, LinkUse links)
{
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat info;
    const int result = links == LinkUse::Follow ? ::stat(encoded.constData(), &info) : ::lstat(encoded.constData(), &info);
    if (result != 0)
        return QStringLiteral("見つかりません (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("シンボリックリンクです");
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("フォルダではありません");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("他のユーザーが所有しています");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("他のユーザーも書き込めます");
    if ((info.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR))
        return QStringLiteral("書き込めません");
    return QString();
}

QString refusalOf(const QString &folder, const QString &problem)
{
    return QStringLiteral("ロックファイルのフォルダを使用できません。 ") + folder + QStringLiteral(" : ") + problem;
}

} // namespace

QString executableFolder()
{
    return folderOfRunningExecutable();
}

QString executableName()
{
    const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!target.isEmpty())
        return QFileInfo(target).fileName();
    return QCoreApplication::applicationName();
}

QString programFolderFor(const QString &executablesFolder)
{
    const OpenedFolder folder = openProgramFolderFor(executablesFolder);
    return folder.problem.isEmpty() ? folder.name : QString();
}

QString programFolderProblem(const QString &executablesFolder)
{
    return folderProblem(executablesFolder);
}

QString programFolderRefusalFor(const QString &executablesFolder)
{
    if (folderProblem(executablesFolder).isEmpty())
        return QString();
    const QString dataHome = dataHomeFolder();
    if (const QString shared = folderOthersMayRenameIn(dataHome); !shared.isEmpty())
        return QStringLiteral("データフォルダを使用できません。 ") + dataHome + QStringLiteral("/dirgleam-suite : ")
               + shared;
    const OpenedFolder folder = openDataProgramFolder();
    if (folder.problem.isEmpty())
        return QString();
    return QStringLiteral("データフォルダを使用できません。 ") + folder.name + QStringLiteral(" : ") + folder.problem;
}

namespace {

// The program folder, held (holdFolder), or why there is none.
struct DecidedFolder
{
    QString path;
    QString refusal;
};

// Decides and opens the program folder once for each folder that names it: everything in
// it is reached through the folder opened then. Only a removed folder is decided anew,
// for whatever asks later; where that fails, the removed one stays (writes into it fail).
DecidedFolder decidedProgramFolder()
{
    static std::mutex mutex;
    static QHash<QString, QString> held;
    const QString chosen = qEnvironmentVariable("DIRGLEAM_SUITE_FOLDER");
    const QString executables = executableFolder();
    const QString key = chosen.isEmpty() ? QStringLiteral("executables:") + executables : QStringLiteral("chosen:") + chosen;
    const std::lock_guard guard(mutex);
    const auto known = held.constFind(key);
    if (known != held.constEnd() && isHeldFolder(*known))
        return {*known, QString()};
    OpenedFolder folder = chosen.isEmpty() ? openProgramFolderFor(executables) : openChosenFolder(chosen);
    if (!folder.problem.isEmpty()) {
        if (known != held.constEnd())
            return {*known, QString()};
        return {QString(), QStringLiteral("データフォルダを使用できません。 ") + folder.name + QStringLiteral(" : ")
                               + folder.problem};
    }
    const QString path = holdFolder(std::move(folder.descriptor), folder.name);
    held.insert(key, path);
    return {path, QString()};
}

} // namespace

QString programFolderRefusal()
{
    if (qEnvironmentVariable("DIRGLEAM_SUITE_FOLDER").isEmpty())
        if (const QString refusal = programFolderRefusalFor(executableFolder()); !refusal.isEmpty())
            return refusal;
    return decidedProgramFolder().refusal;
}

QString programFolder()
{
    const DecidedFolder folder = decidedProgramFolder();
    // The programs end at the refusal before they ask for the folder; a name that the
    // checks refused is never handed out in its place.
    if (folder.path.isEmpty())
        qFatal("%s", qPrintable(folder.refusal));
    return folder.path;
}

RuntimeFolder findRuntimeFolder(const QString &temporaryBase)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && privateFolderProblem(runtime, LinkUse::Follow).isEmpty())
        return {runtime, QString()};

    const QString folder = temporaryBase + QStringLiteral("/dirgleam-suite-") + QString::number(::geteuid());
    const QByteArray encoded = QFile::encodeName(folder);
    // Made with exactly 0700 whatever the umask; a folder that is already there (made by
    // anyone, maybe a moment ago) is checked like any other.
    QString problem;
    if (::mkdir(encoded.constData(), 0700) == 0)
        ::chmod(encoded.constData(), 0700);
    else if (errno != EEXIST)
        problem = QStringLiteral("作成できません (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (problem.isEmpty())
        problem = privateFolderProblem(folder, LinkUse::Refuse);
    if (problem.isEmpty())
        return {folder, QString()};

    // Someone else holds the name: a folder of ours under a name drawn by mkdtemp, which
    // every later run finds again by its owner and mode.
    const QString drawn = drawnFolderBeside(folder);
    if (drawn.isEmpty())
        return {QString(), refusalOf(folder, problem)};
    return {drawn, QString()};
}

QString runtimeFolder()
{
    return findRuntimeFolder(QDir::tempPath()).path;
}

QString provideRuntimeFolder()
{
    const RuntimeFolder folder = findRuntimeFolder(QDir::tempPath());
    if (folder.path.isEmpty())
        return folder.refusal;
    if (folder.path != qEnvironmentVariable("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path));
    return QString();
}

} // namespace platform
