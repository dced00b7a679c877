#include "foldercompare/operations/result_list_export.h"

#include "common/common_module.h"
#include "common/export_file.h"
#include "common/saved_error.h"
#include "platform/report_target.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstring>

namespace foldercompare {

std::array<QString, 2> ResultListExport::shownFolderPaths() const
{
    return {common::PasswordHidden(rows.folderPath[0]), common::PasswordHidden(rows.folderPath[1])};
}

bool SkipsExportWithoutDifference(qint32 diffRowCount)
{
    const QVariant &noSame = common::CommandLineOptions[1];
    return common::BatchMode && !noSame.isNull() && noSame.toBool() && diffRowCount < 1;
}

void RefuseForeignRowFolder(const ResultListExport &source, const QString &reportPath)
{
    if (!source.perRow.on())
        return;
    if (const QString problem = platform::existingRowFolderProblem(DiffPageFolder(reportPath)); !problem.isEmpty())
        throw common::Failure(common::FileWriteFailure, QCoreApplication::applicationName(), problem);
}

void CreateReportFolder(const QString &reportPath)
{
    // Something that stands at the folder's name already is left to the write, which
    // says what it is.
    const QString folder = QFileInfo(reportPath).absolutePath();
    if (QFileInfo::exists(folder))
        return;
    QString failed;
    try {
        if (const int error = platform::makeReportFolders(reportPath, &failed))
            throw common::Failure(common::FileWriteFailure, QCoreApplication::applicationName(),
                                  QStringLiteral("フォルダを作成できません。 ") + QString::fromLocal8Bit(std::strerror(error))
                                      + QStringLiteral(" : ") + failed);
    } catch (...) {
        common::SaveErr();
        common::ReportSavedErr(QStringLiteral("CreateFolder"));
    }
}

void RunPerRowOutputs(const ResultListExport &source, ReportKind kind, const QString &reportPath,
                      const QString &separator)
{
    if (!source.perRow.on())
        return;
    RunPerRowDiffs(source.rows, kind, reportPath, source.perRow.differencesOnly, source.perRow.automaticFactor,
                   separator);
}

} // namespace foldercompare
