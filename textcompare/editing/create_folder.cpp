#include "textcompare/editing/create_folder.h"

#include "common/common_module.h"
#include "common/saved_error.h"
#include "platform/report_target.h"

#include <QFileInfo>

namespace textcompare {

namespace {

constexpr qint32 FileWriteFailure = 75;

} // namespace

bool CreateFolder(const QString &path, int level)
{
    const QString folder = level >= 1 ? QFileInfo(path).absolutePath() : QFileInfo(path).absoluteFilePath();
    // The folders made are those above a file in it: the report itself at level 1.
    const QString file = level >= 1 ? QFileInfo(path).absoluteFilePath() : folder + u'/';
    QString failed;
    if (QFileInfo(folder).isDir() || platform::makeReportFolders(file, &failed) == 0)
        return true;
    common::SaveErr(FileWriteFailure, QStringLiteral("Linquell"),
                    QStringLiteral("フォルダを作成できません。 ") + failed);
    common::ShowSavedErr(QStringLiteral("CreateFolder"));
    return false;
}

} // namespace textcompare
