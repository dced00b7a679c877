#include "common/export_file.h"

#include "common/saved_error.h"
#include "platform/code_page.h"
#include "platform/own_file.h"
#include "platform/profile.h"
#include "platform/testing/built_programs.h"
#include "platform/testing/planted_entries.h"
#include "platform/testing/print_to.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/write_faults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

namespace common {
namespace {

using platform::testing::FileSizeLimit;
using platform::testing::TemporaryFolder;

QByteArray cp932(const QString &text)
{
    return platform::encodeText(platform::CodePage::Cp932, text).bytes;
}

TEST(ExportFile, ManyLinesInCodePage932)
{
    TemporaryFolder folder;
    const QString path = folder.filePath("many.csv");
    QString expected;
    {
        ExportFile file(path, false);
        // Enough lines to be converted in several blocks.
        for (int i = 0; i < 30000; ++i) {
            const QString line = QString::number(i) + QStringLiteral(",変更,ﾊﾝｶｸ,") + QString(i % 7, u'x');
            file.writeLine(line);
            expected += line + QStringLiteral("\r\n");
        }
        EXPECT_FALSE(QFile::exists(path)) << "nothing is in place before the commit";
        file.commit();
    }
    EXPECT_EQ(TemporaryFolder::readFile(path), cp932(expected));
}

TEST(ExportFile, CharactersWithoutACodePage932Form)
{
    const struct
    {
        ExportFile::Unrepresentable unrepresentable;
        QByteArray written;
    } cases[] = {
        {ExportFile::Unrepresentable::QuestionMark, "???~?" + cp932("日本") + "???????" + cp932("～￢") + "\r\n"},
        {ExportFile::Unrepresentable::CharacterReference,
         "&#xE9;&#x1F600;&#xD55C;~?" + cp932("日本") + "&#xA2;&#xA3;&#xAC;&#x2014;&#x2016;&#x2212;&#x301C;"
             + cp932("～￢") + "\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        TemporaryFolder folder;
        const QString path = folder.filePath("odd.html");
        ExportFile file(path, false, c.unrepresentable);
        // ¢ £ ¬ — ‖ − 〜 have CP932 forms that read back as ￠ ￡ ￢ ― ∥ － ～.
        file.writeLine(QStringLiteral("é😀한~?日本¢£¬—‖−〜～￢"));
        file.commit();
        EXPECT_EQ(TemporaryFolder::readFile(path), c.written);
    }
}

TEST(ExportFile, AFailedOrAbandonedExportLeavesTheOldFileAndNoTemporaryFile)
{
    const struct
    {
        const char *name;
        qint64 sizeLimit; // 0: none
        bool commit;
    } cases[] = {
        {"abandoned", 0, false},
        {"short write at the size limit", 4096, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const QString path = folder.writeFile("keep.csv", "old");
        std::optional<FileSizeLimit> limit;
        if (c.sizeLimit > 0)
            limit.emplace(c.sizeLimit);
        const auto exportLines = [&] {
            ExportFile file(path, false);
            // Less than a write buffer: a writer that buffers sees the failure only when
            // it flushes at the end.
            file.writeLine(QString(10000, u'x'));
            if (c.commit)
                file.commit();
        };
        if (c.commit) {
            try {
                exportLines();
                ADD_FAILURE() << "the export reported success";
            } catch (const Failure &failure) {
                EXPECT_TRUE(failure.record().Description.contains(path));
            }
        } else {
            exportLines();
        }
        limit.reset();
        EXPECT_EQ(TemporaryFolder::readFile(path), "old");
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.csv"});
    }
}

// Unattended runs of both built programs, each in a program folder of its own and without
// a display, writing their exports where a write fails part way or where the target is
// not a regular file.
class UnattendedExportTest : public ::testing::Test
{
protected:
    struct RunResult
    {
        int exitCode = -1;
        QByteArray standardOutput;
        QString standardError;
    };

    void SetUp() override
    {
        const QString stamp = QStringLiteral("%1x%2").arg(QCoreApplication::applicationPid()).arg(
            QDateTime::currentMSecsSinceEpoch());
        for (const char *program : {"Dirgleam", "Linquell"})
            ASSERT_TRUE(platform::writeProfileString("MUTEX", "ExeMutex", program + stamp,
                                                     m_programs.filePath(QString(program) + ".ini")));
        for (int i = 0; i < 20; ++i) {
            m_inputs.writeFile(QStringLiteral("one/file%1.txt").arg(i), "old");
            m_inputs.writeFile(QStringLiteral("two/file%1.txt").arg(i), "newer");
        }
        m_inputs.writeFile("a.txt", "same\r\nold\r\n");
        m_inputs.writeFile("b.txt", "same\r\nnew\r\n");
    }

    // The environment of a run in the test's program folder, without a display.
    QProcessEnvironment unattendedEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DIRGLEAM_SUITE_FOLDER", m_programs.path());
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        return environment;
    }

    // Compares the two folders (Dirgleam) or the two files (Linquell) into `output`.
    RunResult run(const QString &program, const QString &output)
    {
        const bool folders = program == "Dirgleam";
        QProcess process;
        process.setProcessEnvironment(unattendedEnvironment());
        process.start(platform::testing::builtProgramsFolder() + u'/' + program,
                      {m_inputs.filePath(folders ? "one" : "a.txt"), m_inputs.filePath(folders ? "two" : "b.txt"),
                       output});
        EXPECT_TRUE(process.waitForFinished(60000));
        RunResult result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.standardOutput = process.readAllStandardOutput();
        result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    TemporaryFolder m_programs;
    TemporaryFolder m_inputs;
};

TEST_F(UnattendedExportTest, AFullDiskFailsTheRunAndKeepsTheOldFile)
{
    const platform::testing::SmallFileSystem small;
    if (!small.isMounted())
        GTEST_SKIP() << "mounting a small file system needs the superuser";
    const QByteArray old("an earlier export");
    const QStringList programs{"Dirgleam", "Linquell"};
    const QStringList switches{"-C", "-H", "-E"};
    QStringList names{"filler"};
    for (const QString &program : programs)
        for (const QString &outputSwitch : switches) {
            names.append(program + outputSwitch);
            QFile file(small.filePath(names.last()));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
        }
    small.fill();
    for (const QString &program : programs)
        for (const QString &outputSwitch : switches) {
            SCOPED_TRACE((program + outputSwitch).toStdString());
            const QString target = small.filePath(program + outputSwitch);
            const RunResult result = run(program, outputSwitch + target);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_TRUE(result.standardError.contains(outputSwitch == "-E" ? "エクセルの書込みに失敗しました" : target))
                << result.standardError.toStdString();
            EXPECT_EQ(TemporaryFolder::readFile(target), old);
        }
    names.sort(Qt::CaseInsensitive);
    EXPECT_EQ(QDir(small.path()).entryList(QDir::Files | QDir::Hidden), names);
}

// Another user plants a FIFO or a device at a report's name in a shared sticky folder:
// the run is refused at once with a message that names it, and nothing waits. So is the
// process's own standard input named as "/dev/stdin"; its standard output is still
// written into.
TEST_F(UnattendedExportTest, TargetsThatAreNotRegularFilesAreRefusedAtOnceButStandardOutputIsWritten)
{
    TemporaryFolder targets;
    const QString shared = targets.filePath("shared");
    ASSERT_TRUE(platform::testing::makeStickySharedFolder(shared, ::geteuid()));
    const QString fifo = shared + "/fifo.html";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    QString fifoOwner = "ユーザー自身が所有しています";
    if (const std::optional<platform::testing::OtherUser> other = platform::testing::otherUser()) {
        ASSERT_EQ(::chown(QFile::encodeName(fifo).constData(), other->uid, other->gid), 0);
        fifoOwner = "他のユーザー (" + other->name + ") が所有しています";
    }
    const QString device = shared + "/device";
    const bool deviceMade = ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    for (const QString program : {"Dirgleam", "Linquell"}) {
        const QByteArray firstLine = cp932(m_inputs.filePath(program == "Dirgleam" ? "one" : "a.txt") + "\r\n");
        RunResult result = run(program, "-C/dev/stdout");
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_TRUE(result.standardOutput.startsWith(firstLine));

        QStringList refused{"-H" + fifo, "-C" + fifo, "-E" + fifo};
        if (deviceMade)
            refused << "-H" + device << "-E" + device;
        // The program's own standard input, a pipe, through the system's descriptor links.
        refused << "-H/dev/stdin" << "-C/proc/self/fd/0";
        for (const QString &output : refused) {
            SCOPED_TRACE((program + ' ' + output).toStdString());
            platform::testing::FifoWatch watch(fifo);
            result = run(program, output);
            EXPECT_FALSE(watch.heldUp());
            EXPECT_EQ(result.exitCode, 1);
            // What stands there is named with its owner.
            const QString owner = output.endsWith(fifo) ? fifoOwner : QString("ユーザー自身が所有しています");
            EXPECT_TRUE(result.standardError.contains(output.mid(2) + " は通常のファイルではありません")
                        && result.standardError.contains(owner))
                << result.standardError.toStdString();
        }
    }
    struct stat info;
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    const QStringList expected = deviceMade ? QStringList{"device", "fifo.html"} : QStringList{"fifo.html"};
    EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot), expected);
}

// Another user gives a shared folder a default ACL that lets him write to everything made
// in it: a report, its row folder and each row file still get exactly the bits that the
// umask gives and no ACL of their own, and the row folder hands no default ACL on.
TEST_F(UnattendedExportTest, ADefaultAclOfASharedFolderDoesNotWidenAReport)
{
    const std::optional<platform::testing::OtherUser> other = platform::testing::otherUser();
    if (!other)
        GTEST_SKIP() << "a default ACL for another user needs the superuser, who can make one";
    if (QProcess::execute("setfacl", {"--version"}) != 0)
        GTEST_SKIP() << "giving a folder a default ACL needs setfacl (package acl)";
    ASSERT_TRUE(platform::writeProfileString("SAV", "TxtDifAlll", "True", m_programs.filePath("Dirgleam.ini")));
    const auto restoreMask = qScopeGuard([mask = ::umask(022)] { ::umask(mask); });
    for (const QString extension : {"html", "xlsx"}) {
        SCOPED_TRACE(extension.toStdString());
        TemporaryFolder folders;
        const QString shared = folders.filePath("shared");
        ASSERT_TRUE(platform::testing::makeStickySharedFolder(shared, other->uid));
        ASSERT_EQ(QProcess::execute("setfacl", {"-d", "-m", "u:" + other->name + ":rwx,m:rwx", shared}), 0);
        const RunResult result = run("Dirgleam", (extension == "html" ? "-H" : "-E") + shared + "/ra." + extension);
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        const auto modeOf = [](const QString &path) {
            struct stat info = {};
            EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
            return info.st_mode & 07777;
        };
        EXPECT_EQ(modeOf(shared + "/ra." + extension), 0644u);
        EXPECT_EQ(modeOf(shared + "/ra.dir"), 0755u);
        EXPECT_EQ(modeOf(shared + "/ra.dir/00000001." + extension), 0644u);
        char acl[256];
        EXPECT_LT(::getxattr(QFile::encodeName(shared + "/ra.dir").constData(), "system.posix_acl_default", acl,
                             sizeof acl),
                  0);
        // No named entry of the folder's default ACL stays behind the mask either.
        for (const QString &made : {shared + "/ra." + extension, shared + "/ra.dir", shared + "/ra.dir/00000001." + extension})
            EXPECT_LT(::getxattr(QFile::encodeName(made).constData(), "system.posix_acl_access", acl, sizeof acl), 0)
                << made.toStdString();
    }
}

// An argument whose bytes are no text (a name in Latin-1, "\xE9") would be read as another
// name ("\uFFFD" in place of the byte), perhaps one that another user made for it: each
// program refuses it at once, names it with the byte shown, and writes and reads nothing
// under the other name.
TEST_F(UnattendedExportTest, ArgumentsWhoseBytesAreNoTextAreRefused)
{
    TemporaryFolder shared;
    // What the other user prepared under the names that the arguments would turn into.
    ASSERT_TRUE(QDir().mkdir(shared.filePath("\uFFFDpriv")));
    shared.writeFile("\uFFFDin.txt", "same\r\nplanted\r\n");
    ASSERT_EQ(::mkdir((QFile::encodeName(shared.path()) + "/\xE9priv").constData(), 0700), 0);
    const QString bad = shared.path() + "/\\351";
    const struct
    {
        const char *program;
        QStringList arguments; // printf formats: "\351" is the byte 0xE9
    } cases[] = {
        {"Linquell", {m_inputs.filePath("a.txt"), m_inputs.filePath("b.txt"), "-H" + bad + "priv/r.html"}},
        {"Linquell", {bad + "in.txt", m_inputs.filePath("b.txt"), "-H" + shared.filePath("r.html")}},
        {"Dirgleam", {m_inputs.filePath("one"), m_inputs.filePath("two"), "-C" + bad + "priv/r.csv"}},
        {"Zelquin", {bad}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.program + (' ' + c.arguments.join(' '))).toStdString());
        QProcess process;
        process.setProcessEnvironment(unattendedEnvironment());
        QString script = "exec \"$0\"";
        for (qsizetype i = 1; i <= c.arguments.size(); ++i)
            script += QStringLiteral(" \"$(printf -- \"$%1\")\"").arg(i);
        process.start("/bin/sh", QStringList{"-c", script, platform::testing::builtProgramsFolder() + '/' + c.program}
                                     + c.arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString error = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 2) << error.toStdString();
        EXPECT_TRUE(error.contains("\\xE9")) << error.toStdString();
        EXPECT_TRUE(QDir(shared.filePath("\uFFFDpriv")).isEmpty());
        EXPECT_FALSE(QFile::exists(shared.filePath("r.html")));
    }
}

// Another user plants a link at a report's name, or at its row folder, in a shared folder.
// It is followed only where the kernel's rule for shared sticky folders would follow it;
// otherwise the run fails, names the link and its owner, and the file that the link leads
// to stays as it was. A report over another user's prepared file is the user's own. A row
// folder of the user's own made under umask 000 is taken back (nobody else may write to
// it afterwards), and a link that another user put at a row's name while he could is not
// followed.
TEST_F(UnattendedExportTest, ALinkThatAnotherUserPlantedInASharedFolderIsNotFollowed)
{
    const std::optional<platform::testing::OtherUser> other = platform::testing::otherUser();
    if (!other)
        GTEST_SKIP() << "planting another user's link needs the superuser, who can make one";
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const bool aclTool = QProcess::execute("setfacl", {"--version"}) == 0;
    enum class Planted {
        OthersLink,
        OthersLinkWhereAnAclLetsHimWrite,
        OwnLink,
        FolderOwnersLink,
        OthersRowFolderLink,
        OthersRowFolder,
        OthersFile,
        OwnOpenRowFolder,
        OthersLinkInOwnOpenRowFolder,
        OthersRowFolderLinkInTeamFolder,
        OthersLinkAboveMissingFolders,
        OthersLinkAboveMissingRowFolderInTeamFolder,
        NewInSetgidTeamFolder,
        NewRowFolderInSetgidTeamFolder,
    };
    const struct
    {
        const char *name;
        Planted planted;
        bool written; // into the file that a link leads to, or in the name's place
    } cases[] = {
        {"another user's link in a sticky folder", Planted::OthersLink, false},
        {"another user's link in a sticky folder that an ACL lets him write to",
         Planted::OthersLinkWhereAnAclLetsHimWrite, false},
        {"the user's own link there", Planted::OwnLink, true},
        {"a link of the sticky folder's owner", Planted::FolderOwnersLink, true},
        {"another user's link at the row folder", Planted::OthersRowFolderLink, false},
        {"another user's open row folder", Planted::OthersRowFolder, false},
        {"another user's prepared file in a team folder", Planted::OthersFile, true},
        {"the user's own row folder made under umask 000", Planted::OwnOpenRowFolder, true},
        {"another user's link in the user's own open row folder", Planted::OthersLinkInOwnOpenRowFolder, false},
        {"another user's link at the row folder in a team folder", Planted::OthersRowFolderLinkInTeamFolder, false},
        {"another user's link above folders still to be made", Planted::OthersLinkAboveMissingFolders, false},
        {"another user's link above a row folder still to be made in a team folder",
         Planted::OthersLinkAboveMissingRowFolderInTeamFolder, false},
        {"a new report in a setgid team folder", Planted::NewInSetgidTeamFolder, true},
        {"a new row folder in a setgid team folder", Planted::NewRowFolderInSetgidTeamFolder, true},
    };
    for (const auto &c : cases) {
        if (c.planted == Planted::OthersLinkWhereAnAclLetsHimWrite && !aclTool)
            continue;
        for (const QString program : {"Dirgleam", "Linquell"})
            for (const QString kind : {"-H", "-C", "-E"}) {
                SCOPED_TRACE((QString(c.name) + ' ' + program + ' ' + kind).toStdString());
                TemporaryFolder folders;
                const QString victim = folders.writeFile("private/.profile", "the user's own file");
                const QString shared = folders.filePath("shared");
                const bool othersFolder = c.planted == Planted::FolderOwnersLink;
                ASSERT_TRUE(platform::testing::makeStickySharedFolder(shared, othersFolder ? other->uid : 0));
                if (c.planted == Planted::OthersFile || c.planted == Planted::OthersRowFolderLinkInTeamFolder
                    || c.planted == Planted::OthersLinkAboveMissingRowFolderInTeamFolder) {
                    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
                }
                // A team share: the team's group, which each new entry takes, and the team may write.
                if (c.planted == Planted::NewInSetgidTeamFolder || c.planted == Planted::NewRowFolderInSetgidTeamFolder) {
                    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 0, other->gid), 0);
                    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02775), 0);
                }
                const QString privateFolder = folders.filePath("private");
                ASSERT_EQ(::chmod(QFile::encodeName(privateFolder).constData(), 0777), 0);
                if (c.planted == Planted::OthersLinkWhereAnAclLetsHimWrite) {
                    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01700), 0);
                    ASSERT_EQ(QProcess::execute("setfacl", {"-m", "u:" + other->name + ":rwx", shared}), 0);
                }
                QString report = shared + "/report" + (kind == "-H" ? ".html" : kind == "-C" ? ".csv" : ".xlsx");
                QString watched = victim;
                switch (c.planted) {
                case Planted::OthersLink:
                case Planted::OthersLinkWhereAnAclLetsHimWrite:
                case Planted::FolderOwnersLink:
                    ASSERT_TRUE(platform::testing::plantOthersLink(report, victim));
                    break;
                case Planted::OwnLink:
                    ASSERT_TRUE(QFile::link(victim, report));
                    break;
                case Planted::OthersRowFolderLink:
                    ASSERT_TRUE(
                        platform::testing::plantOthersLink(shared + "/report.dir", folders.filePath("private")));
                    report = shared + "/report.dir/.profile";
                    break;
                case Planted::OthersRowFolderLinkInTeamFolder:
                    ASSERT_TRUE(platform::testing::plantOthersLink(shared + "/report.dir", privateFolder));
                    report = shared + "/report.dir/00000001" + report.mid(report.lastIndexOf('.'));
                    break;
                case Planted::OthersLinkAboveMissingFolders:
                    ASSERT_TRUE(platform::testing::plantOthersLink(shared + "/made", privateFolder));
                    report = shared + "/made/sub/report" + report.mid(report.lastIndexOf('.'));
                    break;
                case Planted::OthersLinkAboveMissingRowFolderInTeamFolder:
                    ASSERT_TRUE(platform::testing::plantOthersLink(shared + "/made", privateFolder));
                    report = shared + "/made/report.dir/00000001" + report.mid(report.lastIndexOf('.'));
                    break;
                case Planted::NewInSetgidTeamFolder:
                    watched = report;
                    break;
                case Planted::NewRowFolderInSetgidTeamFolder:
                    report = shared + "/report.dir/00000001" + report.mid(report.lastIndexOf('.'));
                    watched = report;
                    break;
                case Planted::OthersRowFolder:
                    ASSERT_TRUE(platform::testing::makeStickySharedFolder(shared + "/report.dir", other->uid));
                    ASSERT_EQ(::chmod(QFile::encodeName(shared + "/report.dir").constData(), 0777), 0);
                    report = shared + "/report.dir/00000001" + report.mid(report.lastIndexOf('.'));
                    break;
                case Planted::OthersFile:
                    ASSERT_TRUE(platform::testing::plant(platform::testing::Planted::OthersFile, report, "prepared"));
                    ASSERT_EQ(::chmod(QFile::encodeName(report).constData(), 0664), 0);
                    watched = report;
                    break;
                case Planted::OwnOpenRowFolder:
                case Planted::OthersLinkInOwnOpenRowFolder: {
                    const mode_t userMask = ::umask(0);
                    const bool made = QDir().mkdir(shared + "/report.dir");
                    ::umask(userMask);
                    ASSERT_TRUE(made);
                    report = shared + "/report.dir/00000001" + report.mid(report.lastIndexOf('.'));
                    if (c.planted == Planted::OwnOpenRowFolder)
                        watched = report;
                    else
                        ASSERT_TRUE(platform::testing::plantOthersLink(report, victim));
                    break;
                }
                }
                const RunResult result = run(program, kind + report);
                if (!c.written) {
                    EXPECT_EQ(result.exitCode, 1);
                    const bool rowFolder = c.planted == Planted::OthersRowFolderLink
                                           || c.planted == Planted::OthersRowFolder
                                           || c.planted == Planted::OthersRowFolderLinkInTeamFolder;
                    const bool linkAbove = c.planted == Planted::OthersLinkAboveMissingFolders
                                           || c.planted == Planted::OthersLinkAboveMissingRowFolderInTeamFolder;
                    const QString link = linkAbove ? shared + "/made" : rowFolder ? shared + "/report.dir" : report;
                    EXPECT_TRUE(result.standardError.contains(link) && result.standardError.contains(other->name))
                        << result.standardError.toStdString();
                    EXPECT_EQ(TemporaryFolder::readFile(victim), "the user's own file");
                    if (c.planted == Planted::OthersRowFolder) {
                        EXPECT_TRUE(QDir(shared + "/report.dir").isEmpty());
                    }
                    // Nothing was made, written or changed in the folder that a link leads to.
                    EXPECT_EQ(QDir(privateFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                              QStringList{".profile"});
                    struct stat privateInfo;
                    ASSERT_EQ(::stat(QFile::encodeName(privateFolder).constData(), &privateInfo), 0);
                    EXPECT_EQ(privateInfo.st_mode & 07777, 0777u);
                    continue;
                }
                EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
                EXPECT_NE(TemporaryFolder::readFile(watched), c.planted == Planted::OthersFile ? "prepared"
                                                                                              : "the user's own file");
                if (c.planted == Planted::OwnOpenRowFolder) {
                    const std::optional<platform::EntryLook> folder
                        = platform::lookAtPath(QFile::encodeName(shared + "/report.dir"), true);
                    ASSERT_TRUE(folder);
                    EXPECT_FALSE(platform::othersMayWrite(*folder)) << (folder->info.st_mode & 07777);
                    EXPECT_EQ(folder->info.st_mode & 0755, 0755);
                }
                struct stat info;
                ASSERT_EQ(::lstat(QFile::encodeName(watched).constData(), &info), 0);
                EXPECT_EQ(info.st_uid, ::geteuid());
                EXPECT_EQ(info.st_gid, ::getegid());
                if (c.planted == Planted::OthersFile) {
                    EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
                }
                if (c.planted == Planted::NewRowFolderInSetgidTeamFolder) {
                    ASSERT_EQ(::lstat(QFile::encodeName(shared + "/report.dir").constData(), &info), 0);
                    EXPECT_EQ(info.st_gid, ::getegid());
                    EXPECT_EQ(info.st_mode & 07777, 0777 & ~mask);
                }
            }
    }
    if (!aclTool)
        GTEST_SKIP() << "the case of a folder with an ACL needs setfacl (package acl)";
}

} // namespace
} // namespace common
