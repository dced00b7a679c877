#include "foldercompare/operations/code_change.h"

#include "common/code_conversion.h"
#include "common/judge_code.h"
#include "common/mod_ftp.h"
#include "common/non_code_class.h"
#include "common/one_code_text.h"
#include "foldercompare/operations/local_files.h"
#include "platform/atomic_file.h"
#include "platform/batch_thread.h"
#include "platform/file_handles.h"
#include "platform/regular_input.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foldercompare::operations {

namespace {

const QString Bin = QStringLiteral("BIN");
constexpr qint64 JudgeSampleBytes = 100000;
// The conversions' threads per processor: a file's time is spent reading, converting and
// writing, and, on a file system that a shared sync does not reach, waiting for its own.
constexpr int WorkersPerProcessor = 8;
// The bytes of the files in hand beyond the first (their texts take several times that).
constexpr qint64 InFlightBytes = qint64(32) << 20;
// The files in hand at most. Many small files are converted in the time that one shared
// sync takes: the walk goes on deciding files, and the workers on converting them,
// while it waits for the sync of those before them.
constexpr qsizetype MaxFilesInHand = 256;

// The files in hand at most under the open file limit: each holds its folder and its
// old contents open, and for a moment its new contents; they take at most a quarter of
// the limit.
qsizetype filesInHand()
{
    const rlim_t limit = platform::OpenFileLimit();
    return limit == RLIM_INFINITY ? MaxFilesInHand : qsizetype(std::clamp<rlim_t>(limit / 12, 1, MaxFilesInHand));
}

const QString ChangedMeanwhile = QStringLiteral("文字コード変換の開始後に別のプログラムがファイルを変更したため、書き換えませんでし"
                                                "た（その間に保存された可能性があります）");

const QStringList &codeNames()
{
    static const QStringList names{QStringLiteral("SJIS"),    QStringLiteral("JIS"),  QStringLiteral("EUC"),
                                   QStringLiteral("UNICODE"), QStringLiteral("UTF7"), QStringLiteral("UTF8")};
    return names;
}

// Whether `path` ends with "." and an entry of `binJdExt`, in any letter case: such a
// file is judged "BIN" without looking at its bytes.
bool hasBinaryExtension(const QString &path, const QStringList &binJdExt)
{
    const QString lowered = path.toLower();
    return std::any_of(binJdExt.cbegin(), binJdExt.cend(),
                       [&lowered](const QString &extension) { return lowered.endsWith(u'.' + extension.toLower()); });
}

// Whether every line end of `bytes`, a text in a code whose CR and LF bytes are those
// characters, is `lineEnd` (CR, LF or CR LF).
bool hasLineEnds(QByteArrayView bytes, const QString &lineEnd)
{
    if (lineEnd == u"\n")
        return !bytes.contains('\r');
    if (lineEnd == u"\r")
        return !bytes.contains('\n');
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        const bool crFirst = bytes[index] == '\r' && index + 1 < bytes.size() && bytes[index + 1] == '\n';
        if (crFirst)
            ++index;
        else if (bytes[index] == '\r' || bytes[index] == '\n')
            return false;
    }
    return true;
}

// Whether `bytes` end inside a UTF-8 sequence: a lead byte with fewer continuation
// bytes behind it than it announces.
bool endsInCutUtf8(QByteArrayView bytes)
{
    for (qsizetype behind = 0; behind < std::min<qsizetype>(bytes.size(), 4); ++behind) {
        const auto byte = uchar(bytes[bytes.size() - 1 - behind]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const int continuations = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        return continuations > behind;
    }
    return false;
}

} // namespace

QString CodeChangeMessage(int side)
{
    return (side == 0 ? QStringLiteral("フォルダ１（旧）側の選択したファイル(行)の文字コードを変換します。")
                      : QStringLiteral("フォルダ２（新）側の選択したファイル(行)の文字コードを変換します。"))
           + QStringLiteral("\r\n変換前後の文字コードを指定してください。(フォルダは変換しません)");
}

QString JudgeFileCode(const QString &path, QByteArrayView bytes, const QStringList &binJdExt)
{
    return JudgeFileCodes(path, bytes, binJdExt).constFirst();
}

QStringList JudgeFileCodes(const QString &path, QByteArrayView bytes, const QStringList &binJdExt)
{
    return hasBinaryExtension(path, binJdExt) ? QStringList{Bin} : common::JudgeCodes(bytes, true);
}

common::CodeJudgement JudgeFileText(const QString &path, QByteArrayView bytes, const QStringList &binJdExt)
{
    return hasBinaryExtension(path, binJdExt) ? common::CodeJudgement{{Bin}, {}} : common::JudgeText(bytes, true);
}

void GetFileCodeCrLf(const QString &path, const QStringList &binJdExt, QString &code, QString &lineEnd)
{
    code = Bin;
    if (path.endsWith(u'/'))
        return;
    const platform::RegularInput input = platform::openRegularInput(path);
    QFile file;
    if (!input.descriptor.isOpen() || !file.open(input.descriptor.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return;
    const QByteArray bytes = file.read(JudgeSampleBytes);
    if (bytes.isEmpty())
        return;
    code = JudgeFileCode(path, bytes, binJdExt);
    if (code == Bin)
        return;
    common::NonCodeClass codes;
    const QString text = codes.ToVbUnicode(code, bytes);
    const bool cr = text.contains(u'\r');
    const bool lf = text.contains(u'\n');
    lineEnd = cr && !lf ? QStringLiteral("\r") : lf && !cr ? QStringLiteral("\n") : QStringLiteral("\r\n");
}

std::pair<QString, QString> CodePreset(const QStringList &paths, const QStringList &binJdExt)
{
    for (const QString &path : paths) {
        QString code;
        QString lineEnd;
        GetFileCodeCrLf(path, binJdExt, code, lineEnd);
        if (!code.isEmpty() && code != Bin)
            return {code, lineEnd};
    }
    return {};
}

FileConversion ConvertFileBytes(const QString &source, const QString &sourceCode, const QString &targetCode,
                                const QString &lineEnd, const QStringList &binJdExt)
{
    FileConversion result;
    // No wait on a FIFO in the file's place: it is opened, and refused as no regular file.
    const platform::Descriptor opened(::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!opened.isOpen() || ::fstat(opened.get(), &info) != 0) {
        if (errno != ENOENT)
            result.refusal = platform::SystemErrorText(errno);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.refusal = QStringLiteral("通常のファイルではないため変換しません");
        return result;
    }
    QFile file;
    if (!file.open(opened.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        result.refusal = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.refusal = file.errorString();
        return result;
    }
    return ConvertBytes(source, bytes, sourceCode, targetCode, lineEnd, binJdExt);
}

FileConversion ConvertBytes(const QString &source, const QByteArray &bytes, const QString &sourceCode,
                            const QString &targetCode, const QString &lineEnd, const QStringList &binJdExt,
                            const common::ConvertedPiece &deliver)
{
    FileConversion result;
    if (bytes.isEmpty())
        return result;
    // Judged from the whole text: UTF-8 text behind the first block still makes it UTF-8.
    // The judge takes a UTF-8 sequence cut off by the end of its bytes for one that goes
    // on behind them; the end of a whole text cuts none, and UTF-8 does not read it: it
    // is judged as the same text with a line end behind it would be.
    // With the code before named, the judge only tells a binary file.
    const QByteArray judged = endsInCutUtf8(bytes) ? bytes + '\n' : bytes;
    const bool binary = !sourceCode.isEmpty() && (hasBinaryExtension(source, binJdExt) || common::JudgedBinary(judged));
    const common::CodeJudgement judgement = sourceCode.isEmpty() ? JudgeFileText(source, judged, binJdExt)
                                                                 : common::CodeJudgement{{binary ? Bin : sourceCode}, {}};
    const QStringList &codes = judgement.codes;
    if (codes.constFirst() == Bin) {
        result.refusal = QStringLiteral("バイナリファイルと判定されたため変換しません");
        return result;
    }
    // A guess is no ground for rewriting a file, nor for reporting it as converted or as
    // already in the target code: bytes in doubt between UTF-8 and another code may be
    // EUC or Shift-JIS, which new line ends leave as they are.
    const auto inDoubt = [](const QString &doubt) {
        return QStringLiteral("文字コードを判別できないため変換しません（") + doubt + QStringLiteral("）");
    };
    if (sourceCode.isEmpty() && judgement.inDoubt()) {
        result.refusal = inDoubt(judgement.codesInDoubt.join(u'と')
                                 + (judgement.codesInDoubt.size() == 2 ? QStringLiteral("のどちらでも読めます")
                                                                        : QStringLiteral("のいずれでも読めます")));
        return result;
    }
    // A judged file is read in the judged code, or, where that does not read every byte,
    // in Shift-JIS or EUC behind it (the scores count pairs of half-width katakana as
    // UTF-8 or EUC characters; the judge weighs the doubt between Shift-JIS and EUC for
    // the one that reads them). No other code is tried: a code behind those is a guess.
    // With the code before named, `codes` is that code alone.
    QStringList sourceCodes{codes.constFirst()};
    for (qsizetype index = 1; index < codes.size(); ++index) {
        if (codes[index] == u"SJIS" || codes[index] == u"EUC")
            sourceCodes.append(codes[index]);
    }
    if (sourceCode.isEmpty()) {
        // Written in another code, a line of UTF-8 that another code reads as well would
        // be rewritten from a guess; left as UTF-8, or given new line ends, it would be
        // reported as UTF-8 on a guess.
        QString doubt = sourceCodes.constFirst() == u"UTF8" ? common::DoubtOfUtf8Lines(bytes) : QString();
        if (doubt.isEmpty())
            doubt = common::DoubtOfOneCode(bytes, sourceCodes.constFirst());
        if (!doubt.isEmpty()) {
            result.refusal = inDoubt(doubt);
            return result;
        }
    }
    if (!codeNames().contains(sourceCodes.constFirst()) || !codeNames().contains(targetCode)) {
        result.refusal = QStringLiteral("変換できない文字コードです : ")
                         + (codeNames().contains(sourceCodes.constFirst()) ? targetCode : sourceCodes.constFirst());
        return result;
    }
    // Whether the converted bytes are those of the file, as far as they went.
    bool unchanged = true;
    qsizetype convertedSize = 0;
    bool delivered = true;
    // A file whose converted bytes are its own is left as it is: while the converted
    // bytes are the file's, they are held back rather than written, and `heldBack` of
    // them wait.
    qsizetype heldBack = 0;
    const auto deliverHeldBack = [&] {
        delivered = heldBack == 0 || deliver(QByteArrayView(bytes).first(heldBack), 0);
        heldBack = 0;
        return delivered;
    };
    const common::ConvertedPiece comparedPiece = [&](QByteArrayView piece, qsizetype offset) {
        if (offset == 0)
            heldBack = 0;
        unchanged = (offset == 0 || unchanged) && QByteArrayView(bytes).sliced(std::min(offset, bytes.size())).startsWith(piece);
        convertedSize = offset + piece.size();
        if (unchanged) {
            heldBack = convertedSize;
            return true;
        }
        delivered = deliverHeldBack() && deliver(piece, offset);
        return delivered;
    };
    const common::CodeConversion conversion =
        common::ConvertCode(sourceCodes, bytes, targetCode, lineEnd, deliver ? comparedPiece : common::ConvertedPiece());
    if (!delivered)
        return result;
    if (!deliver) {
        unchanged = conversion.bytes == bytes;
        convertedSize = bytes.size();
    }
    const QString &code = conversion.code;
    if (code.isEmpty()) {
        result.refusal = sourceCode.isEmpty()
                             ? QStringLiteral("判定した文字コード(") + sourceCodes.join(u'、') + QStringLiteral(")で読めないデータがあります")
                             : QStringLiteral("変換前の文字コード(") + sourceCode + QStringLiteral(")で読めないデータがあります");
        return result;
    }
    // Read behind the judged code, the file is weighed in the code that read it.
    const QString doubt = code != sourceCodes.constFirst() ? common::DoubtOfOneCode(bytes, code) : QString();
    if (!doubt.isEmpty()) {
        result.refusal = inDoubt(doubt);
        return result;
    }
    if (!conversion.encoded) {
        result.refusal = QStringLiteral("変換後の文字コード(") + targetCode + QStringLiteral(")で表せない文字があります");
        return result;
    }
    // A file whose converted bytes are its own is left as it is; so is a UTF-7 file with
    // the line ends asked for, which the encoder would only spell with other bytes (runs
    // closed by "-"). In every other code other bytes say more: a byte-order mark, another
    // byte order.
    const bool utf7AsAsked = code == u"UTF7" && targetCode == u"UTF7" && hasLineEnds(bytes, lineEnd);
    if ((unchanged && convertedSize == bytes.size()) || utf7AsAsked) {
        result.refusal = QStringLiteral("変換後と同じ文字コード(") + targetCode + QStringLiteral(")と改行コードです");
        result.alreadyInTarget = true;
        return result;
    }
    if (!deliverHeldBack())
        return result;
    result.bytes = conversion.bytes;
    result.ok = true;
    return result;
}

bool ConvertFileCode(const QString &source, const QString &destination, const QString &sourceCode,
                     const QString &targetCode, const QString &lineEnd, const QStringList &binJdExt)
{
    const FileConversion conversion = ConvertFileBytes(source, sourceCode, targetCode, lineEnd, binJdExt);
    return conversion.ok && !ReplaceFileContents(destination, conversion.bytes);
}

CodeChangeOperation::CodeChangeOperation(int side, QString sourceCode, QString targetCode, QString lineEnd,
                                         QString temporaryFile)
    : m_side(side)
    , m_sourceCode(std::move(sourceCode))
    , m_targetCode(std::move(targetCode))
    , m_lineEnd(std::move(lineEnd))
    , m_temporaryFile(std::move(temporaryFile))
    , m_filesInHand(filesInHand())
    // A sync starts once half the files that may be in hand wait for one, so that it
    // runs while the other half are converted and written.
    , m_syncs(quint64(std::max<qsizetype>(1, m_filesInHand / 2)))
{
    m_words.missingRoot = QStringLiteral("フォルダまたはファイルが存在しません。　");
    m_words.progressMessage = QStringLiteral("文字コード変換中です");
    m_words.readOnlyLine = QStringLiteral("読み取り専用のファイルがあります。　");
    m_words.readOnlyQuestion = QStringLiteral("読み取り専用のファイルも文字コード変換しますか？  ");
    m_words.readOnlyHeading = QStringLiteral("読み取り専用のため文字コード変換出来ないファイルがありました。　");
    m_words.errorHeading = QStringLiteral("エラーが発生したため文字コード変換出来ないファイルがありました。　");
    m_words.leftHeading = QStringLiteral("既に変換後の文字コードと改行コードのため書き換えなかったファイルがありました。　");
    m_words.leftCount = QStringLiteral("既に変換後の文字コードだったファイル（行）：%1件　");
    m_words.completeText = QStringLiteral("文字コード変換が完了しました。　");
    m_words.partialText = QStringLiteral("一部のファイルが文字コード変換されました。　");
    m_words.noneText = QStringLiteral("文字コード変換したファイルはありません。　");
    m_words.verb = QStringLiteral("文字コード変換");
    m_words.procedureName = QStringLiteral("CodeChange");
    m_workers.setMaxThreadCount(WorkersPerProcessor * std::max(1, QThread::idealThreadCount()));
}

CodeChangeOperation::~CodeChangeOperation()
{
    for (PendingFile &file : m_pending)
        file.outcome.wait();
}

namespace {

// Reads the whole file `name` of the open folder `folder` while it is in the state
// `decided`, keeping it open (`outcome.old`); nullopt when it is not (`outcome.changed`)
// or cannot be read (`outcome.failure`).
std::optional<QByteArray> readAsDecided(int folder, const QByteArray &name, const platform::TargetState &decided,
                                        CodeChangeOperation::FileOutcome &outcome)
{
    // No wait on a FIFO put in the file's place: it is opened, and is not the file decided on.
    outcome.old = std::make_shared<platform::Descriptor>(
        ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const platform::Descriptor &input = *outcome.old;
    struct stat before;
    if (!input.isOpen() || ::fstat(input.get(), &before) != 0) {
        if (errno == ENOENT || errno == ELOOP)
            outcome.changed = true;
        else
            outcome.failure = platform::SystemErrorText(errno);
        return std::nullopt;
    }
    if (!S_ISREG(before.st_mode) || !platform::TargetState::of(before).sameAs(decided)) {
        outcome.changed = true;
        return std::nullopt;
    }
    QByteArray bytes;
    if (!platform::ReadWholeFile(input.get(), before.st_size, bytes)) {
        outcome.failure = platform::SystemErrorText(errno);
        return std::nullopt;
    }
    // A write while it was read leaves its mark on the change time.
    struct stat after;
    if (::fstat(input.get(), &after) != 0 || !platform::TargetState::of(after).sameAs(decided)) {
        outcome.changed = true;
        return std::nullopt;
    }
    return bytes;
}

// The new contents of the file `name` of the open folder `folder`, written beside it
// piece by piece as they are converted, each piece sent on to the disk at once, so that
// the disk writes while the rest is converted.
class BesideWriter
{
public:
    // With `syncs`, the new contents are not synced here: their file system is noted
    // there, and they are counted once written and closed (FileOutcome::syncNumber).
    BesideWriter(std::shared_ptr<const platform::Descriptor> folder, QByteArray name, platform::BatchSync *syncs)
        : m_folder(std::move(folder)), m_name(std::move(name)), m_syncs(syncs)
    {
    }

    // Writes `piece` at `offset` of the new contents; 0 starts them anew.
    bool write(QByteArrayView piece, qsizetype offset)
    {
        if (offset == 0 || !m_file) {
            m_file.emplace(m_folder, m_name);
            if (m_syncs)
                m_file->leaveSyncToCaller();
            if (!m_file->open())
                return false;
        }
        if (!m_file->write(piece))
            return false;
        m_file->startWriteback();
        return true;
    }

    QString errorString() const { return m_file ? m_file->errorString() : QString(); }

    // Syncs the new contents (or counts them for the shared syncs) and makes them a copy
    // waiting to replace the file while it is in the state `decided`.
    void finish(const platform::TargetState &decided, CodeChangeOperation::FileOutcome &outcome)
    {
        if (!m_file || !m_file->finish()) {
            outcome.failure = errorString();
            return;
        }
        const QByteArray temporary = m_file->takeFinishedTemporary();
        struct stat written;
        if (::fstatat(m_folder->get(), temporary.constData(), &written, AT_SYMLINK_NOFOLLOW) != 0) {
            outcome.failure = platform::SystemErrorText(errno);
            ::unlinkat(m_folder->get(), temporary.constData(), 0);
            return;
        }
        const struct timespec times[2] = {written.st_atim, written.st_mtim};
        outcome.written = std::make_unique<platform::WrittenCopy>(m_folder, temporary, m_name, times, decided);
        if (m_syncs)
            outcome.syncNumber = m_syncs->count();
    }

private:
    std::shared_ptr<const platform::Descriptor> m_folder;
    QByteArray m_name;
    platform::BatchSync *m_syncs;
    std::optional<platform::AtomicFile> m_file;
};

} // namespace

void CodeChangeOperation::handleRow(OperationFrame &frame, const OperationRow &row)
{
    const QString path = frame.writtenPath(m_side, row);
    if (path.endsWith(u'/') || QFileInfo(path).isDir() || frame.goneSinceComparison(m_side, row, path))
        return;
    if (frame.isFtpSide(m_side)) {
        convertMirrorCopy(frame, row, path);
        return;
    }
    // The file is looked up from the side's root down, never through a link (a link on
    // the way fails here, one at the file's name when it is decided on), and every
    // change made in the folder reached: a link put in place of a folder on the way since
    // (while the read-only question was open) fails the row when it is put in place.
    platform::Descriptor opened;
    QByteArray name;
    if (const StepResult link = OpenEntryFolder(frame.sides().sideRoot[m_side], path, opened, name)) {
        frame.listError(path, *link);
        return;
    }
    if (!opened.isOpen()) {
        frame.listError(path, platform::SystemErrorText(errno));
        return;
    }
    auto folder = std::make_shared<const platform::Descriptor>(std::move(opened));
    // The file as the conversion is decided on: it is read in this state and replaced
    // only while it is still in it.
    const std::optional<DecidedTarget> decided = DecideTarget(frame, m_side, row, folder->get(), name, path, true);
    // Nothing there, as the list shows: nothing to convert.
    if (!decided || !decided->state.present)
        return;
    const qint64 bytes = decided->state.identity.size;
    // Another name of a file under way (a hard link) is read once that file is in place
    // and closed: a lease on it is refused while this program holds it open elsewhere.
    const auto sameFile = [&decided](const PendingFile &pending) {
        return pending.decided.identity.device == decided->state.identity.device
               && pending.decided.identity.inode == decided->state.identity.inode;
    };
    while (std::any_of(m_pending.cbegin(), m_pending.cend(), sameFile))
        collectOldest(frame);
    while (full(bytes))
        collectOldest(frame);
    auto job = std::make_shared<std::packaged_task<FileOutcome()>>(
        [path, folder, name, decided = decided->state, sourceCode = m_sourceCode, targetCode = m_targetCode,
         lineEnd = m_lineEnd, binJdExt = frame.sides().binJdExt, trash = frame.sides().recyclerBackup,
         syncs = &m_syncs] {
            // The walk hands out the files: it is not to wait for each worker it wakes.
            platform::MarkThreadAsBatchWork();
            FileOutcome outcome;
            const std::optional<QByteArray> bytes = readAsDecided(folder->get(), name, decided, outcome);
            if (!bytes)
                return outcome;
            // The shared syncs reach the folder's file system: the new contents wait for
            // one of them; else they are synced on their own.
            const bool batched = syncs->reaches(folder->get());
            BesideWriter writer(folder, name, batched ? syncs : nullptr);
            const FileConversion conversion
                = ConvertBytes(path, *bytes, sourceCode, targetCode, lineEnd, binJdExt,
                               [&writer](QByteArrayView piece, qsizetype offset) { return writer.write(piece, offset); });
            outcome.alreadyInTarget = conversion.alreadyInTarget;
            if (!conversion.ok)
                outcome.failure = conversion.refusal.isEmpty() ? writer.errorString() : conversion.refusal;
            else
                writer.finish(decided, outcome);
            // Made here, beside the other files' conversions, rather than one after the
            // other as the files are put in place.
            if (outcome.written && trash)
                outcome.trashRecord = platform::TrashRecord::prepare(folder->get(), name, QFile::encodeName(path));
            return outcome;
        });
    m_pending.push_back(
        {frame.currentRow(), row.path, path, folder, name, decided->madeWritable, decided->state, job->get_future()});
    m_pendingBytes += bytes;
    m_workers.start([job] { (*job)(); });
    tookSync(m_syncs.keepSyncing());
}

bool CodeChangeOperation::waitUntilDurable(quint64 syncNumber)
{
    while (syncNumber > m_failedUpTo && !m_syncs.durable(syncNumber))
        tookSync(m_syncs.waitUntilDurable(syncNumber));
    tookSync(m_syncs.keepSyncing());
    return syncNumber == 0 || syncNumber > m_failedUpTo;
}

void CodeChangeOperation::tookSync(int error)
{
    if (error != 0) {
        // Whatever was written before the failure showed may have been lost.
        m_syncError = error;
        m_failedUpTo = m_syncs.counted();
    }
}

bool CodeChangeOperation::full(qint64 bytes) const
{
    return !m_pending.empty()
           && (qsizetype(m_pending.size()) >= m_filesInHand || m_pendingBytes + bytes > InFlightBytes);
}

void CodeChangeOperation::collectOldest(OperationFrame &frame)
{
    PendingFile file = std::move(m_pending.front());
    m_pending.pop_front();
    m_pendingBytes -= file.decided.identity.size;
    FileOutcome outcome = file.outcome.get();
    bool changed = outcome.changed;
    StepResult failure = changed ? StepResult(ChangedMeanwhile) : std::nullopt;
    // New contents not surely on the disk never take the file's name.
    if (outcome.written && !waitUntilDurable(outcome.syncNumber)) {
        outcome.written.reset();
        outcome.failure = platform::SystemErrorText(m_syncError);
    }
    if (!outcome.written) {
        if (!outcome.failure.isEmpty())
            failure = outcome.failure;
    } else {
        // A link put in place of the file or of a folder above it since the row was
        // decided on is not written through.
        failure = LinkOnTheWay(frame.sides().sideRoot[m_side], file.path, true);
        BeforeReplace backup;
        if (frame.sides().recyclerBackup)
            backup = [&file, &outcome](const ReplacementReady &replacementReady) {
                // The trash keeps the old file as it was, read-only included.
                if (file.readOnly)
                    SetReadOnlyAt(file.folder->get(), file.name, 1);
                return TrashBackupBeforeReplace(file.folder->get(), file.name, file.path, replacementReady,
                                                outcome.trashRecord.get());
            };
        const platform::Placement placement = failure ? platform::Placement() : outcome.written->place(backup, outcome.old ? outcome.old->get() : -1);
        changed = !failure && placement.outcome == platform::Placement::Outcome::TargetChanged;
        if (changed)
            failure = ChangedMeanwhile;
        else if (!failure && placement.outcome == platform::Placement::Outcome::Failed)
            failure = placement.reason;
    }
    if (!failure && outcome.written) {
        // The replaced file is freed on a worker thread at once, beside the conversions
        // still under way: closing it frees its blocks, which takes long. One that keeps
        // another name frees nothing, and is closed here for that name's lease.
        struct stat old;
        if (outcome.old && ::fstat(outcome.old->get(), &old) == 0 && old.st_nlink > 0) {
            outcome.old->reset();
        } else if (outcome.old) {
            m_workers.start([replaced = std::move(outcome.old)]() mutable {
                platform::MarkThreadAsBatchWork();
                replaced.reset();
            });
        }
        ++m_filesConverted;
        frame.noteLocal(m_side, file.relative, file.folder->get(), file.name);
        // The new contents keep the file read-only.
        if (file.readOnly)
            SetReadOnlyAt(file.folder->get(), file.name, 1);
    } else if (file.readOnly) {
        RestoreReadOnly(file.folder->get(), file.name, file.decided);
    }
    if (outcome.alreadyInTarget)
        frame.listRowLeft(file.row, file.path, outcome.failure);
    else if (failure && changed)
        frame.listChangedMeanwhile(file.row, file.path, *failure);
    else if (failure)
        frame.listRowError(file.row, file.path, *failure);
}

void CodeChangeOperation::finishRows(OperationFrame &frame)
{
    // After a confirmed stop the files get nothing more: the conversions in hand are
    // dropped (their temporary files go with them) and their rows are not done.
    if (frame.outcome().aborted) {
        for (PendingFile &file : m_pending) {
            file.outcome.wait();
            if (file.readOnly)
                RestoreReadOnly(file.folder->get(), file.name, file.decided);
        }
        frame.countRowsNotReached(int(m_pending.size()));
        m_pending.clear();
        m_pendingBytes = 0;
        m_syncs.forgetFileSystems();
        return;
    }
    while (!m_pending.empty())
        collectOldest(frame);
    // No file system stays busy after the conversion: its disk can be unmounted.
    m_syncs.forgetFileSystems();
}

void CodeChangeOperation::convertMirrorCopy(OperationFrame &frame, const OperationRow &row, const QString &path)
{
    // The mirror copy is no file of the user's: the server's file as it is now is fetched
    // into it and converted, the server gets the new contents first, and no question or
    // trash applies to the copy. Failures name the server's file.
    QString remote;
    bool uploading = false;
    FileConversion conversion;
    try {
        remote = frame.remotePath(m_side, path);
        if (const std::optional<QString> link = frame.linkOnTheWay(m_side, remote, m_remoteLinks))
            throw common::Failure(common::FtpNoNumber, QStringLiteral("modFtp"), *link);
        // The server's file is rewritten only while it is the one the comparison listed.
        if (!frame.serverAsCompared(m_side, row, remote)) {
            frame.listChangedSinceComparison(remote);
            return;
        }
        if (frame.serverListsAsLink(m_side, remote, frame.sides().compared[m_side].holdsName(row.path)).value_or(false)) {
            frame.listError(remote, QStringLiteral("リンクは辿りません"));
            return;
        }
        if (!common::FtpGetFile(path, frame.serverPath(m_side, remote))) {
            frame.listError(remote, common::FtpSavedErr().Description.section(QStringLiteral("\r\n"), -1));
            return;
        }
        conversion = ConvertFileBytes(path, m_sourceCode, m_targetCode, m_lineEnd, frame.sides().binJdExt);
        if (conversion.alreadyInTarget) {
            frame.listRowLeft(frame.currentRow(), remote, conversion.refusal);
            return;
        }
        if (!conversion.ok) {
            if (!conversion.refusal.isEmpty())
                frame.listError(remote, conversion.refusal);
            return;
        }
        if (const StepResult failure = ReplaceFileContents(m_temporaryFile, conversion.bytes))
            throw common::Failure(common::LocalFileFailure, QStringLiteral("CodeChange"), *failure);
        uploading = true;
        common::FtpPutRemoteFile(m_temporaryFile, frame.serverPath(m_side, remote), true);
        frame.noteSideChanged();
        frame.noteUploaded(m_side, row.path, remote, conversion.bytes.size());
    } catch (const common::Failure &failure) {
        // An upload that broke part way may still have changed the server's file.
        if (uploading && common::FtpPutChangedServer())
            frame.noteSideChanged();
        frame.listError(remote.isEmpty() ? path : remote, failure.record().Description);
        return;
    }
    if (IsReadOnlyEntry(path))
        SetReadOnly(path, -1);
    if (const StepResult failure = ReplaceFileContents(path, conversion.bytes))
        frame.listError(path, *failure);
    else
        ++m_filesConverted;
}

} // namespace foldercompare::operations
