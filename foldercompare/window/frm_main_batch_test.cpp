#include "common/ftp_password_handover.h"
#include "foldercompare/listing/testing_host.h"
#include "platform/code_page.h"
#include "platform/profile.h"
#include "platform/testing/built_programs.h"
#include "platform/testing/ftp_test_server.h"
#include "platform/testing/planted_entries.h"
#include "platform/testing/print_to.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/workbook_read_back.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>

#include <functional>
#include <optional>
#include <unistd.h>

#include <gtest/gtest.h>

namespace foldercompare {
namespace {

using listing::testing::setModified;
using platform::testing::TemporaryFolder;

constexpr qint64 T1 = 1577934245; // 2020/01/02 03:04:05 UTC
constexpr qint64 T2 = 1609556645; // 2021/01/02 03:04:05 UTC
const QString D1 = QStringLiteral("2020/01/02 03:04:05");
const QString D2 = QStringLiteral("2021/01/02 03:04:05");

QByteArray cp932(const QString &text)
{
    return platform::encodeText(platform::CodePage::Cp932, text).bytes;
}

// The bytes of an export in code page 932: compared as text first, so that a mismatch
// reads as text, then byte for byte.
void expectCp932(const QByteArray &bytes, const QString &expected)
{
    EXPECT_EQ(platform::decodeBytes(platform::CodePage::Cp932, bytes).text, expected);
    EXPECT_EQ(bytes, cp932(expected));
}

struct RunResult
{
    int exitCode = -1;
    QString standardError;
};

// Unattended runs of the built program on two small trees, each test in a program
// folder of its own, in UTC and with no display at all. The trees lie under a folder
// whose name holds "&", "<" and blanks:
//   a&b <c>.txt   only in folder 2                       追加
//   changed.txt   same date, other size                  変更
//   dated.txt     same size, folder 2 a year newer       日時
//   deleted.txt   only in folder 1                       削除
//   same.txt      equal                                  (none)
//   say "hi".txt  same date, other size                  変更
//   日本語/ and 日本語/x.txt   equal                       (none)
class BatchRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString stamp = QStringLiteral("%1x%2").arg(QCoreApplication::applicationPid()).arg(
            QDateTime::currentMSecsSinceEpoch());
        store("MUTEX", "ExeMutex", "d" + stamp);
        ASSERT_TRUE(platform::writeProfileString("MUTEX", "ExeMutex", "l" + stamp,
                                                 m_programs.filePath("Linquell.ini")));
        store("DSP", "NewDtAst", "False");
        store("DSP", "UpDtNone", "False");

        const QList<std::tuple<QString, QByteArray, qint64>> files{
            {"one/changed.txt", "old", T1},  {"two/changed.txt", "newer", T1},
            {"one/dated.txt", "aaa", T1},    {"two/dated.txt", "aaa", T2},
            {"two/a&b <c>.txt", "add", T1},  {"one/deleted.txt", "del", T1},
            {"one/same.txt", "same", T1},    {"two/same.txt", "same", T1},
            {"one/say \"hi\".txt", "q1\r\n", T1}, {"two/say \"hi\".txt", "q22\r\n", T1},
            {"one/日本語/x.txt", "x", T1},   {"two/日本語/x.txt", "x", T1},
        };
        for (const auto &[name, content, time] : files)
            setModified(m_trees.writeFile(Base + name, content), time);
        setModified(m_trees.filePath(Base + "one/日本語"), T1);
        setModified(m_trees.filePath(Base + "two/日本語"), T1);
    }

    RunResult run(const QStringList &switches, const QString &one = "one", const QString &two = "two")
    {
        return runArguments(QStringList{tree(one), tree(two)} + switches);
    }

    RunResult runArguments(const QStringList &arguments, const QString &program = "Dirgleam", bool display = false)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DIRGLEAM_SUITE_FOLDER", m_programs.path());
        environment.insert("TZ", "UTC");
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        if (display)
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_output.path());
        process.start(platform::testing::builtProgramsFolder() + "/" + program, arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        RunResult result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    void store(const char *section, const char *key, const QString &value)
    {
        ASSERT_TRUE(platform::writeProfileString(section, key, value, m_ini));
    }
    QString stored(const char *section, const char *key) const
    {
        return platform::readProfileString(section, key, "<none>", m_ini);
    }
    QString tree(const QString &name) const
    {
        return name.isEmpty() || name.contains(u'/') ? name : m_trees.filePath(Base + name);
    }
    QString output(const QString &name) const { return m_output.filePath(name); }
    QByteArray read(const QString &name) const { return TemporaryFolder::readFile(output(name)); }

    static inline const QString Base = QStringLiteral("A&B <1>/");
    TemporaryFolder m_programs;
    TemporaryFolder m_trees;
    TemporaryFolder m_output;
    QString m_ini = m_programs.filePath("Dirgleam.ini");
};

// One row of the HTML page: its colour and its five cells as they stand in the page.
struct PageRow
{
    QString color;
    QStringList cells;
};

QString pageOf(const QString &one, const QString &two, const QList<PageRow> &rows)
{
    QString page = "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Language\" content=\"ja\">\r\n"
                   "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">\r\n"
                   "<title>Dirgleam</title>\r\n</head>\r\n<body>\r\n<basefont size=\"2\">\r\n"
                   + one + "<br>\r\n" + two + "<br>\r\n"
                   + "<table border=\"1\" cellspacing=\"0\" style=\"table-layout:fixed;font-size:13px;\">\r\n"
                     "<tr bgcolor=\"#FFFFFF\"><td align=\"center\" width=\"50\">No.</td>"
                     "<td align=\"center\" width=\"50\">状態</td><td align=\"center\" width=\"150\">フォルダ１</td>"
                     "<td align=\"center\" width=\"150\">フォルダ２</td>"
                     "<td align=\"center\" width=\"570\">ファイル/フォルダの相対パス</td></tr>\r\n";
    const char *alignments[] = {"right", "center", "center", "center", "left"};
    for (const PageRow &row : rows) {
        page += "<tr bgcolor=\"" + row.color + "\">";
        for (int col = 0; col < 5; ++col)
            page += QStringLiteral("<td align=\"%1\">").arg(alignments[col]) + row.cells[col] + "</td>";
        page += "</tr>\r\n";
    }
    return page + "</table>\r\n</body>\r\n</html>\r\n";
}

const QString Nbsp = QStringLiteral("&nbsp;");
const QString H1 = QStringLiteral("2020/01/02&nbsp;03:04:05");
const QString H2 = QStringLiteral("2021/01/02&nbsp;03:04:05");
const QString Added = QStringLiteral("a&amp;b&nbsp;&lt;c&gt;.txt");
const QString Quoted = QStringLiteral("say&nbsp;\"hi\".txt");

TEST_F(BatchRunTest, HtmlPageForEachOptionThatChangesIt)
{
    const QString one = tree("one").replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
    const QString two = tree("two").replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
    const QString marked1 = Nbsp + H1 + Nbsp;
    const QString newer2 = Nbsp + H2 + "*";
    const QString link = "<a href=\"page.dir/%1.html\">%2</a>";
    const struct
    {
        const char *name;
        QList<std::pair<const char *, QString>> settings;
        QStringList switches;
        QList<PageRow> rows;
        QStringList perRowFiles;
    } cases[] = {
        {"the stored settings",
         {},
         {},
         {{"#FFBBBB", {"1", "追加", Nbsp, H1, Added}},
          {"#BBFFFF", {"2", "変更", H1, H1, "changed.txt"}},
          {"#FFFF88", {"3", "日時", H1, H2, "dated.txt"}},
          {"#DDDDDD", {"4", "削除", H1, Nbsp, "deleted.txt"}},
          {"#FFFFFF", {"5", Nbsp, H1, H1, "same.txt"}},
          {"#BBFFFF", {"6", "変更", H1, H1, Quoted}},
          {"#FFFFFF", {"7", Nbsp, H1, H1, "日本語/"}},
          {"#FFFFFF", {"8", Nbsp, H1, H1, "日本語/x.txt"}}},
         {}},
        {"differences only, newer dates marked, own colours",
         {{"NewDtAst", "True"}, {"DIFFCUPD", "80FF"}, {"DIFFCDTM", "0"}},
         {"-nt"},
         {{"#FFBBBB", {"1", "追加", Nbsp, Nbsp + H1 + Nbsp, Added}},
          {"#FF8000", {"2", "変更", marked1, marked1, "changed.txt"}},
          {"#FFFFFF", {"3", "日時", marked1, newer2, "dated.txt"}},
          {"#DDDDDD", {"4", "削除", marked1, Nbsp, "deleted.txt"}},
          {"#FF8000", {"5", "変更", marked1, marked1, Quoted}}},
         {}},
        {"per-row files of all lines",
         {{"TxtDifAlll", "True"}},
         {},
         {{"#FFBBBB", {"1", "追加", Nbsp, H1, link.arg("00000001", Added)}},
          {"#BBFFFF", {"2", "変更", H1, H1, link.arg("00000002", "changed.txt")}},
          {"#FFFF88", {"3", "日時", H1, H2, "dated.txt"}},
          {"#DDDDDD", {"4", "削除", H1, Nbsp, link.arg("00000004", "deleted.txt")}},
          {"#FFFFFF", {"5", Nbsp, H1, H1, "same.txt"}},
          {"#BBFFFF", {"6", "変更", H1, H1, link.arg("00000006", Quoted)}},
          {"#FFFFFF", {"7", Nbsp, H1, H1, "日本語/"}},
          {"#FFFFFF", {"8", Nbsp, H1, H1, "日本語/x.txt"}}},
         {"00000001.html", "00000002.html", "00000004.html", "00000006.html"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store("DSP", "NewDtAst", "False");
        store("DSP", "DIFFCUPD", "FFFFBB");
        store("DSP", "DIFFCDTM", "88FFFF");
        store("SAV", "TxtDifAlll", "False");
        for (const auto &[key, value] : c.settings)
            store(QByteArray(key) == "TxtDifAlll" ? "SAV" : "DSP", key, value);
        QDir(output("out")).removeRecursively();
        const RunResult result = run(c.switches + QStringList{"-Hout/page.html"});
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        expectCp932(read("out/page.html"), pageOf(one, two, c.rows));
        EXPECT_EQ(QDir(output("out/page.dir")).entryList(QDir::Files), c.perRowFiles);
    }
    const QByteArray perRow = read("out/page.dir/00000006.html");
    EXPECT_TRUE(perRow.contains("<td align=\"left\">q1</td><td align=\"left\">q22</td>")) << "the viewer's own page";
}

// The CSV lines of the trees for the date width 19, each field plain and padded.
struct CsvLine
{
    QStringList plain;
    QStringList padded;
};

QList<CsvLine> csvLines()
{
    const QString none19(19, u' ');
    return {
        {{"No.", "状態", "フォルダ１", "フォルダ２", "ファイル/フォルダの相対パス"},
         {"  No.", "状態", "    フォルダ１     ", "    フォルダ２     ", "ファイル/フォルダの相対パス"}},
        {{"1", "追加", "", D1, "a&b <c>.txt"}, {"    1", "追加", none19, D1, "a&b <c>.txt"}},
        {{"2", "変更", D1, D1, "changed.txt"}, {"    2", "変更", D1, D1, "changed.txt"}},
        {{"3", "日時", D1, D2, "dated.txt"}, {"    3", "日時", D1, D2, "dated.txt"}},
        {{"4", "削除", D1, "", "deleted.txt"}, {"    4", "削除", D1, none19, "deleted.txt"}},
        {{"5", "", D1, D1, "same.txt"}, {"    5", "    ", D1, D1, "same.txt"}},
        {{"6", "変更", D1, D1, "say \"hi\".txt"}, {"    6", "変更", D1, D1, "say \"hi\".txt"}},
        {{"7", "", D1, D1, "日本語/"}, {"    7", "    ", D1, D1, "日本語/"}},
        {{"8", "", D1, D1, "日本語/x.txt"}, {"    8", "    ", D1, D1, "日本語/x.txt"}},
    };
}

TEST_F(BatchRunTest, CsvForEachSeparatorQuotingAndPadding)
{
    const struct
    {
        QStringList switches;
        QString separator;
    } separators[] = {
        {{}, ","}, {{"-STAB"}, "\t"}, {{"-s;"}, ";"}, {{"-S::"}, "::"}, {{"-S"}, ""}, {{"-stabs", "-S;"}, ";"},
    };
    for (const bool quoted : {false, true}) {
        for (const bool fitted : {false, true}) {
            store("CSV", "CsvDblQuot", quoted ? "True" : "False");
            store("CSV", "CsvSizeFit", fitted ? "True" : "False");
            for (const auto &s : separators) {
                SCOPED_TRACE(QStringLiteral("quoted %1, fitted %2, switches %3")
                                 .arg(quoted)
                                 .arg(fitted)
                                 .arg(s.switches.join(u' '))
                                 .toStdString());
                QString expected = tree("one") + "\r\n" + tree("two") + "\r\n";
                for (const CsvLine &line : csvLines()) {
                    QStringList fields;
                    for (QString field : fitted ? line.padded : line.plain)
                        fields.append(quoted ? '"' + field.replace("\"", "\"\"") + '"' : field);
                    expected += fields.join(s.separator) + "\r\n";
                }
                const RunResult result = run(s.switches + QStringList{"-Clist.csv"});
                EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
                expectCp932(read("list.csv"), expected);
            }
        }
    }
}

TEST_F(BatchRunTest, CsvDateColumnsWidenWithMarksAndNarrowWithCodes)
{
    store("CSV", "CsvDblQuot", "False");
    store("CSV", "CsvSizeFit", "True");
    store("DSP", "NewDtAst", "True");
    RunResult result = run({"-NT", "-Cmarked.csv"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const QString none21(21, u' ');
    expectCp932(read("marked.csv"),
                tree("one") + "\r\n" + tree("two") + "\r\n"
                    + "  No.,状態,     フォルダ１      ,     フォルダ２      ,ファイル/フォルダの相対パス\r\n"
                      "    1,追加," + none21 + ", " + D1 + " ,a&b <c>.txt\r\n"
                    + "    2,変更, " + D1 + " , " + D1 + " ,changed.txt\r\n"
                    + "    3,日時, " + D1 + " , " + D2 + "*,dated.txt\r\n"
                    + "    4,削除, " + D1 + " ," + none21 + ",deleted.txt\r\n"
                    + "    5,変更, " + D1 + " , " + D1 + " ,say \"hi\".txt\r\n");

    store("DSP", "CodeDisp", "True");
    result = run({"-DT", "-AF", "-Ccodes.csv"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    expectCp932(read("codes.csv"),
                tree("one") + "\r\n" + tree("two") + "\r\n"
                    + "  No.,状態,フォルダ１,フォルダ２,ファイル/フォルダの相対パス\r\n"
                      "    1,追加,       , SJIS  ,a&b <c>.txt\r\n"
                      "    2,変更, SJIS  , SJIS  ,changed.txt\r\n"
                      "    3,日時, SJIS  , SJIS  ,dated.txt\r\n"
                      "    4,削除, SJIS  ,       ,deleted.txt\r\n"
                      "    5,    , SJIS  , SJIS  ,same.txt\r\n"
                      "    6,変更, SJIS  , SJIS  ,say \"hi\".txt\r\n"
                      "    7,    , ----  , ----  ,日本語/\r\n");
}

TEST_F(BatchRunTest, WorkbookReadBack)
{
    store("SAV", "TxtDifNomi", "True");
    const RunResult result = run({"-Eout/book.xls"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const QJsonObject facts = platform::testing::readWorkbookBack(output("out/book.xls"), {"A1:F12"});
    EXPECT_EQ(facts["maxRow"].toInt(), 11);
    EXPECT_EQ(facts["maxColumn"].toInt(), 5);

    const QJsonObject columns = facts["columns"].toObject();
    const struct
    {
        const char *column;
        double width;
        const char *format;
    } layout[] = {{"A", 7.7109375, "General"}, {"B", 7.7109375, "General"}, {"C", 16.7109375, "@"},
                  {"D", 16.7109375, "@"}, {"E", 70.7109375, "@"}};
    for (const auto &column : layout) {
        SCOPED_TRACE(column.column);
        EXPECT_DOUBLE_EQ(columns[QLatin1String(column.column)].toObject()["width"].toDouble(), column.width);
        EXPECT_EQ(columns[QLatin1String(column.column)].toObject()["format"].toString(), column.format);
    }

    const QJsonObject cells = facts["cells"].toObject();
    const struct
    {
        const char *cell;
        const char *type;
        QJsonValue value;
    } values[] = {
        {"A1", "s", tree("one")}, {"A2", "s", tree("two")}, {"B1", "n", QJsonValue()},
        {"A3", "s", "No."},       {"E3", "s", "ファイル/フォルダの相対パス"},
        {"A4", "n", 1},           {"B4", "s", "追加"},  {"C4", "n", QJsonValue()}, {"D4", "s", D1},
        {"E4", "s", "a&b <c>.txt"}, {"A9", "n", 6},     {"E9", "s", "say \"hi\".txt"},
        {"B8", "n", QJsonValue()},  {"E10", "s", "日本語/"},
    };
    for (const auto &v : values) {
        SCOPED_TRACE(v.cell);
        EXPECT_EQ(cells[QLatin1String(v.cell)].toObject()["type"].toString(), v.type);
        EXPECT_EQ(cells[QLatin1String(v.cell)].toObject()["value"], v.value);
    }

    // Fills by row: none in column A, the status colour as RGB on B to E, white without one.
    const QString fills[] = {"FFFFFFFF", "FFFFFFFF", "FFFFFFFF", "FFFFBBBB", "FFBBFFFF", "FFFFFF88",
                             "FFDDDDDD", "FFFFFFFF", "FFBBFFFF", "FFFFFFFF", "FFFFFFFF"};
    for (int row = 1; row <= 12; ++row) {
        for (const char column : QByteArray("ABCDEF")) {
            const QString name = QChar(column) + QString::number(row);
            SCOPED_TRACE(name.toStdString());
            const QJsonObject cell = cells[name].toObject();
            const bool inBlock = row <= 11 && column != 'F';
            EXPECT_EQ(cell["borders"].toString(), inBlock ? "thin,thin,thin,thin" : "None,None,None,None");
            EXPECT_EQ(cell["font"].toObject()["name"].toString() == "ＭＳ ゴシック", inBlock);
            EXPECT_EQ(cell["font"].toObject()["size"].toDouble() == 9, inBlock);
            if (!inBlock || column == 'A')
                EXPECT_TRUE(cell["fill"].isNull());
            else
                EXPECT_EQ(cell["fill"].toString(), fills[row - 1]);
            const bool linked = column == 'E' && (row == 4 || row == 5 || row == 7 || row == 9);
            EXPECT_EQ(cell["link"].isNull(), !linked);
        }
    }
    const QJsonObject link = cells["E5"].toObject()["link"].toObject();
    EXPECT_EQ(link["target"].toString(), "book.dir/00000002.xls");
    EXPECT_EQ(link["location"].toString(), "Sheet1!A1");
    EXPECT_EQ(link["tooltip"].toString(), "book.dir/00000002.xls");

    EXPECT_EQ(QDir(output("out/book.dir")).entryList(QDir::Files),
              (QStringList{"00000001.xls", "00000002.xls", "00000004.xls", "00000006.xls"}));
    const QJsonObject perRow = platform::testing::readWorkbookBack(output("out/book.dir/00000006.xls"), {"D4:E4"});
    EXPECT_EQ(perRow["cells"].toObject()["D4"].toObject()["value"], "q1") << "the differing lines only";
    EXPECT_EQ(perRow["cells"].toObject()["E4"].toObject()["value"], "q22");
}

TEST_F(BatchRunTest, PerRowCsvFilesUseTheReportsSeparator)
{
    store("SAV", "TxtDifAlll", "True");
    store("SAV", "TxtDifNomi", "True");
    const RunResult result = run({"-S;", "-Cout/list.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(QDir(output("out/list.dir")).entryList(QDir::Files),
              (QStringList{"00000001.txt", "00000002.txt", "00000004.txt", "00000006.txt"}));
    expectCp932(read("out/list.dir/00000006.txt"),
                tree("one") + "/say \"hi\".txt\r\n" + tree("two") + "/say \"hi\".txt\r\n"
                    + ";状態;行No.;ファイル１;ファイル２;行No.\r\n1;変更;1;\"q1\";\"q22\";1\r\n");

    // A row folder of the user's own that others may write to (as one made under umask
    // 000 is) is the report's: it is taken back, nobody else may write to it afterwards,
    // and the rows are written.
    ASSERT_TRUE(QFile::remove(output("out/list.txt")));
    ASSERT_TRUE(QFile::setPermissions(output("out/list.dir"), QFileDevice::Permissions(0x7777)));
    const RunResult takenBack = run({"-S;", "-Cout/list.txt"});
    EXPECT_EQ(takenBack.exitCode, 0) << takenBack.standardError.toStdString();
    EXPECT_FALSE(QFileInfo(output("out/list.dir")).permissions() & QFileDevice::WriteOther);
    EXPECT_TRUE(QFile::exists(output("out/list.txt")));

    // One that another user holds takes no row file (the refusal says where to put the
    // report instead), and the run then leaves no report whose rows were never written.
    const std::optional<platform::testing::OtherUser> other = platform::testing::otherUser();
    if (!other)
        return platform::testing::skipWithoutOtherUser();
    ASSERT_TRUE(QFile::remove(output("out/list.txt")));
    ASSERT_EQ(::chown(QFile::encodeName(output("out/list.dir")).constData(), other->uid, other->gid), 0);
    const RunResult refused = run({"-S;", "-Cout/list.txt"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.standardError.contains(u"out/list.dir は行ごとの差分のフォルダー")
                && refused.standardError.contains(other->name)
                && refused.standardError.contains(u"別の名前か別のフォルダーに出力してください"))
        << refused.standardError.toStdString();
    EXPECT_FALSE(QFile::exists(output("out/list.txt")));
}

// Another user plants a link at the row folder's name: in a shared sticky folder, leading
// to a folder of his own, or in a team folder that is not sticky, leading to the user's
// own drop folder that everyone may write to. The run is refused before the report is
// written, so that an old report stays as it was (and no link in it leads to his pages),
// for each kind, and the folder that the link leads to is left as it was.
TEST_F(BatchRunTest, ALinkAnotherUserPlantedAtTheRowFolderLeavesTheOldReport)
{
    const std::optional<platform::testing::OtherUser> other = platform::testing::otherUser();
    if (!other)
        GTEST_SKIP() << "planting another user's link needs the superuser, who can make one";
    store("SAV", "TxtDifAlll", "True");
    for (const bool sticky : {true, false}) {
        SCOPED_TRACE(sticky ? "a sticky shared folder" : "a team folder");
        const QString shared = output(sticky ? "shared" : "team");
        ASSERT_TRUE(platform::testing::makeStickySharedFolder(shared, 0));
        const QString pages = shared + "/pages";
        ASSERT_TRUE(QDir().mkdir(pages));
        if (sticky) {
            ASSERT_EQ(::chown(QFile::encodeName(pages).constData(), other->uid, other->gid), 0);
        } else {
            ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(pages).constData(), 01777), 0);
        }
        ASSERT_TRUE(platform::testing::plantOthersLink(shared + "/report.dir", pages));
        const QByteArray pagesState = platform::testing::entryState(pages);
        for (const QString extension : {"html", "csv", "xlsx"}) {
            const QString kind = extension == "html" ? "-H" : extension == "csv" ? "-C" : "-E";
            SCOPED_TRACE(kind.toStdString());
            const QString report = shared + "/report." + extension;
            m_output.writeFile(QFileInfo(shared).fileName() + "/report." + extension, "OLD");
            const RunResult result = run({kind + report});
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_TRUE(result.standardError.contains(shared + "/report.dir")
                        && result.standardError.contains(other->name))
                << result.standardError.toStdString();
            EXPECT_EQ(TemporaryFolder::readFile(report), "OLD");
            EXPECT_TRUE(QDir(pages).isEmpty());
            EXPECT_EQ(platform::testing::entryState(pages), pagesState);
        }
    }

    // Another user's link above the report in a team folder leads to a folder of his that
    // anyone may write to, where no row folder stands yet: the row folder would be made
    // in the place he chose, so neither it nor the list is written.
    SCOPED_TRACE("a link above a row folder not made yet");
    const QString team = output("team-above");
    ASSERT_TRUE(QDir().mkdir(team));
    ASSERT_EQ(::chmod(QFile::encodeName(team).constData(), 02777), 0);
    for (const QString extension : {"html", "csv", "xlsx"}) {
        const QString kind = extension == "html" ? "-H" : extension == "csv" ? "-C" : "-E";
        SCOPED_TRACE(kind.toStdString());
        const QString area = output("others-" + extension);
        ASSERT_TRUE(QDir().mkdir(area));
        ASSERT_EQ(::chown(QFile::encodeName(area).constData(), other->uid, other->gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(area).constData(), 0777), 0);
        const QString link = team + "/" + extension;
        ASSERT_TRUE(platform::testing::plantOthersLink(link, area));
        m_output.writeFile("others-" + extension + "/report." + extension, "OLD");
        const RunResult result = run({kind + link + "/report." + extension});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.standardError.contains(link) && result.standardError.contains(other->name))
            << result.standardError.toStdString();
        EXPECT_EQ(TemporaryFolder::readFile(area + "/report." + extension), "OLD");
        EXPECT_FALSE(QFileInfo::exists(area + "/report.dir"));
    }
}

// The per-row text differences of a comparison with an FTP side: each viewer run reads
// its row's file from the server through the ftp:// address that the row hands over.
// Names with a control byte, which no transfer can name, are left out and named.
TEST_F(BatchRunTest, PerRowFilesOfAnFtpSide)
{
    TemporaryFolder ftpRoot;
    platform::testing::writeRawFile(ftpRoot.path(), "pub/changed.txt", "newer");
    platform::testing::writeRawFile(ftpRoot.path(), "pub/sub dir/say \"hi\".txt", "q22\r\n");
    platform::testing::writeRawFile(ftpRoot.path(), "pub/ctl\x01.txt", "c");
    platform::testing::writeRawFile(ftpRoot.path(), "pub/sub dir/esc\x1b.txt", "e");
    platform::testing::FtpTestServer server(ftpRoot.path());
    ASSERT_TRUE(server.start());
    m_trees.writeFile(Base + "ftp/changed.txt", "old");
    m_trees.writeFile(Base + "ftp/sub dir/say \"hi\".txt", "q1\r\n");
    store("SAV", "TxtDifAlll", "True");
    const RunResult result = run({"-Cout/list.csv"}, "ftp", server.url("/pub/"));
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_TRUE(result.standardError.contains("ごめんなさい。　　\n\nctl\\x01.txt\nsub dir/esc\\x1b.txt\n"))
        << result.standardError.toStdString();
    QStringList rows;
    for (const QString &name : QDir(output("out/list.dir")).entryList(QDir::Files)) {
        const QByteArray page = read("out/list.dir/" + name);
        rows.append(platform::decodeBytes(platform::CodePage::Cp932, page.mid(page.indexOf("\r\n1,"))).text.trimmed());
    }
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"1,変更,1,\"old\",\"newer\",1", "1,変更,1,\"q1\",\"q22\",1"}));

    // A window that Dirgleam opens on a folder row logs in with the password that it takes
    // from the hand-over file, not from its arguments.
    QString handOver;
    const QStringList handed
        = common::ArgumentsWithoutFtpPasswords({tree("ftp"), server.url("/pub/")}, {"-Cout/handed.csv"}, handOver);
    ASSERT_FALSE(handed.join(u' ').contains(server.password()));
    const RunResult handedRun = runArguments(handed);
    EXPECT_EQ(handedRun.exitCode, 0) << handedRun.standardError.toStdString();
    EXPECT_EQ(read("out/handed.csv"), read("out/list.csv"));
    EXPECT_FALSE(QFileInfo::exists(handOver)) << "the window removes the file it read";
    platform::testing::removeRawContents(ftpRoot.path());
}

// Every report names an FTP side by its address with the password shown as "****".
TEST_F(BatchRunTest, ReportsNameAnFtpSideWithoutItsPassword)
{
    TemporaryFolder ftpRoot;
    platform::testing::writeRawFile(ftpRoot.path(), "pub/changed.txt", "newer");
    platform::testing::FtpTestServer server(ftpRoot.path());
    ASSERT_TRUE(server.start());
    const QString hidden = server.url("/pub/").replace(':' + server.password() + '@', ":****@");
    const auto exportText = [this](const QString &name) {
        return platform::decodeBytes(platform::CodePage::Cp932, read(name)).text;
    };
    const struct
    {
        const char *switchText;
        std::function<QString()> named; // the text of the report that names the two sides
    } reports[] = {
        {"-Hlist.html", [&] { return exportText("list.html"); }},
        {"-Clist.csv", [&] { return exportText("list.csv"); }},
        {"-Ebook.xlsx",
         [&] {
             const QJsonObject cells = platform::testing::readWorkbookBack(output("book.xlsx"), {"A1:A2"})["cells"].toObject();
             return cells["A1"].toObject()["value"].toString() + "\n" + cells["A2"].toObject()["value"].toString();
         }},
    };
    for (const auto &report : reports) {
        SCOPED_TRACE(report.switchText);
        const RunResult result = run({report.switchText}, "one", server.url("/pub/"));
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        const QString named = report.named();
        EXPECT_TRUE(named.contains(hidden)) << named.toStdString();
        EXPECT_FALSE(named.contains(server.password()));
    }
}

TEST_F(BatchRunTest, XWritesNothingWithoutADifference)
{
    for (const QString side : {"same1", "same2"}) {
        setModified(m_trees.writeFile(Base + side + "/a.txt", "a"), T1);
        setModified(m_trees.writeFile(Base + side + "/dated.txt", "d"), side == "same1" ? T1 : T2);
    }
    const QStringList outputs{"-Hx/sub/a.html", "-Cx/sub/a.csv", "-Ex/sub/a.xlsx"};
    for (const QString &switchText : outputs) {
        SCOPED_TRACE(switchText.toStdString());
        RunResult result = run({"-X", switchText}, "same1", "same2");
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_FALSE(QFileInfo::exists(output("x"))) << "a date alone is no difference; no folder is made";

        result = run({switchText}, "same1", "same2");
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_TRUE(QFileInfo::exists(output("x/sub/" + switchText.mid(2).section('/', -1))));
        QDir(output("x")).removeRecursively();

        result = run({switchText, "-x"});
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_TRUE(QFileInfo::exists(output("x/sub/" + switchText.mid(2).section('/', -1)))) << "trees that differ";
        QDir(output("x")).removeRecursively();
    }
}

TEST_F(BatchRunTest, RunsOnItsFixedValuesAndLeavesTheSettingsAsTheyWere)
{
    // Stored choices that would narrow the list: differences only, contents, no
    // subfolders, a pattern that matches nothing, a row limit of one.
    store("DSP", "Nomi", "1");
    store("DSP", "Data", "1");
    store("DSP", "Folder", "0");
    store("DSP", "Ext0", "*.none");
    store("DSP", "LineMax", "1");
    store("HISTORY", "Item0", "a\tb");
    const QByteArray before = TemporaryFolder::readFile(m_ini);
    const RunResult result = run({"-Clist.csv"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const QStringList lines = platform::decodeBytes(platform::CodePage::Cp932, read("list.csv")).text.split("\r\n");
    EXPECT_EQ(lines.size(), 3 + 8 + 1) << "two paths, the header, eight rows and the last line end";
    EXPECT_TRUE(lines.filter("same.txt").size() == 1 && lines.filter("日本語/x.txt").size() == 1)
        << lines.join("\n").toStdString();
    EXPECT_EQ(TemporaryFolder::readFile(m_ini), before);
}

TEST_F(BatchRunTest, StartsThatCannotWorkAreRefused)
{
    const QString one = tree("one");
    const struct
    {
        const char *name;
        const char *program;
        QStringList arguments;
        bool display;
        const char *message;
    } starts[] = {
        {"one path and an output switch", "Dirgleam", {one, "-Cx.csv"}, true, "比較する２つのパス"},
        {"only an output switch", "Dirgleam", {"-Cx.csv"}, false, "比較する２つのパス"},
        {"a viewer with one path", "Linquell", {one + "/same.txt", "-Cone.csv"}, true, "比較する２つのパス"},
        {"a window without a display", "Dirgleam", {}, false, "画面(ディスプレイ)がない"},
        {"a viewer window without a display", "Linquell", {one, one}, false, "画面(ディスプレイ)がない"},
    };
    for (const auto &start : starts) {
        SCOPED_TRACE(start.name);
        const RunResult result = runArguments(start.arguments, start.program, start.display);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.standardError.contains(QString::fromUtf8(start.message))) << result.standardError.toStdString();
        EXPECT_FALSE(QFileInfo::exists(output("x.csv")) || QFileInfo::exists(output("one.csv")));
    }
}

TEST_F(BatchRunTest, ExitStatusAndMessages)
{
    RunResult result = run({"-Hgood.html"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.standardError.contains("システムエラー")) << result.standardError.toStdString();

    result = run({"-Hone-sided.html"}, "one", "");
    EXPECT_EQ(result.exitCode, 0) << "a side given as \"\" makes a one-sided list";
    EXPECT_TRUE(QFileInfo::exists(output("one-sided.html")));

    // A side that gives no information (missing, a server that is gone) makes no report.
    const struct
    {
        const char *name;
        QString two;
        QString named;
    } failedSides[] = {
        {"a missing folder", tree("nowhere"), tree("nowhere")},
        {"a server that is gone", "ftp://user:secret@127.0.0.1:9/x", "ftp://user:****@127.0.0.1:9/x"},
        {"a password holding \"/\"", "ftp://user:secret/x@127.0.0.1:9/x", "ftp://user:****@127.0.0.1:9/x"},
        {"an address of another kind", "https://user:secret@127.0.0.1:9/x", "https://user:****@127.0.0.1:9/x"},
    };
    for (const auto &f : failedSides) {
        SCOPED_TRACE(f.name);
        result = run({"-Hmissing.html"}, "one", f.two);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.standardError.contains("フォルダ２（新）の情報を取得できませんでした。出力ファイルは作成しません。 "
                                                  + f.named + "\n"))
            << result.standardError.toStdString();
        EXPECT_FALSE(result.standardError.contains("secret"));
        EXPECT_FALSE(result.standardError.contains("宜しいですか")) << "questions the run answers itself stay silent";
        EXPECT_FALSE(QFileInfo::exists(output("missing.html")));
    }

    m_output.writeFile("plain", "a file, not a folder");
    store("DSP", "Path1", "kept");
    const struct
    {
        const char *name;
        QString switchText;
        const char *message;
    } failures[] = {
        {"a page that cannot be written", "-Hplain/list.html", "システムエラー : Form_Activate\n"},
        {"a list that cannot be written", "-Cplain/sub/list.csv", "システムエラー : CreateFolder\n"},
        {"a workbook that cannot be saved", "-Eplain/book.xlsx", "エクセルの書込みに失敗しました。"},
        {"no output file", "-E", "エクセルの書込みに失敗しました。"},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        result = run({f.switchText});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.standardError.contains(QString::fromUtf8(f.message))) << result.standardError.toStdString();
        EXPECT_EQ(stored("DSP", "Path1"), "kept") << "a failed run ends without saving";
    }
}

} // namespace
} // namespace foldercompare
