#include "platform/testing/built_programs.h"

#include "platform/process_starter.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace platform::testing {

namespace {

const QStringList &programNames()
{
    static const QStringList names{QStringLiteral("Dirgleam"), QStringLiteral("Linquell"), QStringLiteral("Zelquin")};
    return names;
}

// Why the programs in `folder` would not start each other, as the programs tell it; empty
// when they would.
QString startRefusal(const QString &folder)
{
    for (const QString &name : programNames())
        if (const QString refusal = siblingStartRefusal(folder + u'/' + name); !refusal.isEmpty())
            return refusal;
    return QString();
}

// Puts the program `built` at `target`: as a second name of the same file where that
// serves (the file is the running user's or root's, and on the same disk), else as a copy
// that the running user owns.
bool place(const QString &built, const QString &target)
{
    if (::link(QFile::encodeName(built).constData(), QFile::encodeName(target).constData()) == 0) {
        if (siblingStartRefusal(target).isEmpty())
            return true;
        QFile::remove(target);
    }
    return QFile::copy(built, target);
}

QString copiesFolder(const QString &built)
{
    static QTemporaryDir copies;
    if (!copies.isValid())
        return QString();
    for (const QString &name : programNames())
        if (!QFile::exists(copies.filePath(name)) && !place(built + u'/' + name, copies.filePath(name)))
            return QString();
    return copies.path();
}

} // namespace

QString builtProgramsFolder()
{
    static const QString folder = [] {
        const QString built = QStringLiteral(SUITE_BIN_DIR);
        if (startRefusal(built).isEmpty())
            return built;
        const QString copies = copiesFolder(built);
        if (copies.isEmpty()) {
            ADD_FAILURE() << "the built programs start nothing from " << built.toStdString()
                          << ", and no copy of them could be made in the temporary folder";
            return built;
        }
        if (const QString refusal = startRefusal(copies); !refusal.isEmpty())
            ADD_FAILURE() << "the built programs start nothing from their copies either: " << refusal.toStdString();
        return copies;
    }();
    return folder;
}

} // namespace platform::testing
