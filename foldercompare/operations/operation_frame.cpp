/*
 * Runs one file operation over the rows of a comparison, on local folders or FTP sides, and
 * reports how it went. run checks the roots, walks the rows through the operation's handleRow,
 * lets it finish, writes the server's view of uploaded files into the compared listings and then
 * closes with summary dialogs. Rows check through asCompared, serverAsCompared and their tree
 * forms whether an entry is still as the comparison listed it. One FTP connection is live at a
 * time, with the others held per side, and server folder listings are cached per side for the run.
 * Problems go into row-ordered path lists shown at close.
 */
#include "foldercompare/operations/operation_frame.h"

#include "common/common_module.h"
#include "common/mod_ftp.h"
#include "common/saved_error.h"
#include "foldercompare/listing/gathering_facts.h"
#include "foldercompare/listing/tree_walk.h"
#include "platform/atomic_file.h"
#include "platform/file_handles.h"
#include "platform/folder_descent.h"
#include "platform/user_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace foldercompare::operations {

namespace {

const QString CrLf = QStringLiteral("\r\n");
// Asked after the closing text in a Yes/No dialog; Yes refreshes the operation's refresh side.
const QString RefreshQuestion = QStringLiteral("最新の状況を取得し一覧に反映しますか？");
// Added as the last line by PathList::text when more than ListedPathsMax entries are held.
const QString MoreEntries = QStringLiteral("．．．");
const QString FtpPrefix = QStringLiteral("ftp://");

// The folder that holds the row entry `relative` ("a/b.txt", "a/b/"), ending with "/";
// empty for an entry of the root.
QString parentFolderOf(const QString &relative)
{
    // A trailing slash is skipped by searching backwards from the second-to-last character: "a/b/"
    // finds the slash at 1 and gives "a/"; "b.txt" finds none (-1) and gives "".
    const qsizetype slash = relative.lastIndexOf(u'/', relative.endsWith(u'/') ? -2 : -1);
    return relative.left(slash + 1);
}

// How many levels below the root the entry `relative` lies (1 for an entry of the root).
int levelOf(const QString &relative)
{
    // Slashes are counted without the trailing one: "a/b/" becomes "a/b", one slash, level 2;
    // "b.txt" has none, level 1.
    return int(relative.chopped(relative.endsWith(u'/') ? 1 : 0).count(u'/')) + 1;
}

} // namespace

// stat follows links, so a link is judged by its target. Only the owner's write bit is tested, not
// whether the current user may write. A path that cannot be stat'ed is not read-only.
bool IsReadOnlyEntry(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && !(info.st_mode & S_IWUSR);
}

// The host is held by reference and must outlive the frame.
OperationFrame::OperationFrame(OperationHost &host, OperationSides sides, QList<OperationRow> rows)
    : m_host(host), m_sides(std::move(sides)), m_rows(std::move(rows))
{
}

// Returns false only when a root to check is empty or missing, before anything is shown busy.
// Every later outcome, including an exception, returns true after its own reporting. m_words is
// set first because listChangedSinceComparison and mayHandleReadOnly read it while rows are
// handled.
bool OperationFrame::run(FileOperation &operation)
{
    const OperationWords &words = operation.words();
    m_words = &words;
    for (const int side : operation.rootsToCheck()) {
        const QString &root = m_sides.sideRoot[side];
        // An empty root counts as missing, so QFileInfo::exists is never asked about it.
        if (root.isEmpty() || !QFileInfo::exists(root)) {
            common::ShowMsg(words.missingRoot + CrLf + CrLf + common::PrintablePath(root));
            return false;
        }
    }
    m_host.setBusy(true);
    m_host.progressStart(words.progressMessage);
    try {
        // Only the first FTP side among the remote sides is connected up front; any other connects
        // when a row first needs it, through connectTo.
        for (const int side : operation.remoteSides()) {
            if (isFtpSide(side)) {
                connectTo(side);
                break;
            }
        }
        walk(operation);
        // finishRows runs after every row, and noteServerUploads runs before close, because close
        // disconnects and noting the uploads lists server folders again.
        operation.finishRows(*this);
        noteServerUploads();
        close(operation);
    } catch (...) {
        common::SaveErr();
        failUnexpectedly(operation);
    }
    return true;
}

bool OperationFrame::isFtpSide(int side) const
{
    // The side counts as FTP by its path box alone; the prefix test is case-sensitive.
    return m_sides.pathBox[side].startsWith(FtpPrefix);
}

// Keeps one live connection. Asking for the side already live does nothing. Otherwise the live one
// goes to its side's holder, and a held open connection for the target side comes back into use;
// failing that, a new login is made from the side's path box and proxy settings.
void OperationFrame::connectTo(int side)
{
    if (m_connectedSide == side)
        return;
    // The connection in use waits for its side's next row, logged in.
    if (m_connectedSide >= 0)
        common::FtpSwapConnection(m_heldConnections[m_connectedSide]);
    // Cleared before connecting, so if FtpConnect throws, no side is marked live and disconnect
    // does not call FtpDisconnect.
    m_connectedSide = -1;
    if (m_heldConnections[side].isOpen()) {
        common::FtpSwapConnection(m_heldConnections[side]);
        m_connectedSide = side;
        return;
    }
    const listing::FtpInfo info = listing::GetFtpInfo(m_sides.pathBox[side], m_sides.proxy);
    // Passive mode is used only when the setting is exactly "True".
    common::FtpConnect(info.host, info.user, info.password, info.proxy, info.passive == QStringLiteral("True"),
                       m_sides.fileNameCode[side]);
    m_connectedSide = side;
    // Each new login starts from the server root.
    common::FtpCd(QStringLiteral("/"));
}

// Every held connection is closed; the live one is disconnected only when a side is marked
// connected.
void OperationFrame::disconnect()
{
    for (common::FtpHeldConnection &held : m_heldConnections)
        held.close();
    if (m_connectedSide < 0)
        return;
    common::FtpDisconnect();
    m_connectedSide = -1;
}

// m_currentRow is set before each row so that errors listed while handling it attach to that row.
// Progress is taken before the row: with 4 rows it shows 0, 25, 50, 75 and never 100 inside the
// loop.
void OperationFrame::walk(FileOperation &operation)
{
    const qsizetype count = m_rows.size();
    for (qsizetype index = 0; index < count; ++index) {
        m_currentRow = index;
        m_host.progressUpdate(double(index) / double(count) * 100.0);
        // Checked before each row: cancelling when index is 7 of 10 records 3 rows not reached,
        // the current one included.
        if (m_host.progressCancelled() || m_host.abortRequested()) {
            m_outcome.aborted = true;
            m_outcome.rowsNotReached = int(count - index);
            break;
        }
        operation.handleRow(*this, m_rows.at(index));
        // Events are pumped after each row so that a cancel or abort can arrive before the next
        // check.
        m_host.pumpEvents();
    }
}

// With no row left undone, the text is completeText when some row was done, partialText when only
// the side changed, and empty otherwise. With rows undone, it is the done and not-done counts,
// with partialText above them when something was done or the side changed. A count of left rows is
// joined on its own line, and empty parts are dropped.
QString OperationFrame::resultText(const FileOperation &operation) const
{
    const OperationWords &words = operation.words();
    const int done = operation.rowsDone();
    const int notDone = m_outcome.rowsNotDone();
    const QString left = m_outcome.leftCount > 0 ? words.leftCount.arg(m_outcome.leftCount) : QString();
    const auto withLeft = [&left](const QString &text) {
        return left.isEmpty() ? text : text.isEmpty() ? left : text + CrLf + left;
    };
    if (notDone == 0)
        return withLeft(done > 0 ? operation.completeText() : m_outcome.sideChanged ? words.partialText : QString());
    const QString counts = words.verb + QStringLiteral("したファイル（行）：%1件　").arg(done) + words.verb
                           + QStringLiteral("出来なかったファイル（行）：%1件　").arg(notDone);
    return withLeft(done > 0 || m_outcome.sideChanged ? words.partialText + CrLf + counts : counts);
}

// Disconnects before any dialog. Then the read-only, error and left lists are shown in that order,
// each only when it holds entries, and the closing message comes last. setBusy(false) is the final
// step.
void OperationFrame::close(FileOperation &operation)
{
    const OperationWords &words = operation.words();
    disconnect();
    m_host.progressEnd();
    if (!m_readOnlyList.isEmpty())
        common::ShowMsg(words.readOnlyHeading + CrLf + readOnlyList());
    if (!m_errorList.isEmpty())
        common::ShowMsg(words.errorHeading + CrLf + errorList());
    if (!m_leftList.isEmpty())
        common::ShowMsg(words.leftHeading + CrLf + leftList());
    const QString result = resultText(operation);
    const bool done = operation.rowsDone() > 0 || m_outcome.sideChanged;
    // When nothing was done, noneText leads, followed by the result text (for example the rows not
    // done) when there is any.
    const QString closing = done ? result : result.isEmpty() ? words.noneText : words.noneText + CrLf + result;
    // The refresh question is asked when something changed, or when a check found the list
    // outdated even if nothing was done.
    if (done || m_outcome.listOutdated) {
        if (common::ShowMsg(closing + CrLf + CrLf + RefreshQuestion, platform::MessageStyle::YesNo)
            == platform::MessageAnswer::Yes)
            m_host.refreshSide(operation.refreshSide());
    } else {
        common::ShowMsg(closing);
    }
    m_host.setBusy(false);
}

// Reports the saved error under the operation's procedure name after the busy state, progress and
// connections are ended.
void OperationFrame::failUnexpectedly(FileOperation &operation)
{
    m_host.setBusy(false);
    m_host.progressEnd();
    disconnect();
    common::ReportSavedErr(operation.words().procedureName);
}

// An empty relative path gives the root itself, which may be a file. A root that is not an
// existing folder is taken by its parent folder: root "/x/f.txt" with "f.txt" gives "/x/f.txt",
// and root "/x/" with "a/b" gives "/x/a/b".
QString RowPath(const QString &sideRoot, const QString &relative)
{
    if (relative.isEmpty())
        return sideRoot;
    QString base = QFileInfo(sideRoot).isDir() ? sideRoot : QFileInfo(sideRoot).path();
    if (base.endsWith(u'/'))
        base.chop(1);
    return base + u'/' + relative;
}

// Only for a local side whose root is not a folder and whose row path is that root: if the root is
// a symbolic link, its canonical target is returned. When the target cannot be resolved,
// canonicalFilePath is empty and the path itself is used.
QString OperationFrame::writtenPath(int side, const OperationRow &row) const
{
    const QString path = rowPath(side, row);
    const QString &root = m_sides.sideRoot[side];
    if (isFtpSide(side) || QFileInfo(root).isDir() || QDir::cleanPath(path) != QDir::cleanPath(root))
        return path;
    const QFileInfo named(path);
    const QString target = named.isSymLink() ? named.canonicalFilePath() : QString();
    return target.isEmpty() ? path : target;
}

// Maps a path in the side's local FTP cache folder onto the server. With cache folder "/tmp/c" and
// folder part "/pub/", "/tmp/c/a/b" gives "/pub/a/b". The cache folder itself gives the folder
// part. The "/" in the prefix test keeps "/tmp/c2" from counting as inside "/tmp/c", and any
// outside path throws.
QString OperationFrame::remotePath(int side, const QString &cachePath) const
{
    const QString &cacheFolder = m_sides.ftpCacheFolder[side];
    const QString folderPart = listing::GetFtpInfo(m_sides.pathBox[side], m_sides.proxy).folderPart;
    if (cachePath == cacheFolder)
        return folderPart;
    if (!cachePath.startsWith(cacheFolder + u'/'))
        throw common::Failure(common::FtpNoNumber, QStringLiteral("modFtp"),
                              QStringLiteral("FTPのキャッシュフォルダの外のパスです : ") + cachePath);
    return folderPart + cachePath.mid(cacheFolder.size() + 1);
}

// The server folder of the side's root: the mapped root when it is a folder, otherwise the cache
// folder's server folder. It always ends with "/", which serverPath and linkOnTheWay rely on when
// they compare paths and cut names.
QString OperationFrame::remoteSideFolder(int side) const
{
    const QString &root = m_sides.sideRoot[side];
    QString folder = remotePath(side, QFileInfo(root).isDir() ? root : m_sides.ftpCacheFolder[side]);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// Only rows that show an entry on this side are tested. lstat is used, so a link that leads
// nowhere still counts as there. On failure, errno from that lstat becomes the error text for the
// current row.
bool OperationFrame::vanished(int side, const OperationRow &row, const QString &path)
{
    struct stat info;
    if (row.shown(side).isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) == 0)
        return false;
    listError(path, platform::SystemErrorText(errno));
    return true;
}

// Returns true whenever a shown entry is gone. It is listed as changed since the comparison, which
// marks the list outdated, unless the compared listing is of this root and records that this
// program removed the row's path. FTP sides name the server path.
bool OperationFrame::goneSinceComparison(int side, const OperationRow &row, const QString &path)
{
    struct stat info;
    if (row.shown(side).isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) == 0)
        return false;
    // A file that this program deleted since is gone as the side's comparison holds it.
    const listing::ComparedListing &compared = m_sides.compared[side];
    if (compared.root() != m_sides.sideRoot[side] || !compared.removedByProgram(row.path))
        listChangedSinceComparison(isFtpSide(side) ? remotePath(side, path) : path);
    return true;
}

// Asks KeepsInodes once per device, using the first folder seen on it, and reuses the answer for
// every later folder on that device.
bool OperationFrame::inodesKept(int folder, dev_t device) const
{
    const auto known = m_inodesKept.constFind(device);
    return known != m_inodesKept.cend() ? *known : *m_inodesKept.insert(device, listing::KeepsInodes(folder));
}

// A folder that fstat cannot describe counts as not keeping inodes.
bool OperationFrame::inodesKept(int folder) const
{
    struct stat info;
    return ::fstat(folder, &info) == 0 && inodesKept(folder, info.st_dev);
}

// FTP sides always pass here; they are checked by serverAsCompared. fstatat follows links, and a
// negative folder means the entry counts as absent. A non-empty failure comes back only when a
// folder below could not be opened or read; false with it empty means a change.
bool OperationFrame::asCompared(int side, const OperationRow &row, int folder, const QByteArray &name,
                                QString *failure) const
{
    if (isFtpSide(side))
        return true;
    struct stat now;
    const bool there = folder >= 0 && ::fstatat(folder, name.constData(), &now, 0) == 0;
    if (!there) {
        // A link that leads nowhere is no entry that a comparison listed.
        struct stat link;
        if (folder >= 0 && ::fstatat(folder, name.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0)
            return false;
    }
    // A listing of another root knows nothing of this one, so only an absent entry counts as
    // compared.
    const listing::ComparedListing &compared = m_sides.compared[side];
    if (compared.root() != m_sides.sideRoot[side])
        return !there;
    struct stat parent;
    const bool parentKnown = there && ::fstat(folder, &parent) == 0;
    if (!compared.matches(row.path, there ? &now : nullptr, parentKnown && inodesKept(folder, parent.st_dev)))
        return false;
    if (!there)
        return true;
    // A present entry also needs its parent to be the same folder that the listing holds for the
    // parent path.
    if (!parentKnown || !compared.sameFolder(parentFolderOf(row.path), parent))
        return false;
    struct stat entry;
    // A file, or a link that leads to a folder, is judged by the checks above alone; only a real
    // folder goes on to its own folder check and its contents.
    if (!S_ISDIR(now.st_mode) || ::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISDIR(entry.st_mode))
        return true;
    // A folder goes with everything below it: nothing there may be newer than the list.
    if (!compared.sameFolder(row.path, now))
        return false;
    const platform::Descriptor below = platform::OpenFolderAt(folder, name);
    if (!below.isOpen()) {
        if (failure)
            *failure = platform::SystemErrorText(errno) + QStringLiteral(" : ") + rowPath(side, row);
        return false;
    }
    return treeAsCompared(side, below.get(), row.path, failure);
}

// Walks a local folder, comparing each file and subfolder with the listing and descending into
// real folders. It returns false at the first difference or unreadable folder. Entries that cannot
// be stat'ed, or are neither files nor folders, are skipped, as are entries deeper than the side's
// folder depth.
bool OperationFrame::treeAsCompared(int side, int folder, const QString &relative, QString *failure) const
{
    const listing::ComparedListing &compared = m_sides.compared[side];
    const auto unexamined = [&](const QString &below) {
        if (failure)
            *failure = platform::SystemErrorText(errno) + QStringLiteral(" : ") + RowPath(m_sides.sideRoot[side], below);
        return false;
    };
    // What the gathering could not read it did not list: it counts as it found it.
    if (compared.unreadAtGathering(relative))
        return true;
    const std::optional<std::vector<QByteArray>> names = platform::NamesInFolder(folder);
    if (!names)
        return unexamined(relative);
    // Asked once per folder and used for every child's match.
    const bool kept = inodesKept(folder);
    for (const QByteArray &name : *names) {
        const QString decoded = QFile::decodeName(name);
        // What the gathering could not list, and what killed writes of ours left.
        if (!listing::IsListableName(name, decoded) || platform::isLeftoverTemporaryFileName(name))
            continue;
        QString child = relative + decoded;
        // Depth counts without the trailing slash: with folderNum 2, "a/b" (level 2) is examined
        // and "a/b/c.txt" (level 3) is skipped.
        if (levelOf(child) > m_sides.folderNum)
            continue;
        struct stat now;
        if (::fstatat(folder, name.constData(), &now, 0) != 0 || !(S_ISDIR(now.st_mode) || S_ISREG(now.st_mode)))
            continue;
        if (S_ISREG(now.st_mode)) {
            if (!compared.matches(child, &now, kept))
                return false;
            continue;
        }
        child += u'/';
        if (compared.unreadAtGathering(child))
            continue;
        if (!compared.matches(child, &now, kept) || !compared.sameFolder(child, now))
            return false;
        // A link to a folder goes as the link; a folder with what it holds.
        const platform::Descriptor below = platform::OpenFolderAt(folder, name);
        // ENOTDIR skips the entry without descending; any other failure stops the walk and reports
        // that folder.
        if (!below.isOpen()) {
            if (errno == ENOTDIR)
                continue;
            return unexamined(child);
        }
        if (!treeAsCompared(side, below.get(), child, failure))
            return false;
    }
    return true;
}

// A failure text goes into the error list; a plain difference is listed as changed since the
// comparison, which marks the list outdated.
bool OperationFrame::checkAsCompared(int side, const OperationRow &row, int folder, const QByteArray &name,
                                     const QString &path)
{
    QString failure;
    if (asCompared(side, row, folder, name, &failure))
        return true;
    if (failure.isEmpty())
        listChangedSinceComparison(path);
    else
        listError(path, failure);
    return false;
}

// Lists each server folder once per side and run, caching absence as well. When reading fails, a
// folder that can be entered lets the failure stand; one that cannot is cached as holding nothing.
// The scope guard restores the name code on every exit, throws included. Returns null for an
// absent folder.
const common::FtpFolder *OperationFrame::serverFolder(int side, const QString &remoteFolder)
{
    auto known = m_serverFolders[side].constFind(remoteFolder);
    if (known == m_serverFolders[side].cend()) {
        connectTo(side);
        // The listing leaves the code that the row's names are sent in as it was.
        const auto keepNameCode = qScopeGuard([code = common::FileNameCode] { common::FileNameCode = code; });
        const QByteArray folder = serverPath(side, remoteFolder);
        std::optional<common::FtpFolder> listed;
        try {
            listed = common::FtpReadFolder(folder);
        } catch (const common::Failure &) {
            // A folder that is not there holds nothing; any other failure stands.
            if (common::FtpEnterFolder(folder))
                throw;
        }
        known = m_serverFolders[side].insert(remoteFolder, std::move(listed));
    }
    return known->has_value() ? &**known : nullptr;
}

namespace {

// Whether the server's file `path` (bytes), held for `relative` by `compared`, still has
// the time to the second that the server told at the comparison, where it told one: a
// listing of minutes does not show a save in the same minute. A server that tells nothing
// now leaves the listing's word.
bool sameSecondAsCompared(const listing::ComparedListing &compared, const QString &relative, const QByteArray &path)
{
    // No second held for the entry means there is nothing to compare, so it passes; so does a
    // server that now reports no valid time.
    const std::optional<qint64> held = compared.serverSeconds(relative);
    if (!held)
        return true;
    const platform::FtpFileFacts facts = common::FtpDescribeFile(path);
    return !facts.time.isValid() || facts.time.toSecsSinceEpoch() == *held;
}

// The entry `listed` as a comparison holds one: its date and, where the listing tells
// it, its size.
listing::ComparedListing::Entry heldFormOf(const common::FtpFolderEntry &listed)
{
    // A folder carries only its folder flag. A file gets its local-format date, and its size only
    // when the listing gave one, shown as size >= 0.
    listing::ComparedListing::Entry entry;
    entry.folder = listed.folder;
    if (listed.folder)
        return entry;
    entry.date = listing::FormatLocalDate(listed.time.toSecsSinceEpoch()).toLatin1();
    if (listed.size >= 0)
        entry.size = QByteArray::number(listed.size);
    return entry;
}

// The first entry named `name` of `folder`, as the gathering keeps the first.
const common::FtpFolderEntry *entryNamed(const common::FtpFolder *folder, const QString &name)
{
    // A null folder, as serverFolder returns for an absent one, finds nothing.
    if (!folder)
        return nullptr;
    for (const common::FtpFolderEntry &entry : folder->entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

} // namespace

// Gives the bytes the server knows a remote path by. The root's bytes are found once per side.
// Paths outside the root are encoded directly. Inside it, the parent's bytes are built recursively
// and the listed bytes for the name are appended: root "/pub/" with "/pub/a/b.txt" builds
// "/pub/a/" from the root bytes plus the listed bytes of "a". Names not listed are encoded in the
// folder's code.
QByteArray OperationFrame::serverPath(int side, const QString &remote)
{
    connectTo(side);
    const QString root = remoteSideFolder(side);
    // A trailing slash is dropped except on "/" itself.
    const QString path = remote.size() > 1 && remote.endsWith(u'/') ? remote.chopped(1) : remote;
    if (path == root || path + u'/' == root) {
        if (m_sideFolderBytes[side].isEmpty()) {
            // The folder as the gathering entered it, in whichever code the server took.
            const auto keepNameCode = qScopeGuard([code = common::FileNameCode] { common::FileNameCode = code; });
            // When changing into the root succeeds in some code, the server's own report of the
            // folder is kept; otherwise the root is encoded as it stands.
            m_sideFolderBytes[side] = common::FtpCdInAnyCode(root) ? common::FtpRemoteFolder() : common::FtpRemotePath(root);
        }
        return m_sideFolderBytes[side];
    }
    if (!path.startsWith(root))
        return common::FtpRemotePath(path);
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    QByteArray bytes = serverPath(side, folder);
    if (!bytes.endsWith('/'))
        bytes += '/';
    const common::FtpFolder *listing = serverFolder(side, folder);
    if (const common::FtpFolderEntry *listed = entryNamed(listing, name))
        return bytes + listed->remoteName;
    const QByteArray made = common::FtpNameInCode(name, serverFolderCode(side, folder));
    // A new name is never made beside the very bytes that the folder lists under another
    // reading, in the folder's code or in the side's: that file would get a twin.
    if (listing) {
        QByteArray inSetting;
        try {
            inSetting = common::FtpNameInCode(name, m_sides.fileNameCode[side]);
        } catch (const common::Failure &) {
            // A name that the side's code cannot express has no bytes there to collide with.
        }
        // entryNamed found no entry under this name, so a match here is bytes listed under a
        // different decoded name, and the write is refused with a failure.
        for (const common::FtpFolderEntry &entry : listing->entries)
            if (entry.remoteName == made || entry.remoteName == inSetting)
                throw common::Failure(common::FtpNoNumber, QStringLiteral("modFtp"),
                                      QStringLiteral("サーバーではこの名前のバイト列が別の名前として一覧されているため書き込みません : ")
                                          + folder + entry.name);
    }
    return bytes + made;
}

// Returns the code for new names in a folder: its own listed code when it has one, otherwise that
// of the nearest listed folder above, up to the root, and then the side's setting. "/pub/a/b/"
// falls back to "/pub/a/"; the length test ends the climb at the root or outside it.
QString OperationFrame::serverFolderCode(int side, const QString &remoteFolder)
{
    const common::FtpFolder *listed = serverFolder(side, remoteFolder);
    if (listed && !listed->newNameCode.isEmpty())
        return listed->newNameCode;
    const QString root = remoteSideFolder(side);
    if (remoteFolder.size() <= root.size() || !remoteFolder.startsWith(root))
        return m_sides.fileNameCode[side];
    const QString above = remoteFolder.chopped(1);
    return serverFolderCode(side, above.left(above.lastIndexOf(u'/') + 1));
}

// Returns nullopt when the folder is absent, or the name is absent and unlisted names are not to
// be looked for. When the listing cannot show folders that are links, its link flag is taken.
// Otherwise the folder's LIST, read once per folder and run, decides by matching the name's bytes.
// A folder whose LIST line is missing or not a folder throws instead of guessing.
std::optional<bool> OperationFrame::serverListsAsLink(int side, const QString &remote, bool unlistedMayBeLink)
{
    const QString path = remote.size() > 1 && remote.endsWith(u'/') ? remote.chopped(1) : remote;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folderText = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const common::FtpFolder *folder = serverFolder(side, folderText);
    if (!folder)
        return std::nullopt;
    const common::FtpFolderEntry *found = entryNamed(folder, name);
    if (!folder->foldersMayBeLinks)
        return found ? std::optional(found->link) : std::nullopt;
    if (found && found->link)
        return true;
    if (!found && !unlistedMayBeLink)
        return std::nullopt;
    // MLSD may describe a link as what it leads to, and leaves out one that leads nowhere:
    // the folder's LIST, read once a run, shows each link as one.
    const auto doubt = [&path](const QString &reason) {
        return common::Failure(common::FtpNoNumber, QStringLiteral("modFtp"),
                               QStringLiteral("リンクかフォルダか分からないため中に入りません : ") + path + reason);
    };
    auto shown = m_serverLinkListings[side].constFind(folderText);
    if (shown == m_serverLinkListings[side].cend()) {
        try {
            const QByteArray folderBytes = serverPath(side, folderText);
            shown = m_serverLinkListings[side].insert(folderText, common::FtpReadFolderShowingLinks(folderBytes));
        } catch (const common::Failure &failure) {
            // When LIST cannot be read, an entry listed as a folder is refused as doubtful and any
            // other entry passes the failure on.
            if (found && found->folder)
                throw doubt(QStringLiteral(" : ") + failure.record().Description);
            throw;
        }
    }
    const QByteArray bytes = found ? found->remoteName : common::FtpNameInCode(name, serverFolderCode(side, folderText));
    const auto line = std::find_if(shown->entries.cbegin(), shown->entries.cend(),
                                   [&bytes](const platform::FtpListEntry &entry) { return entry.name == bytes; });
    if (line != shown->entries.cend() && line->link)
        return true;
    if (!found)
        return std::nullopt;
    if (found->folder && (line == shown->entries.cend() || !line->folder))
        throw doubt(QString());
    return false;
}

// Checks every folder between the side's root and the last name, not the last name itself:
// "/pub/a/b/c.txt" under "/pub/" checks "/pub/a" and "/pub/b" joined as "/pub/a/b". Answers are
// kept in `known`, which the caller supplies. A folder that is not listed ends the check with no
// link found.
std::optional<QString> OperationFrame::linkOnTheWay(int side, const QString &remote, RemoteLinks &known)
{
    const QString root = remoteSideFolder(side);
    if (!remote.startsWith(root))
        return std::nullopt;
    const QStringList names = remote.mid(root.size()).split(u'/', Qt::SkipEmptyParts);
    // The listings read here leave the code of the names the row is sent in as it was.
    const auto keepNameCode = qScopeGuard([code = common::FileNameCode] { common::FileNameCode = code; });
    QString reached = root;
    for (qsizetype index = 0; index + 1 < names.size(); ++index) {
        reached += names.at(index);
        auto link = known.constFind(reached);
        if (link == known.cend()) {
            const std::optional<bool> listedAsLink = serverListsAsLink(side, reached, false);
            if (!listedAsLink)
                return std::nullopt;
            link = known.insert(reached, *listedAsLink);
        }
        if (*link)
            return QStringLiteral("リンクは辿りません : ") + reached;
        reached += u'/';
    }
    return std::nullopt;
}

// An entry counts as held there only when the compared listing is of this root and holds the row's
// name.
bool OperationFrame::serverAsCompared(int side, const OperationRow &row, const QString &remote)
{
    const QString path = remote.endsWith(u'/') ? remote.chopped(1) : remote;
    const qsizetype slash = path.lastIndexOf(u'/');
    const common::FtpFolder *folder = serverFolder(side, path.left(slash + 1));
    const common::FtpFolderEntry *found = entryNamed(folder, path.mid(slash + 1));
    const listing::ComparedListing &compared = m_sides.compared[side];
    const bool heldThere = compared.root() == m_sides.sideRoot[side] && compared.holdsName(row.path);
    // A link goes by its name, whatever it leads to. MLSD leaves out one that leads
    // nowhere (an earlier row deleted its folder), which LIST still shows.
    if ((found && found->link)
        || (!found && heldThere && folder && folder->foldersMayBeLinks
            && common::FtpListedAsLink(serverPath(side, path))))
        return heldThere;
    const std::optional<listing::ComparedListing::Entry> listed = found ? std::optional(heldFormOf(*found)) : std::nullopt;
    if (compared.root() != m_sides.sideRoot[side])
        return !listed;
    if (!compared.matchesListed(row.path, listed))
        return false;
    // Folders and absent entries rest on the listing match; a present file must also keep its
    // second where one was recorded.
    return !found || found->folder || sameSecondAsCompared(compared, row.path, serverPath(side, path));
}

// Unlike asCompared, a listing of another root fails outright. Each file and folder found must
// match the compared listing, files to the second, and links only by name. The walk descends
// through every folder in the tree, skipping names that cannot be transferred and leftover
// temporary uploads.
bool OperationFrame::serverTreeAsCompared(int side, const OperationRow &row, const listing::FtpTreeFolder &tree) const
{
    const listing::ComparedListing &compared = m_sides.compared[side];
    if (compared.root() != m_sides.sideRoot[side])
        return false;
    const std::function<bool(const listing::FtpTreeFolder &, const QString &)> walk
        = [&](const listing::FtpTreeFolder &folder, const QString &relative) {
              for (const common::FtpFolderEntry &file : folder.files) {
                  // What the gathering does not list: uploads of ours killed before they
                  // ended, and names that no transfer can name.
                  if (!platform::isTransferableName(file.remoteName)
                      || (!file.link && platform::isLeftoverTemporaryFileName(file.remoteName)))
                      continue;
                  const QString child = relative + file.name;
                  // A link goes by its name, whatever it leads to: it must be listed.
                  if (file.link ? !compared.holdsName(child) : !compared.matchesListed(child, heldFormOf(file)))
                      return false;
                  if (!file.link
                      && !sameSecondAsCompared(compared, child,
                                               folder.path + (folder.path.endsWith('/') ? "" : "/") + file.remoteName))
                      return false;
              }
              for (const auto &[entry, below] : folder.folders) {
                  if (!platform::isTransferableName(entry.remoteName))
                      continue;
                  const QString child = relative + entry.name + u'/';
                  if (!compared.matchesListed(child, heldFormOf(entry)) || !walk(below, child))
                      return false;
              }
              return true;
          };
    return walk(tree, row.path);
}

// Records the entry as it now stands, following links, or as removed when fstatat fails. FTP sides
// are skipped here; their uploads are recorded by noteServerUploads.
void OperationFrame::noteLocal(int side, const QString &relative, int folder, const QByteArray &name)
{
    if (isFtpSide(side))
        return;
    struct stat now;
    if (::fstatat(folder, name.constData(), &now, 0) == 0)
        m_sides.compared[side].note(relative, listing::ComparedListing::EntryOf(now));
    else
        m_sides.compared[side].note(relative, std::nullopt);
}

// Notes each folder on the way as a folder: "a/b/" notes "a/" and "a/b/"; "a/b/c.txt" notes "a/"
// and "a/b/" but not the file.
void OperationFrame::noteFolders(int side, const QString &relativeFolder)
{
    listing::ComparedListing::Entry folder;
    folder.folder = true;
    for (qsizetype slash = relativeFolder.indexOf(u'/'); slash >= 0; slash = relativeFolder.indexOf(u'/', slash + 1))
        m_sides.compared[side].note(relativeFolder.left(slash + 1), folder);
}

void OperationFrame::noteRemoved(int side, const QString &relative)
{
    m_sides.compared[side].note(relative, std::nullopt);
}

// Grouped by server folder, so each folder is listed once in noteServerUploads.
void OperationFrame::noteUploaded(int side, const QString &relative, const QString &remote, qint64 bytes)
{
    const qsizetype slash = remote.lastIndexOf(u'/');
    m_uploads[side][remote.left(slash + 1)].append({relative, remote.mid(slash + 1), bytes});
}

// The cached listing is dropped first so the folder is read again after the uploads. An upload is
// noted only when the server shows a plain file whose size is unknown or equal to the bytes sent;
// otherwise its compared entry stays as it was. A failure skips only that folder.
void OperationFrame::noteServerUploads()
{
    for (int side = 0; side < 2; ++side) {
        for (auto folder = m_uploads[side].cbegin(); folder != m_uploads[side].cend(); ++folder) {
            try {
                // Listed again: the listing read before the uploads shows the files as they were.
                m_serverFolders[side].remove(folder.key());
                const common::FtpFolder *listed = serverFolder(side, folder.key());
                for (const Upload &upload : folder.value()) {
                    const common::FtpFolderEntry *found = entryNamed(listed, upload.name);
                    if (found && !found->folder && !found->link && (found->size < 0 || found->size == upload.bytes)) {
                        listing::ComparedListing::Entry written = heldFormOf(*found);
                        // A listing of minutes: the time to the second, for a later command's check.
                        if (!listed->foldersMayBeLinks) {
                            const platform::FtpFileFacts facts
                                = common::FtpDescribeFile(serverPath(side, folder.key() + upload.name));
                            if (facts.time.isValid())
                                written.serverSeconds = facts.time.toSecsSinceEpoch();
                        }
                        m_sides.compared[side].note(upload.relative, written);
                    }
                }
            } catch (const common::Failure &) {
                // A server that does not tell leaves the comparison as it was.
            }
        }
    }
}

void OperationFrame::listChangedSinceComparison(const QString &path)
{
    listChangedMeanwhile(m_currentRow, path,
                         QStringLiteral("比較の後に変更されたため、") + m_words->verb + QStringLiteral("しませんでした"));
}

// Marks the list outdated, which makes close offer a refresh even when nothing was done.
void OperationFrame::listChangedMeanwhile(qsizetype row, const QString &path, const QString &reason)
{
    listRowError(row, path, reason);
    m_outcome.listOutdated = true;
}

// Asks once per run: "F" is stored before the dialog, and Yes turns it into "T". Progress is
// hidden while the dialog is up. After No, each read-only path is listed and counted, and false is
// returned.
bool OperationFrame::mayHandleReadOnly(const QString &path)
{
    if (m_readOnlyAnswer.isEmpty()) {
        m_readOnlyAnswer = QStringLiteral("F");
        m_host.progressVisible(false);
        if (common::ShowMsg(m_words->readOnlyLine + CrLf + CrLf + m_words->readOnlyQuestion,
                            platform::MessageStyle::YesNo)
            == platform::MessageAnswer::Yes)
            m_readOnlyAnswer = QStringLiteral("T");
        m_host.progressVisible(true);
    }
    if (m_readOnlyAnswer == QStringLiteral("T"))
        return true;
    m_readOnlyList.add(m_currentRow, common::PrintablePath(path));
    ++m_outcome.readOnlyCount;
    return false;
}

void OperationFrame::listError(const QString &path, const QString &reason)
{
    listRowError(m_currentRow, path, reason);
}

// An empty reason leaves the path alone. Otherwise whitespace runs collapse and control characters
// are escaped, which keeps each entry on one line.
void OperationFrame::listRowError(qsizetype row, const QString &path, const QString &reason)
{
    QString entry = common::PrintablePath(path);
    if (!reason.isEmpty())
        entry += QStringLiteral(" : ") + platform::escapeControlCharacters(reason.simplified());
    m_errorList.add(row, entry);
    ++m_outcome.errorCount;
}

// The reason is added as given, without the clean-up that listRowError applies.
void OperationFrame::listRowLeft(qsizetype row, const QString &path, const QString &reason)
{
    m_leftList.add(row, common::PrintablePath(path) + QStringLiteral(" : ") + reason);
    ++m_outcome.leftCount;
}

// upper_bound puts an entry after those of the same row: rows 1, 3, 3, 5 take a new 3 before the
// 5.
void OperationFrame::PathList::add(qsizetype row, const QString &entry)
{
    // Entries mostly come in the rows' order; one of an earlier row goes after the
    // entries of its own row and before those of later rows.
    const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), row,
                                     [](qsizetype value, const auto &listed) { return value < listed.first; });
    m_entries.insert(at, {row, entry});
}

// Every entry starts with CrLf, so the caller's heading plus CrLf leaves an empty line above the
// first. At most ListedPathsMax entries are shown, with MoreEntries added when more are held.
QString OperationFrame::PathList::text() const
{
    QString list;
    for (qsizetype index = 0; index < m_entries.size() && index < ListedPathsMax; ++index)
        list += CrLf + m_entries.at(index).second;
    if (m_entries.size() > ListedPathsMax)
        list += CrLf + MoreEntries;
    return list;
}

} // namespace foldercompare::operations
