/*
 * Decides whether two files or two folder trees hold the same content, and which text code a file
 * is shown and read in. CompareFileData streams both files block by block and keeps their first
 * blocks. CheckFileUpd judges codes from those blocks; when line ends and codes are to be ignored,
 * it passes text files to compareTexts, which reads them whole and compares the decoded texts.
 * foldersDiffer walks one tree through descriptors and checks each name present on both sides with
 * CheckFileUpd or a nested walk. Every path that cannot be opened or read is appended to
 * m_unreadablePaths, and an unreadable folder makes its tree differ.
 */
#include "foldercompare/listing/content_compare.h"

#include "common/judge_code.h"
#include "foldercompare/listing/long_paths.h"
#include "foldercompare/listing/tree_walk.h"
#include "platform/file_handles.h"
#include "platform/regular_input.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace foldercompare::listing {

namespace {

// The code reported for anything that is not judged or not read as text: a binary suffix, an
// empty, missing or unreadable file, or a sample the judge calls binary.
const QString Bin = QStringLiteral("BIN");

// Returns -1 when the path cannot be examined or is not a regular file. Callers take a negative
// size to mean the file cannot be compared, and a size below 1 to mean there is nothing to judge.
qint64 fileSize(const QString &path)
{
    struct stat info;
    if (StatPath(QFile::encodeName(path), info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return info.st_size;
}

// A handle for reading `path`, or -1: a FIFO or a device put at its name since it was
// listed is neither waited on nor read.
int openForReading(const QString &path)
{
    // release hands the descriptor to the caller, who must close it; a handle that fails the
    // regular-input check is never released.
    platform::Descriptor opened(OpenPath(QFile::encodeName(path), O_RDONLY | platform::RegularInputOpenFlags));
    if (!opened.isOpen() || !platform::regularInputProblem(opened.get()).isEmpty())
        return -1;
    return opened.release();
}

// Closes the folder's descriptor however a walk through it ends.
struct FolderHandle
{
    DIR *dir = nullptr;
    ~FolderHandle()
    {
        if (dir)
            closedir(dir);
    }
};

// Closes the handles of one comparison however it ends.
struct HandlePair
{
    int first = -1;
    int second = -1;
    ~HandlePair()
    {
        platform::CloseFileHandle(first);
        platform::CloseFileHandle(second);
    }
};

} // namespace

ContentComparer::ContentComparer(ContentOptions options, WorkHost &host)
    : m_options(std::move(options))
    , m_host(host)
{
    // Each extension is kept lower-cased with a leading dot, so "ZIP" and "zip" both become
    // ".zip".
    m_binSuffixes.reserve(m_options.binJdExt.size());
    for (const QString &extension : std::as_const(m_options.binJdExt))
        m_binSuffixes.append(u'.' + extension.toLower());
}

QString ContentComparer::JudgeFileCode(const QString &path, QByteArrayView bytes) const
{
    return JudgeFileCodes(path, bytes).constFirst();
}

QStringList ContentComparer::JudgeFileCodes(const QString &path, QByteArrayView bytes) const
{
    // The path is lowered too, so "one.ZIP" ends with ".zip" and is binary, while a file named
    // just "zip" has no such suffix.
    const QString lowered = path.toLower();
    for (const QString &suffix : m_binSuffixes)
        if (lowered.endsWith(suffix))
            return {Bin};
    // With no binary suffix, the judge ranks the candidate codes from the bytes, and the first is
    // the one reported.
    return common::JudgeCodes(bytes, true);
}

QString ContentComparer::GetFileCode(const QString &path)
{
    const qint64 size = fileSize(path);
    // A size below 1 covers both an empty file and the -1 that fileSize gives for a missing or
    // non-regular one.
    if (size < 1)
        return Bin;
    int handle = openForReading(path);
    if (handle == -1)
        return Bin;
    QByteArray bytes;
    // Only a sample of up to JudgeSampleSize bytes is judged here; codeReadIn may then judge the
    // whole file.
    const qint64 count = platform::ReadFileBytes(handle, bytes, JudgeSampleSize);
    platform::CloseFileHandle(handle);
    if (count < 1)
        return Bin;
    // Cut to the count read, so that only bytes actually read are judged.
    bytes.truncate(count);
    return codeReadIn(path, bytes, JudgeFileCodes(path, bytes), size);
}

QString ContentComparer::codeReadIn(const QString &path, const QByteArray &sample, const QStringList &sampleCodes,
                                    qint64 size)
{
    // The judged codes are copied so that a whole-file judgement can replace them.
    QStringList codes = sampleCodes;
    if (codes.constFirst() == Bin)
        return Bin;
    QByteArray whole;
    // The whole file is judged only when the sample did not already hold all of it, its size is
    // within WholeJudgeLimit, and it still reads to exactly that size; otherwise the sample's
    // judgement stands.
    const bool longer = size > sample.size() && size <= WholeJudgeLimit && readWhole(path, size, whole);
    if (longer)
        codes = JudgeFileCodes(path, whole);
    QString code;
    // ToVbUnicodeFirstClean sets `code` to the code the bytes are read in. When it names none, the
    // top judged code is shown instead.
    m_codes.ToVbUnicodeFirstClean(codes, longer ? whole : sample, code);
    return code.isEmpty() ? codes.constFirst() : code;
}

ContentComparer::FileData ContentComparer::CompareFileData(const QString &path1, const QString &path2)
{
    FileData data;
    data.size1 = fileSize(path1);
    data.size2 = fileSize(path2);
    // The same path counts as equal without opening or reading it, even when it could not be read.
    if (path1 == path2) {
        data.equal = true;
        return data;
    }
    // A missing or non-regular side leaves the pair unequal but not unfinished, so it is not
    // listed as unreadable.
    if (data.size1 < 0 || data.size2 < 0)
        return data;
    // Without either text option, a size difference already decides. With one, the first blocks
    // are still read, because judging codes and comparing texts need them.
    if (!m_options.textCodeDsp && !m_options.textCrlfNone && data.size1 != data.size2)
        return data;

    HandlePair handles;
    handles.first = openForReading(path1);
    handles.second = openForReading(path2);
    if (handles.first == -1)
        m_unreadablePaths.append(path1);
    if (handles.second == -1)
        m_unreadablePaths.append(path2);
    // Both files are opened before either failure returns, so each unreadable side is named.
    if (handles.first == -1 || handles.second == -1) {
        data.unfinished = true;
        return data;
    }
    QByteArray block1;
    QByteArray block2;
    // Each turn reads one block from each file. An abort is checked before every pair of reads, so
    // a long comparison stops within a block.
    for (bool first = true;; first = false) {
        if (m_host.abortRequested()) {
            data.unfinished = true;
            return data;
        }
        const qint64 count1 = platform::ReadFileBytes(handles.first, block1, BlockSize);
        const qint64 count2 = platform::ReadFileBytes(handles.second, block2, BlockSize);
        if (count1 < 0)
            m_unreadablePaths.append(path1);
        if (count2 < 0)
            m_unreadablePaths.append(path2);
        if (count1 < 0 || count2 < 0) {
            data.unfinished = true;
            return data;
        }
        // Only the first turn keeps its blocks, cut to the bytes read: two files of BlockSize + 10
        // bytes each keep BlockSize bytes.
        if (first) {
            data.firstBlock1 = block1.left(count1);
            data.firstBlock2 = block2.left(count2);
        }
        // Different sizes return here, unequal, once the first blocks are kept. Equal sizes with
        // different counts mean a file changed while it was read.
        if (data.size1 != data.size2 || count1 != count2)
            return data;
        // count1 equals count2 here, so both blocks hold that many valid bytes.
        if (std::memcmp(block1.constData(), block2.constData(), size_t(count1)) != 0)
            return data;
        m_host.pumpEvents();
        // Both files ended on the same read with every block equal. Two empty files get here on
        // the first turn, with zero bytes compared.
        if (count1 == 0) {
            data.equal = true;
            return data;
        }
    }
}

// Succeeds only when exactly `size` bytes come back, so a file that shrank or grew since it was
// examined is never judged from a partial read. Only a failed open or read names the path as
// unreadable.
bool ContentComparer::readWhole(const QString &path, qint64 size, QByteArray &bytes)
{
    int handle = openForReading(path);
    const qint64 count = handle == -1 ? -1 : platform::ReadFileBytes(handle, bytes, size);
    platform::CloseFileHandle(handle);
    if (count < 0)
        m_unreadablePaths.append(path);
    if (count != size)
        return false;
    bytes.truncate(count);
    return true;
}

ContentCheck::FileResult ContentComparer::CheckFileUpd(const QString &path1, const QString &path2)
{
    FileResult result;
    if (path1 == path2) {
        result.differ = false;
        return result;
    }
    FileData data = CompareFileData(path1, path2);
    QStringList codes1{Bin};
    QStringList codes2{Bin};
    // The first file is judged when its first block is non-empty and either codes are shown, or
    // texts may be compared and the bytes were not equal. An empty file is never judged and keeps
    // an empty code.
    if (!data.firstBlock1.isEmpty() && ((m_options.textCrlfNone && !data.equal) || m_options.textCodeDsp)) {
        codes1 = JudgeFileCodes(path1, data.firstBlock1);
        result.code1 = codes1.constFirst();
    }
    // The second file is judged only when the first proved to be text, or when codes are shown.
    // codes1 still holding Bin covers both a binary first file and one that was never judged.
    if (!data.firstBlock2.isEmpty() && (codes1.constFirst() != Bin || m_options.textCodeDsp)) {
        codes2 = JudgeFileCodes(path2, data.firstBlock2);
        result.code2 = codes2.constFirst();
    }
    CodesRead read;
    // differ is set false only here on equal bytes, or in compareTexts on equal texts. Text
    // comparison needs both files read through, both non-empty, and neither judged binary.
    if (data.equal)
        result.differ = false;
    else if (!data.unfinished && m_options.textCrlfNone && data.size1 > 0 && data.size2 > 0
             && codes1.constFirst() != Bin && codes2.constFirst() != Bin)
        read = compareTexts(path1, path2, data, codes1, codes2, result);
    // One file shows one code wherever it is shown: the code it is read in. A file that
    // the text comparison read has its code already; identical bytes judged alike are
    // read alike.
    if (m_options.textCodeDsp) {
        // Only a file judged above gets a shown code here. codeReadIn may re-judge it whole.
        if (!result.code1.isEmpty() && !read.first)
            result.code1 = codeReadIn(path1, data.firstBlock1, codes1, data.size1);
        // An identical copy judged alike from its first block takes the first file's code without
        // being read again.
        if (!result.code2.isEmpty() && !read.second)
            result.code2 = data.equal && codes2 == codes1 && !result.code1.isEmpty()
                               ? result.code1
                               : codeReadIn(path2, data.firstBlock2, codes2, data.size2);
    }
    return result;
}

ContentComparer::CodesRead ContentComparer::compareTexts(const QString &path1, const QString &path2,
                                                         const FileData &data, QStringList codes1, QStringList codes2,
                                                         FileResult &result)
{
    QByteArray whole1 = data.firstBlock1;
    QByteArray whole2 = data.firstBlock2;
    // The first block is the whole file when the file fits in it. Only a longer file is read again
    // in full, and here no WholeJudgeLimit applies.
    const bool longer1 = whole1.size() < data.size1;
    const bool longer2 = whole2.size() < data.size2;
    // When either read fails, neither file counts as read and differ is left untouched, so the
    // pair is not equated.
    if (longer1 && !readWhole(path1, data.size1, whole1))
        return {};
    if (longer2 && !readWhole(path2, data.size2, whole2))
        return {};
    // A text read whole is judged whole, as the viewer judges it: UTF-8 text past the
    // first block still makes it UTF-8.
    if (longer1)
        codes1 = JudgeFileCodes(path1, whole1);
    if (longer2)
        codes2 = JudgeFileCodes(path2, whole2);
    // Each file is read as the viewer reads it: in the judged code, or in the next code
    // of the judge's preference when that one does not read every byte. The code shown
    // is the one it is read in.
    QString read1;
    QString read2;
    const QString text1 = m_codes.ToVbUnicodeFirstClean(codes1, whole1, read1);
    const QString text2 = m_codes.ToVbUnicodeFirstClean(codes2, whole2, read2);
    // An empty code name means no code read that file cleanly, so it counts as not read.
    const CodesRead read{!read1.isEmpty(), !read2.isEmpty()};
    if (read.first)
        result.code1 = read1;
    if (read.second)
        result.code2 = read2;
    // Texts are equal only when both decoded cleanly and match once every line end is LF, so CRLF,
    // LF and CR versions of one text compare equal.
    if (read.first && read.second
        && common::NonCodeClass::ChangeLineEnds(text1, u"\n") == common::NonCodeClass::ChangeLineEnds(text2, u"\n"))
        result.differ = false;
    return read;
}

// Walks the folder open as descriptor1 and compares each regular file or subfolder it lists that
// exists as the same kind in descriptor2's folder. It returns true at the first difference or
// unreadable folder. It owns both descriptors from entry, and HandlePair closes them on every
// return. `ancestors` holds the device and inode of each folder on the current path, so a link
// back up the tree is not entered.
bool ContentComparer::foldersDiffer(int descriptor1, int descriptor2, const QByteArray &folder1,
                                    const QByteArray &folder2, std::vector<std::pair<dev_t, ino_t>> &ancestors)
{
    HandlePair handles{descriptor1, descriptor2};
    FolderHandle own;
    struct stat ownInfo;
    if (handles.first >= 0 && fstat(handles.first, &ownInfo) == 0) {
        // On success the DIR owns the first descriptor, so it is taken out of HandlePair and is
        // not closed twice.
        own.dir = fdopendir(handles.first);
        if (own.dir)
            handles.first = -1;
    }
    // A failed fstat or fdopendir marks the first folder unreadable; HandlePair still closes its
    // descriptor.
    if (!own.dir) {
        m_unreadablePaths.append(QFile::decodeName(folder1));
        return true;
    }
    // The second folder must let its entries be examined, or its files would pass for
    // missing ones and the trees for equal.
    if (handles.second < 0 || faccessat(handles.second, ".", R_OK | X_OK, AT_EACCESS) != 0) {
        m_unreadablePaths.append(QFile::decodeName(folder2));
        return true;
    }
    const int otherFolder = handles.second;
    // Pushed after the last early return, so the pop at the end always balances it.
    ancestors.emplace_back(ownInfo.st_dev, ownInfo.st_ino);

    struct Entry
    {
        QByteArray name;
        bool folder;
    };
    std::vector<Entry> entries;
    const int ownFolder = dirfd(own.dir);
    int readError = 0;
    for (;;) {
        // readdir leaves errno as it was at the folder's end, so only a value it set
        // itself tells a failed read; an entry that cannot be examined takes no part.
        errno = 0;
        const dirent *entry = readdir(own.dir);
        if (!entry) {
            readError = errno;
            break;
        }
        const char *raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        const QByteArray name(raw);
        struct stat info;
        // fstatat follows links, so a link takes part as its target. A dangling link fails here
        // and is skipped, as is any name that IsListableName rejects.
        if (!IsListableName(name, QFile::decodeName(name)) || fstatat(ownFolder, raw, &info, 0) != 0)
            continue;
        // Only regular files and folders are kept. A folder already on the path to here, such as a
        // link to an ancestor, is left out, which stops loops.
        if (S_ISREG(info.st_mode))
            entries.push_back({name, false});
        else if (S_ISDIR(info.st_mode)
                 && std::find(ancestors.cbegin(), ancestors.cend(), std::make_pair(info.st_dev, info.st_ino))
                        == ancestors.cend())
            entries.push_back({name, true});
    }
    // A failed readdir makes the tree differ from the start, since the entries past the failure
    // were never seen.
    if (readError != 0)
        m_unreadablePaths.append(QFile::decodeName(folder1));

    bool differ = readError != 0;
    // Names are joined with a single slash whether or not the caller's path ended in one.
    const QByteArray prefix1 = folder1.endsWith('/') ? folder1 : folder1 + '/';
    const QByteArray prefix2 = folder2.endsWith('/') ? folder2 : folder2 + '/';
    // Files are compared in a first pass and subfolders in a second, so a difference among this
    // folder's files ends the walk before any subfolder is entered.
    for (const bool folders : {false, true}) {
        for (const Entry &entry : entries) {
            if (differ)
                break;
            if (entry.folder != folders)
                continue;
            struct stat info;
            // An entry that is missing on the other side, or is of another kind there, takes no
            // part: the trees are compared only where both hold the name.
            if (fstatat(otherFolder, entry.name.constData(), &info, 0) != 0)
                continue;
            const QByteArray path1 = prefix1 + entry.name;
            const QByteArray path2 = prefix2 + entry.name;
            if (!folders && S_ISREG(info.st_mode)) {
                differ = CheckFileUpd(QFile::decodeName(path1), QFile::decodeName(path2)).differ;
                m_host.pumpEvents();
            } else if (folders && S_ISDIR(info.st_mode)) {
                // The new descriptors pass to the nested call, which owns them. A failed openat
                // gives -1, and the nested call then reports that folder, with its trailing slash,
                // as unreadable.
                const int below1 = openat(ownFolder, entry.name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                const int below2 = openat(otherFolder, entry.name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                differ = foldersDiffer(below1, below2, path1 + '/', path2 + '/', ancestors);
            }
        }
    }
    ancestors.pop_back();
    return differ;
}

bool ContentComparer::CheckFolderUpd(const QString &path1, const QString &path2)
{
    std::vector<std::pair<dev_t, ino_t>> ancestors;
    const QByteArray folder1 = QFile::encodeName(path1);
    const QByteArray folder2 = QFile::encodeName(path2);
    // Both folders are opened here, and their descriptors are handed to foldersDiffer, which
    // closes them.
    return foldersDiffer(OpenPath(folder1, O_RDONLY | O_DIRECTORY), OpenPath(folder2, O_RDONLY | O_DIRECTORY),
                         folder1, folder2, ancestors);
}

QString UnreadableFilesMessage(const QStringList &paths)
{
    // At most five paths are listed, one per line after the heading; a longer list ends with a
    // continuation line. Seven paths, for example, show the first five and then that line.
    constexpr qsizetype Shown = 5;
    QString message = QStringLiteral("読み込めないフォルダまたはファイルがあります。内容を比較できなかったため「変更」としています。　\r\n");
    for (qsizetype i = 0; i < std::min(paths.size(), Shown); ++i)
        message += QStringLiteral("\r\n") + paths.at(i);
    if (paths.size() > Shown)
        message += QStringLiteral("\r\n．．．");
    return message;
}

} // namespace foldercompare::listing
