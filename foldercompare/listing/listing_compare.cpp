/*
 * Merges two file-info listings, one per side, into the rows of the result grid and decides each
 * row's status from sizes, dates, entry counts and, when asked, file contents. Merge::run prepares
 * both sides (root, whether the root is a folder, a FileCheck given gathering facts only when they
 * match the listing), then loops: refill fetches each side's next accepted record, decide pairs or
 * singles them out by CompareItemUtf8 order, the pair status functions refine the status, and
 * writeRow fills the grid and tips. Before a listed file counts as present, FileCheck confirms it
 * on disk, reading a folder once or trusting its facts. The loop ends when both listings run out,
 * on abort, or at the row limit.
 */
#include "foldercompare/listing/listing_compare.h"

#include "foldercompare/listing/compare_item.h"
#include "foldercompare/listing/file_info_log.h"
#include "foldercompare/listing/long_paths.h"
#include "foldercompare/listing/target_filter.h"
#include "foldercompare/listing/tree_walk.h"
#include "platform/flex_grid.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace foldercompare::listing {

namespace {

// Statuses a row can take; statusText turns them into the shown text, and Same, like any unknown
// value, gives an empty text.
enum Status { Same = 0, DateOnly = 2, Changed = 11, OnlyIn2 = 12, OnlyIn1 = 13 };

// Merge steps between two refreshes of the grid on screen.
constexpr int RefreshSteps = 500;

// Any stat failure counts as no file, as does anything but a regular file.
bool isExistingFile(const QString &path)
{
    struct stat info;
    return StatPath(QFile::encodeName(path), info) == 0 && S_ISREG(info.st_mode);
}

// True for a count text that is 0 as a number (an empty text counts as 0).
bool isZero(QByteArrayView count)
{
    // Leading zeros such as "000" also give true; any other character, a space or sign included,
    // gives false.
    return std::all_of(count.begin(), count.end(), [](char c) { return c == '0'; });
}

// A size text above 0 as a number.
bool isPositive(QByteArrayView size)
{
    return !isZero(size);
}

// Tells whether a listed file is still a file on the disk. The listings run through each
// folder's entries together, so each folder is read once as a whole (names and types,
// without a status call per file) and kept while its entries are asked for.
class FileCheck
{
public:
    // `root` is the folder the relative paths start from; `facts`, when given, what its
    // gathering saw.
    void setRoot(const QString &root, const GatheringFacts *facts)
    {
        // The trailing slash lets m_root + relative join without a separator check; a root already
        // ending with "/" is not doubled.
        m_root = QFile::encodeName(root.endsWith(u'/') ? root : root + u'/');
        m_facts = facts;
    }

    bool isFile(QByteArrayView relative)
    {
        // For "a/b/c.txt" the folder is "a/b/" and the name "c.txt"; with no slash lastIndexOf
        // gives -1, so the folder is "" (the root) and the name is the whole path.
        const qsizetype slash = relative.lastIndexOf('/');
        const QByteArrayView folder = relative.first(slash + 1);
        const QByteArrayView name = relative.sliced(slash + 1);
        // A linear search is enough for at most KeptFolders entries.
        for (size_t i = 0; i < m_folders.size(); ++i) {
            if (m_folders[i].relative == folder) {
                // Moves the found folder to the front, keeping the others in order, so the most
                // recently used folders stay at the front.
                if (i != 0)
                    std::rotate(m_folders.begin(), m_folders.begin() + i, m_folders.begin() + i + 1);
                return contains(m_folders.front(), relative, name);
            }
        }
        // The least recently used folder is dropped from the back before a new one is read.
        if (m_folders.size() >= KeptFolders)
            m_folders.pop_back();
        // A folder that could not be opened is kept too, with no names, so its files count as
        // missing and it is not retried while kept.
        m_folders.insert(m_folders.begin(), read(folder.toByteArray()));
        return contains(m_folders.front(), relative, name);
    }

private:
    static constexpr size_t KeptFolders = 32;

    // The regular files of one folder (links followed), their names sorted bytewise.
    struct Folder
    {
        QByteArray relative;
        // Unchanged since its gathering: every listed file is still there.
        bool unchanged = false;
        // Every name of the folder, one after another, with no separators.
        QByteArray names;
        // Offset and length of each name within `names`, sorted by the name they point to.
        std::vector<std::pair<qsizetype, qsizetype>> spans;

        QByteArrayView name(const std::pair<qsizetype, qsizetype> &span) const
        {
            return QByteArrayView(names).sliced(span.first, span.second);
        }
        bool contains(QByteArrayView wanted) const
        {
            // Binary search; valid only because read sorted `spans` with the same comparison.
            const auto found = std::lower_bound(spans.begin(), spans.end(), wanted,
                                                [this](const auto &span, QByteArrayView key) { return name(span) < key; });
            return found != spans.end() && name(*found) == wanted;
        }
    };

    // An unchanged folder is trusted for every listed file, except files reached through a link,
    // which get a stat of their own through m_root; `unchanged` is set only when facts were given,
    // so m_facts is then not null.
    bool contains(const Folder &folder, QByteArrayView relative, QByteArrayView name) const
    {
        if (!folder.unchanged)
            return folder.contains(name);
        // The isEmpty test comes first so that no copy of the path is built when the walk saw no
        // links.
        if (m_facts->linkedFiles.isEmpty() || !m_facts->linkedFiles.contains(relative.toByteArray()))
            return true;
        struct stat info;
        return StatPath(m_root + relative.toByteArray(), info) == 0 && S_ISREG(info.st_mode);
    }

    Folder read(const QByteArray &relative)
    {
        Folder folder{relative, false, {}, {}};
        // When the facts prove the folder unchanged, it is not read at all.
        if (m_facts && FolderUnchangedSince(*m_facts, relative, m_trustedDevices)) {
            folder.unchanged = true;
            return folder;
        }
        const int descriptor = OpenPath(m_root + relative, O_RDONLY | O_DIRECTORY);
        // On success fdopendir takes over the descriptor and closedir closes it; on failure it
        // must be closed here.
        DIR *dir = descriptor >= 0 ? fdopendir(descriptor) : nullptr;
        if (!dir) {
            if (descriptor >= 0)
                close(descriptor);
            return folder;
        }
        while (const dirent *entry = readdir(dir)) {
            // Folders are skipped by type alone; unknown types and links get an fstatat that
            // follows links, so a link to a regular file counts while broken links and links to
            // folders do not.
            const unsigned char type = entry->d_type;
            if (type == DT_DIR)
                continue;
            if (type != DT_REG) {
                struct stat info;
                if (fstatat(dirfd(dir), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
                    continue;
            }
            const qsizetype length = qsizetype(std::strlen(entry->d_name));
            folder.spans.emplace_back(folder.names.size(), length);
            folder.names.append(entry->d_name, length);
        }
        closedir(dir);
        // Sorted after all names are appended, because appending can move `names` but leaves the
        // offsets valid.
        std::sort(folder.spans.begin(), folder.spans.end(),
                  [&folder](const auto &a, const auto &b) { return folder.name(a) < folder.name(b); });
        return folder;
    }

    QByteArray m_root;
    const GatheringFacts *m_facts = nullptr;
    // Per device, whether its change times can be trusted; kept across folders so
    // FolderUnchangedSince asks each device once.
    QHash<dev_t, bool> m_trustedDevices;
    // At most KeptFolders folders, the most recently used first.
    std::vector<Folder> m_folders;
};

// How many leading characters of the date text "yyyy/mm/dd hh:mm:ss" state something:
// all of them, or for a date of a server's listing 16 (to the minute) when its seconds
// are 0 and 10 (the day) when its time is 00:00:00.
qsizetype statedLength(QByteArrayView date, bool listed)
{
    // Example: a server date "yyyy/mm/dd 12:34:00" gives 16, "yyyy/mm/dd 00:00:00" gives 10, and
    // "yyyy/mm/dd 12:34:56" or any text not 19 long gives its full length.
    constexpr qsizetype Minute = 16;
    constexpr qsizetype Day = 10;
    if (!listed || date.size() != 19)
        return date.size();
    if (date.endsWith(" 00:00:00"))
        return Day;
    return date.endsWith(":00") ? Minute : date.size();
}

QString joinPath(const QString &root, const QString &relative)
{
    return root.endsWith(u'/') ? root + relative : root + u'/' + relative;
}

// One side of the merge: its listing and the record in hand.
struct Side
{
    // Empty when the side has no listing; then the side never yields a record.
    std::optional<FileInfoLogReader> reader;
    // The record read but not yet placed in a row; decide empties it so refill reads the next one.
    std::optional<FileInfoRecord> current;
    // True when the root is not an existing folder; its one record then stands for the root
    // itself.
    bool nonFolder = false;
    QString root;
    FileCheck files;
};

// The records one row shows, side 1 and side 2.
using RowRecords = std::array<std::optional<FileInfoRecord>, 2>;

class Merge
{
public:
    // m_limit is at least 1, so a lineMax of 0 or below still lets one row be written; content
    // comparison is off when both sides name the same path text.
    Merge(const CompareRequest &request, platform::FlexGrid &grid, RowTipTable &tips, CompareHost &host,
          ContentCheck &content)
        : m_request(request)
        , m_grid(grid)
        , m_tips(tips)
        , m_host(host)
        , m_content(content)
        , m_filter(request.includePatterns, request.excludePatterns, request.listSubfolders)
        , m_filterAll(request.includePatterns.isEmpty() && request.excludePatterns.isEmpty())
        , m_bothInformed(request.hasInformation[0] && request.hasInformation[1])
        , m_sameFolder(request.pathText[0] == request.pathText[1])
        , m_contents(request.compareContents && !m_sameFolder)
        , m_limit(std::max(request.lineMax, 1))
        , m_run(grid, ColourRun::SkipUncoloured)
    {
    }

    CompareOutcome run();

private:
    bool accepted(QByteArrayView path) const;
    void refill(Side &side);
    // Decides the status of the next row, consumes the records it names and fills
    // `row` with the records it shows.
    int decide(RowRecords &row, QByteArrayView &rowPath);
    int filePairStatus(const RowRecords &row, ContentCheck::FileResult &codes);
    int folderPairStatus(const FileInfoRecord &a, const FileInfoRecord &b);
    int dateStatus(QByteArrayView dateA, QByteArrayView dateB) const;
    // The two dates are the same as far as both state them.
    bool sameDate(QByteArrayView dateA, QByteArrayView dateB) const;
    QString fullPath(int side, QByteArrayView relative) const;
    bool fileExists(int side, QByteArrayView relative);
    void writeRow(int gridRow, int status, const RowRecords &row, QByteArrayView rowPath,
                  const ContentCheck::FileResult &codes);
    const QString &statusText(int status) const;

    const CompareRequest &m_request;
    platform::FlexGrid &m_grid;
    RowTipTable &m_tips;
    CompareHost &m_host;
    ContentCheck &m_content;
    TargetFilter m_filter;
    const bool m_filterAll;
    const bool m_bothInformed;
    const bool m_sameFolder;
    const bool m_contents;
    const int m_limit;
    std::array<Side, 2> m_sides;
    // The path accepted last, a view into its listing, which the merge holds whole.
    QByteArrayView m_lastAccepted;
    CaptionThrottle m_caption;
    quint32 m_accepted = 0;

    // The open run of rows of one colour; the grid was reset, so colour 0 needs no paint.
    ColourRun m_run;
    int m_targetRow = 0;
    bool m_firstDiffSeen = false;
    int m_diffRows = 0;
};

// With no patterns the filter is skipped; without subfolders only top-level entries pass: "b.txt"
// and "sub/" pass, "sub/b.txt" does not.
bool Merge::accepted(QByteArrayView path) const
{
    if (!m_filterAll)
        return m_filter.CheckTarget(QString::fromUtf8(path));
    if (m_request.listSubfolders)
        return true;
    const qsizetype slash = path.indexOf('/');
    return slash < 0 || slash == path.size() - 1;
}

// Does nothing for a side without a listing or one still holding a record, so calling it twice in
// a row is harmless.
void Merge::refill(Side &side)
{
    if (!side.reader || side.current)
        return;
    while (std::optional<FileInfoRecord> record = side.reader->next()) {
        if (!accepted(record->path))
            continue;
        // Both sides usually carry the same path in turn; comparing with the last accepted path
        // keeps the second copy from counting again for progress and event pumping.
        if (record->path != m_lastAccepted) {
            // The clock is read for the caption only every few records.
            if ((m_accepted++ & 63) == 0 && m_caption.due()) {
                const bool more = !m_request.listSubfolders && record->isFolder();
                m_host.showProgress(QStringLiteral("比較中 .../") + record->pathText()
                                    + (more ? QStringLiteral("...") : QString()));
            }
            // Stays valid because each reader keeps its listing bytes whole for the merge.
            m_lastAccepted = record->path;
            m_host.pumpEvents();
        }
        side.current = record;
        return;
    }
}

QString Merge::fullPath(int side, QByteArrayView relative) const
{
    // For a single-file side the root is the file, and `relative` is ignored.
    return m_sides[side].nonFolder ? m_sides[side].root : joinPath(m_sides[side].root, QString::fromUtf8(relative));
}

bool Merge::fileExists(int side, QByteArrayView relative)
{
    // A server listing's files cannot be looked up on the local disk, so they count as present.
    if (m_request.fromServerListing[size_t(side)])
        return true;
    // Folder sides go through FileCheck, whose folder cache works best when called in listing
    // order.
    return m_sides[side].nonFolder ? isExistingFile(m_sides[side].root) : m_sides[side].files.isFile(relative);
}

bool Merge::sameDate(QByteArrayView dateA, QByteArrayView dateB) const
{
    // Texts of different lengths never count as the same date.
    if (dateA.size() != dateB.size())
        return false;
    // The shorter stated length wins: a server date "… 12:34:00" (16) against a local "… 12:34:56"
    // (19) compares only the first 16 characters, so the two match.
    const qsizetype stated =
        std::min(statedLength(dateA, m_request.fromServerListing[0]), statedLength(dateB, m_request.fromServerListing[1]));
    return dateA.first(stated) == dateB.first(stated);
}

int Merge::dateStatus(QByteArrayView dateA, QByteArrayView dateB) const
{
    if (sameDate(dateA, dateB))
        return Same;
    // With updDateNone a date difference alone is not shown.
    return m_request.updDateNone ? Same : DateOnly;
}

// A file listed on both sides but gone from side 1's disk is shown as only in side 2; side 1 is
// checked first, so a file gone from both gives OnlyIn2.
int Merge::filePairStatus(const RowRecords &row, ContentCheck::FileResult &codes)
{
    if (!fileExists(0, row[0]->path))
        return OnlyIn2;
    if (!fileExists(1, row[1]->path))
        return OnlyIn1;
    if (!m_contents)
        return row[0]->size != row[1]->size ? Changed : dateStatus(row[0]->date, row[1]->date);
    // The codes found here are kept for writeRow, which then does not ask for them again.
    codes = m_content.CheckFileUpd(fullPath(0, row[0]->path), fullPath(1, row[1]->path));
    return codes.differ ? Changed : dateStatus(row[0]->date, row[1]->date);
}

// Folder records compare entry counts, sizes and dates as text; a pair with both counts zero is
// always Same.
int Merge::folderPairStatus(const FileInfoRecord &a, const FileInfoRecord &b)
{
    if (isZero(a.count) && isZero(b.count))
        return Same;
    // When subfolders are listed their files get rows of their own, so the folder row stays Same.
    if (m_request.listSubfolders)
        return Same;
    if (a.count != b.count)
        return Changed;
    if (!m_contents)
        return a.size != b.size ? Changed : dateStatus(a.date, b.date);
    if (m_content.CheckFolderUpd(fullPath(0, a.path), fullPath(1, b.path)))
        return Changed;
    // In content mode a date difference counts only when both folders report a size above zero.
    if (!sameDate(a.date, b.date) && isPositive(a.size) && isPositive(b.size))
        return dateStatus(a.date, b.date);
    return Same;
}

// The run loop stops before calling this with both records absent, so one of the branches below
// always has a record to take.
int Merge::decide(RowRecords &row, QByteArrayView &rowPath)
{
    std::optional<FileInfoRecord> &a = m_sides[0].current;
    std::optional<FileInfoRecord> &b = m_sides[1].current;
    int status = Same;
    if (!a) {
        status = OnlyIn2;
        row[1] = std::exchange(b, std::nullopt);
        rowPath = row[1]->path;
    } else if (!b) {
        status = OnlyIn1;
        row[0] = std::exchange(a, std::nullopt);
        rowPath = row[0]->path;
    } else {
        const bool singleFiles = m_sides[0].nonFolder && m_sides[1].nonFolder;
        // Two single files are paired whatever their names; otherwise the path that sorts first is
        // placed alone, and equal paths are paired.
        const int order = singleFiles ? 0 : CompareItemUtf8(a->path, b->path);
        if (order < 0) {
            status = OnlyIn1;
            row[0] = std::exchange(a, std::nullopt);
            rowPath = row[0]->path;
        } else if (order > 0) {
            status = OnlyIn2;
            row[1] = std::exchange(b, std::nullopt);
            rowPath = row[1]->path;
        } else {
            row[0] = std::exchange(a, std::nullopt);
            row[1] = std::exchange(b, std::nullopt);
            // A row of two single files shows no path.
            if (singleFiles)
                rowPath = {};
            else
                rowPath = row[0]->path;
        }
    }
    return status;
}

const QString &Merge::statusText(int status) const
{
    static const QString none;
    switch (status) {
    case DateOnly:
        return StatusText::Date;
    case Changed:
        return StatusText::Changed;
    case OnlyIn2:
        // Added and Deleted need a listing on the other side; without it the text is empty, which
        // is what differencesOnly drops.
        return m_request.hasInformation[0] ? StatusText::Added : none;
    case OnlyIn1:
        return m_request.hasInformation[1] ? StatusText::Deleted : none;
    default:
        return none;
    }
}

// Fills one grid row and its tips; for single-file rows rowPath is empty and the row is treated as
// a file row.
void Merge::writeRow(int gridRow, int status, const RowRecords &row, QByteArrayView rowPathBytes,
                     const ContentCheck::FileResult &codes)
{
    const QString rowPath = QString::fromUtf8(rowPathBytes);
    // Tips grow with the grid, one entry per row, with a text per side such as "1. <date>
    // (<size>byte) <path>".
    if (m_tips.size() <= gridRow)
        m_tips.resize(gridRow + 1);
    std::array<QString, 2> values;
    for (int side = 0; side < 2; ++side) {
        if (!row[side]) {
            m_tips[gridRow][side].clear();
            continue;
        }
        values[side] = QString::fromUtf8(row[side]->date);
        m_tips[gridRow][side] = QString::number(side + 1) + QStringLiteral(". ") + values[side] + QStringLiteral(" (")
                                + QString::fromUtf8(row[side]->size) + QStringLiteral("byte) ") + rowPath;
    }
    // Folder paths end with "/", so a row path without one is a file row.
    const bool fileRow = !rowPath.endsWith(u'/');
    // Encodings replace the dates; folders show "----", and a side without a code from the content
    // check asks GetFileCode.
    if (m_request.textCodeDsp && m_request.compareContents) {
        for (int side = 0; side < 2; ++side) {
            if (!row[side])
                continue;
            if (!fileRow) {
                values[side] = QStringLiteral("----");
                continue;
            }
            const QString &judged = side == 0 ? codes.code1 : codes.code2;
            values[side] = !judged.isEmpty() ? judged : m_content.GetFileCode(fullPath(side, row[side]->path));
        }
    } else if (m_request.newDateAsta) {
        if (fileRow && row[0] && row[1] && !sameDate(row[0]->date, row[1]->date)) {
            // The date texts run from year down to second, so a larger text is the newer date;
            // they differ here because sameDate failed.
            const int newer = values[0] > values[1] ? 0 : 1;
            values[newer] = u' ' + values[newer] + u'*';
            values[1 - newer] = u' ' + values[1 - newer] + u' ';
        }
        // Pads the unmarked values so that every non-empty date lines up with the marked one.
        for (QString &value : values)
            if (!value.isEmpty() && !value.startsWith(u' '))
                value = u' ' + value + u' ';
    }

    const QString &text = statusText(status);
    m_grid.setRowData(gridRow, gridRow);
    // The number column counts from 1 at the first row after the fixed rows.
    m_grid.setRowTexts(gridRow, {QString::number(gridRow - m_grid.fixedRows() + 1), text, values[0], values[1], rowPath});

    // Rows of one colour are gathered into runs and painted together later by paint.
    m_run.add(gridRow, m_request.colors.forStatus(text));

    if (IsDifferenceStatus(text)) {
        if (m_request.showFirstDiff && !m_firstDiffSeen) {
            m_targetRow = gridRow;
            m_firstDiffSeen = true;
        }
        ++m_diffRows;
    }
    // When not jumping to the first difference, the row whose path matches topRowPath becomes the
    // target; a later match replaces an earlier one.
    if (!m_request.showFirstDiff && !m_request.topRowPath.isEmpty() && rowPath == m_request.topRowPath)
        m_targetRow = gridRow;
}

// Runs the whole merge and leaves the grid filled and the cursor placed.
CompareOutcome Merge::run()
{
    CompareOutcome outcome;
    outcome.showFirstDiff = m_request.showFirstDiff;
    for (int side = 0; side < 2; ++side) {
        m_sides[side].root = m_request.sideRoot[side];
        m_sides[side].nonFolder = !QFileInfo(m_request.sideRoot[side]).isDir();
        // Facts apply only to the root they were gathered for and to the very listing file they
        // describe.
        const std::optional<GatheringFacts> &facts = m_request.gathered[side];
        // Facts of a single file's gathering tell its identity; only a folder's tell its folders.
        const bool factsApply = facts && facts->root == ResolveLocalRoot(m_request.sideRoot[side]).absolutePath
                                && IdentityOf(m_request.listingFile[side]) == facts->listing;
        // Only a local folder side uses facts for file checks; server and single-file sides never
        // do.
        m_sides[side].files.setRoot(m_request.sideRoot[side],
                                    factsApply && !facts->server && !m_sides[side].nonFolder ? &*facts : nullptr);
        if (m_request.hasInformation[side])
            m_sides[side].reader.emplace(m_request.listingFile[side]);
        outcome.compared[side] = ComparedListing(m_request.sideRoot[side], m_sides[side].nonFolder,
                                                 m_sides[side].reader ? m_sides[side].reader->bytes() : QByteArray(),
                                                 factsApply ? facts : std::nullopt);
    }

    // The cursor is restored after the grid is rebuilt; redrawing is off while rows are written.
    const int rememberedRow = m_grid.row();
    const int rememberedCol = m_grid.col();
    m_grid.setRedraw(false);
    m_host.resetGrid();
    const int fixedRows = m_grid.fixedRows();
    m_targetRow = fixedRows;
    // Tips start again with one entry, and writeRow grows them as rows are written.
    m_tips = RowTipTable(1);

    int written = 0;
    int steps = 0;
    int sinceRefresh = 0;
    while (!m_host.abortRequested()) {
        refill(m_sides[0]);
        refill(m_sides[1]);
        if (!m_sides[0].current && !m_sides[1].current)
            break;

        RowRecords row;
        QByteArrayView rowPath;
        int status = decide(row, rowPath);
        ContentCheck::FileResult codes{false, {}, {}};
        // decide paired equal paths, and side 1's record decides whether the pair is compared as
        // folders or as files.
        if (row[0] && row[1])
            status = row[0]->isFolder() ? folderPairStatus(*row[0], *row[1]) : filePairStatus(row, codes);
        // When a side is a single file, a row missing that side's record is forced to Same, so it
        // shows no status text.
        if ((m_sides[0].nonFolder && !row[0]) || (m_sides[1].nonFolder && !row[1]))
            status = Same;
        ++steps;

        // A row is dropped only when differences alone are wanted, both sides have listings and
        // its status text is empty.
        const bool dropped = m_request.differencesOnly && m_bothInformed && statusText(status).isEmpty();
        if (!dropped) {
            ++written;
            const int gridRow = fixedRows + written - 1;
            m_grid.setRows(fixedRows + written);
            writeRow(gridRow, status, row, rowPath, codes);
            if (written >= m_limit) {
                // The limit stops the comparison only when something is left to compare.
                refill(m_sides[0]);
                refill(m_sides[1]);
                if (!m_sides[0].current && !m_sides[1].current)
                    break;
                outcome.rowLimitReached = true;
                const QString limit = QString::number(m_request.lineMax);
                if (!m_bothInformed)
                    outcome.limitMessage = limit + QStringLiteral("行だけ表示し中止しました。ごめんなさい。　");
                else if (m_request.differencesOnly)
                    outcome.limitMessage = limit + QStringLiteral("行だけ表示し比較を中止しました。ごめんなさい。　");
                else
                    outcome.limitMessage = limit + QStringLiteral("行だけ表示し比較を中止しました。ごめんなさい。　\r\n")
                                           + QStringLiteral("差分のみにすると全ての比較が出来るかもしれません。　");
                break;
            }
        }
        // Every 500 merge steps, dropped rows included, the colour runs are painted and the screen
        // is redrawn once while events are pumped.
        if (++sinceRefresh >= RefreshSteps) {
            sinceRefresh = 0;
            m_run.paint();
            m_grid.setCurrentCell(m_grid.row(), m_grid.col());
            m_grid.setRedraw(true);
            m_host.pumpEvents();
            m_grid.setRedraw(false);
        }
    }

    m_run.paint();
    m_grid.setCurrentCell(m_grid.row(), m_grid.col());
    outcome.compareCount = steps;
    outcome.diffRowCount = m_diffRows;
    m_grid.setRedraw(true);
    // At least one data row is kept, even when nothing was written.
    m_grid.setRows(fixedRows + std::max(written, 1));

    // The remembered row is brought within the grid, which may now be shorter.
    const int row = std::min(rememberedRow, m_grid.rows() - 1);
    // An empty number cell in the first data row means no row was written.
    if (!m_grid.textMatrix(fixedRows, ResultColumn::Number).isEmpty()) {
        if (!m_grid.rowIsVisible(m_targetRow))
            m_grid.setTopRow(m_targetRow);
        m_grid.setRow(m_targetRow);
        m_grid.setCol(ResultColumn::Status);
        // Without a jump to the first difference, the remembered cell wins over the target when it
        // still lies outside the fixed rows and within the grid.
        if (!m_request.showFirstDiff) {
            if (row >= fixedRows && row < m_grid.rows())
                m_grid.setRow(row);
            if (rememberedCol >= m_grid.fixedCols() && rememberedCol < m_grid.cols())
                m_grid.setCol(rememberedCol);
        }
        outcome.showFirstDiff = false;
    } else {
        m_grid.setCurrentCell(fixedRows, m_grid.fixedCols());
    }
    return outcome;
}

} // namespace

// Each call builds its own Merge, which holds the references it is given only for the duration of
// the call.
CompareOutcome CompareListings(const CompareRequest &request, platform::FlexGrid &grid, RowTipTable &tips,
                               CompareHost &host, ContentCheck &content)
{
    Merge merge(request, grid, tips, host, content);
    return merge.run();
}

} // namespace foldercompare::listing
