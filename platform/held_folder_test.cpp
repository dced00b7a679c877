#include "platform/held_folder.h"

#include "platform/process_starter.h"
#include "platform/testing/print_to.h"
#include "platform/testing/recording_process_starter.h"
#include "platform/testing/scripted_dialogs.h"
#include "platform/testing/temporary_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {
namespace {

using testing::TemporaryFolder;

Descriptor openFolder(const QString &folder)
{
    return Descriptor(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A folder held at its start is the one written into after it was renamed and another
// was put at its name; the user and the programs started are told its name, never the
// descriptor's; once removed, it is let go.
TEST(HeldFolder, ReachesTheFolderOpenedAndIsNamedByItsName)
{
    const TemporaryFolder folder;
    const QString name = folder.makeFolder("data");
    const QString held = holdFolder(openFolder(name), name);
    ASSERT_TRUE(held.startsWith("/proc/self/fd/")) << held.toStdString();
    ASSERT_TRUE(isHeldFolder(held));
    EXPECT_EQ(holdFolder(openFolder(name), name), held) << "a folder held already keeps its descriptor";

    ASSERT_EQ(::rename(QFile::encodeName(name).constData(), QFile::encodeName(name + ".moved").constData()), 0);
    ASSERT_TRUE(QDir().mkdir(name));
    TemporaryFolder::saveFile(held + "/settings.ini", "[DSP]", true);
    EXPECT_EQ(TemporaryFolder::readFile(name + ".moved/settings.ini"), "[DSP]");
    EXPECT_FALSE(QFileInfo::exists(name + "/settings.ini"));

    const struct
    {
        const char *name;
        QString text;
        QString named;
    } cases[] = {
        {"a message", "書き込めません。 " + held + "/settings.ini (容量不足)",
         "書き込めません。 " + name + "/settings.ini (容量不足)"},
        {"the folder itself", held, name},
        {"a descriptor not held", "/proc/self/fd/999999/x", "/proc/self/fd/999999/x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withHeldFolderNames(c.text), c.named);
    }
    EXPECT_EQ(throughHeldFolder(name + "/settings.ini"), held + "/settings.ini");
    EXPECT_EQ(throughHeldFolder(folder.filePath("other.txt")), folder.filePath("other.txt"));

    // A program started is handed the folder's name, which leads elsewhere now: refused.
    testing::RecordingProcessStarter starts;
    testing::ScriptedDialogs dialogs;
    EXPECT_FALSE(processStarter().startDetached("/usr/bin/editor", {held + "/settings.ini"}));
    EXPECT_TRUE(starts.starts().isEmpty());
    ASSERT_EQ(dialogs.prompts().size(), 1);
    EXPECT_TRUE(dialogs.prompts()[0].startsWith(name + " は開いた後で")) << dialogs.prompts()[0].toStdString();
    ASSERT_TRUE(QDir(name).removeRecursively());
    ASSERT_EQ(::rename(QFile::encodeName(name + ".moved").constData(), QFile::encodeName(name).constData()), 0);
    EXPECT_TRUE(processStarter().startDetached(held + "/Linquell", {held + "/0.ftp/a.txt", "-nd"}));
    ASSERT_EQ(starts.starts().size(), 1);
    EXPECT_EQ(starts.starts()[0].program, name + "/Linquell");
    EXPECT_EQ(starts.starts()[0].arguments, (QStringList{name + "/0.ftp/a.txt", "-nd"}));

    // Removed, it is no held folder for new paths, but its descriptor stays: paths kept
    // through it fail rather than lead to whatever gets its number.
    ASSERT_TRUE(QDir(name).removeRecursively());
    EXPECT_FALSE(isHeldFolder(held)) << "a removed folder is let go";
    const TemporaryFolder other;
    const QString next = holdFolder(openFolder(other.path()), other.path());
    EXPECT_NE(next, held);
    EXPECT_FALSE(QFile(held + "/settings.ini").open(QIODevice::WriteOnly));
    EXPECT_EQ(withHeldFolderNames(held + "/settings.ini"), name + "/settings.ini");
}

} // namespace
} // namespace platform
