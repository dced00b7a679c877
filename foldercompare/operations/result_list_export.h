#pragma once

#include "foldercompare/operations/per_row_diff.h"

#include <QString>

#include <array>
#include <functional>

namespace foldercompare {

// The [SAV] options of the per-row text-difference files made beside an export.
struct PerRowSwitches
{
    bool allLines = false;        // TxtDifAlll: a file of all lines per changed file row
    bool differencesOnly = false; // TxtDifNomi: a file of the differing lines only
    bool automaticFactor = false; // TxtDifKeis: the viewer picks its judgement line count

    // Per-row files are made, and linked from the report, when either output is on.
    bool on() const { return allLines || differencesOnly; }
};

// What the three exports of the result list (HTML, CSV, workbook) read of the folder
// comparison window: the grid after a comparison with the two roots, the texts of the
// two path boxes and the viewer (for the per-row files), the number of differing rows,
// the per-row options, and a hook that lets window events run once per grid row.
struct ResultListExport
{
    PerRowDiffSource rows;
    qint32 diffRowCount = 0;
    PerRowSwitches perRow;
    std::function<void()> letEventsRun;

    // The texts of the two path boxes as the reports write them: an address with its
    // password shown as "****".
    std::array<QString, 2> shownFolderPaths() const;
};

// The "-X" rule of an unattended run: true when the command line had "-X" and the
// comparison found no differing row, so that the export writes no file, no folder and no
// per-row file.
bool SkipsExportWithoutDifference(qint32 diffRowCount);

// Before a report is written: when the per-row options ask for row files and the row
// folder beside `reportPath` already stands as a folder of another user's, one others
// may write to, or a link that another user planted in a shared folder, the run fails
// here (FileWriteFailure), so that no report is written whose rows never will be and an
// old report stays as it was.
void RefuseForeignRowFolder(const ResultListExport &source, const QString &reportPath);

// Makes the missing folders above `reportPath` as a report's folders are made
// (platform::makeReportFolders: nothing through a link that another user planted in a
// shared folder, each new one the user's with the umask's bits); where anything stands
// at the folder's name already, nothing is made. A folder that cannot be made is reported
// as a system error of "CreateFolder"; the write that follows then fails.
void CreateReportFolder(const QString &reportPath);

// After a report was written: when the per-row options ask for it, one text-difference
// file per eligible row, written by the viewer in the report's format beside `reportPath`
// (CSV with `separator`).
void RunPerRowOutputs(const ResultListExport &source, ReportKind kind, const QString &reportPath,
                      const QString &separator = QString());

} // namespace foldercompare
