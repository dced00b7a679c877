/*
 * Runs the built Linquell program as a separate process with two sources and output switches, then
 * checks the report files it writes and the messages it prints on failure. run starts the program
 * with the test folder as program folder and working directory and with the display variables
 * removed. It can also apply an address-space limit and extra environment variables, and it
 * returns the exit status and standard error. SetUp stores a lock base and an editor command in
 * Linquell.ini, and tests add stored options with store before a run. write and cp932 produce the
 * code-page-932 bytes that the reports are compared with.
 */
#include "common/ftp_password_handover.h"
#include "platform/code_page.h"
#include "platform/profile.h"
#include "platform/testing/built_programs.h"
#include "platform/testing/ftp_test_server.h"
#include "platform/testing/http_test_server.h"
#include "platform/testing/print_to.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/workbook_read_back.h"
#include "textcompare/engine/document_test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace textcompare {
namespace {

using platform::testing::TemporaryFolder;

struct RunResult
{
    // Stays -1 when the process did not exit normally, for example on a crash.
    int exitCode = -1;
    QString standardError;
};

// Unattended runs of the built viewer, each in a program folder of its own and with no
// display at all.
class LinquellBatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A lock base built from the process id and the time, so runs of this test do not share
        // instance locks with other runs.
        store("MUTEX", "ExeMutex",
              QStringLiteral("b%1x%2").arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch()));
        // A stored editor takes the place of any lookup of a default program.
        store("ETC", "Editor", "vi %F%");
    }

    // `addressSpace` above 0 limits the run's address space to that many bytes;
    // `environment` adds variables ("name=value") to the run's environment.
    RunResult run(const QStringList &arguments, qint64 addressSpace = 0, const QStringList &variables = {})
    {
        QProcess process;
        if (addressSpace > 0) {
            // Runs in the child between fork and exec, so only the viewer gets the limit. Soft and
            // hard limits are both set to the given bytes, and an unprivileged child cannot raise
            // the hard limit again.
            process.setChildProcessModifier([addressSpace] {
                const rlimit limit{rlim_t(addressSpace), rlim_t(addressSpace)};
                setrlimit(RLIMIT_AS, &limit);
            });
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DIRGLEAM_SUITE_FOLDER", m_folder.path());
        // With no display variables and no platform plugin named, the run must work without a
        // display.
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        for (const QString &variable : variables)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        process.setProcessEnvironment(environment);
        // Relative output paths such as "out/sub/diff.html" and relative sources such as
        // "old.xlsx" resolve in the test folder.
        process.setWorkingDirectory(m_folder.path());
        process.start(platform::testing::builtProgramsFolder() + "/Linquell", arguments);
        // Waits up to 60 seconds; a run that takes longer fails the test here.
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
    QString write(const QString &name, const QString &text)
    {
        // Writes the text in code page 932 and returns the full path, which the reports repeat as
        // their first lines.
        return m_folder.writeFile(name, platform::encodeText(platform::CodePage::Cp932, text).bytes);
    }
    QByteArray read(const QString &name) const { return TemporaryFolder::readFile(m_folder.filePath(name)); }
    static QByteArray cp932(const QString &text) { return platform::encodeText(platform::CodePage::Cp932, text).bytes; }

    TemporaryFolder m_folder;
    // Initialised after m_folder, which is declared first, so the folder exists when this path is
    // built.
    QString m_ini = m_folder.filePath("Linquell.ini");
};

// The CSV header row; its first field is empty, so the row starts with the separator.
const QString CsvHeader = ",状態,行No.,ファイル１,ファイル２,行No.\r\n";

TEST_F(LinquellBatchTest, HtmlPageWithoutADisplay)
{
    // A path containing "&" and lines containing "<end>" show what the page escapes.
    const QString a = write("a & b.txt", "同じ行\r\n古い行\r\n<end>\r\n");
    const QString b = write("b.txt", "同じ行\r\n新しい行\r\n<end>\r\n追加 行\r\n");
    // -H with an attached path writes an HTML page; the folders out/sub do not exist beforehand
    // and are made by the run.
    const RunResult result = run({a, b, "-Hout/sub/diff.html"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    // Unchanged rows are white, the changed row is #BBFFFF and the added row is #FFBBBB; an empty
    // cell holds &nbsp;, and the column widths are 50 and 385.
    const QString expected
        = "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Language\" content=\"ja\">\r\n"
          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">\r\n"
          "<title>Linquell</title>\r\n</head>\r\n<body>\r\n<basefont size=\"2\">\r\n"
        + a.toHtmlEscaped().replace("&quot;", "\"") + "<br>\r\n" + b + "<br>\r\n"
        + "<table border=\"1\" cellspacing=\"0\" style=\"table-layout:fixed;font-size:13px;\">\r\n"
          "<tr bgcolor=\"#FFFFFF\"><td align=\"center\" width=\"50\">No.</td><td align=\"center\" width=\"50\">状態</td>"
          "<td align=\"center\" width=\"50\">行No.</td><td align=\"center\" width=\"385\">ファイル１</td>"
          "<td align=\"center\" width=\"385\">ファイル２</td><td align=\"center\" width=\"50\">行No.</td></tr>\r\n"
          "<tr bgcolor=\"#FFFFFF\"><td align=\"right\">1</td><td align=\"center\">&nbsp;</td><td align=\"right\">1</td>"
          "<td align=\"left\">同じ行</td><td align=\"left\">同じ行</td><td align=\"right\">1</td></tr>\r\n"
          "<tr bgcolor=\"#BBFFFF\"><td align=\"right\">2</td><td align=\"center\">変更</td><td align=\"right\">2</td>"
          "<td align=\"left\">古い行</td><td align=\"left\">新しい行</td><td align=\"right\">2</td></tr>\r\n"
          "<tr bgcolor=\"#FFFFFF\"><td align=\"right\">3</td><td align=\"center\">&nbsp;</td><td align=\"right\">3</td>"
          "<td align=\"left\">&lt;end&gt;</td><td align=\"left\">&lt;end&gt;</td><td align=\"right\">3</td></tr>\r\n"
          "<tr bgcolor=\"#FFBBBB\"><td align=\"right\">4</td><td align=\"center\">追加</td>"
          "<td align=\"right\">&nbsp;</td><td align=\"left\">&nbsp;</td><td align=\"left\">追加 行</td>"
          "<td align=\"right\">4</td></tr>\r\n"
          "</table>\r\n</body>\r\n</html>\r\n";
    // The whole page, in code page 932, is compared byte for byte.
    EXPECT_EQ(read("out/sub/diff.html"), cp932(expected));

    // A character without a code-page-932 form: a reference in the page, "?" in a list.
    const QString c = m_folder.writeFile("c.txt", QStringLiteral("café 😀\r\n").toUtf8());
    // c.txt is UTF-8 holding "é" and an emoji, neither of which has a code-page-932 form.
    ASSERT_EQ(run({c, b, "-He.html"}).exitCode, 0);
    EXPECT_TRUE(read("e.html").contains("caf&#xE9; &#x1F600;")) << read("e.html").toStdString();
    ASSERT_EQ(run({c, b, "-Ce.csv"}).exitCode, 0);
    EXPECT_TRUE(read("e.csv").contains("caf? ?"));
}

TEST_F(LinquellBatchTest, CsvSeparatorsAndDifferencesOnly)
{
    const QString a = write("a.txt", "x\r\ny\r\nz\r\n");
    // The quote in the second file's line is doubled inside the quoted field.
    const QString b = write("b.txt", "x\r\nY\"\r\nz\r\n");
    // Every CSV starts with both paths, one per line.
    const QByteArray paths = cp932(a + "\r\n" + b + "\r\n");
    const struct
    {
        const char *name;
        QStringList switches;
        QString separator;
        QString rows;
    } cases[] = {
        {"comma", {"-Cd.csv"}, ",", "1,,1,\"x\",\"x\",1\r\n2,変更,2,\"y\",\"Y\"\"\",2\r\n3,,3,\"z\",\"z\",3\r\n"},
        {"semicolon, differences only", {"-n", "-Cd.csv", "-s;"}, ";", "1;変更;2;\"y\";\"Y\"\"\";2\r\n"},
        {"TAB", {"-STAB", "-N", "-Cd.csv"}, "\t", "1\t変更\t2\t\"y\"\t\"Y\"\"\"\t2\r\n"},
        {"the last output switch wins", {"-Hd.html", "-N", "-Cd.csv", "-S"}, "", "1変更2\"y\"\"Y\"\"\"2\r\n"},
    };
    // -s or -S set the separator, with TAB meaning a tab and nothing meaning none. -n or -N keep
    // differences only, and the changed row is then numbered 1 while its line numbers stay 2. With
    // -H and -C both given, only the last switch's file is written.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_folder.filePath("d.csv"));
        const RunResult result = run(QStringList{a, b} + c.switches);
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        QString header = CsvHeader;
        // The header takes the case's separator in place of each comma.
        header.replace(u',', c.separator);
        EXPECT_EQ(read("d.csv"), paths + cp932(header + c.rows));
    }
    // The -H of the last case was overridden, so no page exists.
    EXPECT_FALSE(QFile::exists(m_folder.filePath("d.html")));
}

TEST_F(LinquellBatchTest, StoredOptionsChangeTheBytes)
{
    const QString a = write("a.txt", "tab\there\r\nsame\r\n");
    const QString b = write("b.txt", "tabhere\r\nsame\r\n");
    // Unquoted fields. Blanks are ignored by default, so "tab\there" and "tabhere" count as the
    // same line.
    store("CSV", "CsvDblQuot", "False");
    RunResult result = run({a, b, "-Cd.csv"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(read("d.csv"), cp932(a + "\r\n" + b + "\r\n" + CsvHeader + "1,,1,tab\there,tabhere,1\r\n2,,2,same,same,2\r\n"))
        << "blanks are ignored by default, fields unquoted";

    // Blanks now count, output is Unicode and the change colour is stored as 123456.
    store("DSP", "NoSpCheck", "False");
    store("CSV", "CsvHtmlUni", "True");
    store("DSP", "DIFFCUPD", "123456");
    result = run({a, b, "-Cd.csv", "-N"});
    EXPECT_EQ(result.exitCode, 0);
    const QString text = a + "\r\n" + b + "\r\n" + CsvHeader + "1,変更,1,tab\there,tabhere,1\r\n";
    // Expected UTF-16 little-endian bytes: the mark FF FE, then each code unit with its low byte
    // first.
    QByteArray utf16("\xFF\xFE", 2);
    for (const QChar c : text) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    EXPECT_EQ(read("d.csv"), utf16);

    result = run({a, b, "-Hd.html", "-N"});
    EXPECT_EQ(result.exitCode, 0);
    const QByteArray page = read("d.html");
    // Lengths are given because the literals hold NUL bytes; the page starts with the mark and
    // "<".
    EXPECT_TRUE(page.startsWith(QByteArray("\xFF\xFE<\0", 4)));
    // "charset=unicode" is 15 code units, so 30 bytes.
    EXPECT_TRUE(page.contains(QByteArray("c\0h\0a\0r\0s\0e\0t\0=\0u\0n\0i\0c\0o\0d\0e\0", 30)));
    // Separate literals keep each "\0" from running into the next digit as an octal escape. The
    // stored 123456 appears with its first and last byte pairs swapped, as #563412.
    EXPECT_TRUE(page.contains(QByteArray("#\0" "5\0" "6\0" "3\0" "4\0" "1\0" "2\0", 14))) << "the stored colour, as RGB";

    // The run reads settings but writes none: NoSpCheck keeps its stored False, and Nomi stays
    // absent.
    EXPECT_EQ(platform::readProfileString("DSP", "NoSpCheck", "", m_ini), "False");
    EXPECT_EQ(platform::readProfileString("DSP", "Nomi", "<none>", m_ini), "<none>") << "a batch run writes no settings";
}

TEST_F(LinquellBatchTest, NoDifferenceWritesNothingWithX)
{
    const QString a = write("a.txt", "same\r\n");
    // LF line ends against CRLF ones, with equal lines.
    const QString b = m_folder.writeFile("b.txt", "same\n"); // other line ends, same lines
    // -X writes no report when the texts do not differ; without it the report is written.
    RunResult result = run({a, b, "-X", "-Hd.html"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_FALSE(QFile::exists(m_folder.filePath("d.html")));
    result = run({a, b, "-Hd.html"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(QFile::exists(m_folder.filePath("d.html")));

    const QString c = write("c.txt", "other\r\n");
    // With a difference the report is written, even with -X given in the form "-Xyz".
    result = run({a, c, "-Xyz", "-Ce.csv"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(read("e.csv"), cp932(a + "\r\n" + c + "\r\n" + CsvHeader + "1,変更,1,\"same\",\"other\",1\r\n"));
}

TEST_F(LinquellBatchTest, EmptyPathsCompareAsEmptyTexts)
{
    const QString b = write("b.txt", "one\r\ntwo\r\n");
    // An empty first path compares as an empty text, so every line of b is added, with no line
    // number on the left.
    RunResult result = run({"", b, "-N", "-Cd.csv"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(read("d.csv"), cp932("\r\n" + b + "\r\n" + CsvHeader + "1,追加,,\"\",\"one\",1\r\n2,追加,,\"\",\"two\",2\r\n"))
        << "the lines of an added file are listed as added, also with differences only";
    // With the paths swapped, the lines of b show as deleted.
    result = run({b, "", "-Hd.html"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(read("d.html").contains(cp932("<td align=\"center\">削除</td>"))) << "and those of a deleted file";
}

TEST_F(LinquellBatchTest, CodesJudgedOrChosen)
{
    const QString text = "日本語の行\r\n半角ｶﾅ\r\n";
    // The same text in EUC-JP and UTF-8; automatic judgement reads both as equal, so -X writes
    // nothing.
    const QString euc = m_folder.writeFile("euc.txt", platform::encodeText(platform::CodePage::EucJp, text).bytes);
    const QString utf8 = m_folder.writeFile("utf8.txt", text.toUtf8());
    RunResult result = run({euc, utf8, "-X", "-Hd.html"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_FALSE(QFile::exists(m_folder.filePath("d.html"))) << "the same text in two codes";

    // -M1BIN reads file 1 as binary. The rows then hold hexadecimal text, which the message says
    // appears on both sides.
    result = run({euc, utf8, "-M1BIN", "-N", "-Cd.csv"});
    EXPECT_EQ(result.exitCode, 0);
    const QByteArray dump = read("d.csv");
    EXPECT_TRUE(dump.contains("1,\x95\xCF\x8D\x58,1,\"C6FC")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("\"E697A5")) << "both sides are dumped";

    // Code names are accepted in lower case, as "-m1euc" and "-M2utf8", and the texts are read as
    // equal.
    result = run({euc, utf8, "-m1euc", "-M2utf8", "-X", "-Cd2.csv"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(QFile::exists(m_folder.filePath("d2.csv")));

    // A name with a hyphen is refused before anything is written, and the switch is named in the
    // message.
    result = run({euc, utf8, "-M2UTF-8", "-Cd3.csv"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.standardError.contains("システムエラー : Main\n文字コード名が正しくありません。 -M2UTF-8"))
        << result.standardError.toStdString();
    EXPECT_FALSE(QFile::exists(m_folder.filePath("d3.csv")));

    // SJIS chosen for UTF-8 bytes fails the read and leaves no report.
    result = run({euc, utf8, "-M2SJIS", "-Cd4.csv"});
    EXPECT_NE(result.exitCode, 0) << "UTF-8 bytes that are no Shift-JIS";
    EXPECT_TRUE(result.standardError.contains("システムエラー : TextRead\nSJIS として読めないデータがあります。"))
        << result.standardError.toStdString();
    EXPECT_FALSE(QFile::exists(m_folder.filePath("d4.csv")));
}

TEST_F(LinquellBatchTest, AutomaticJudgementLineCount)
{
    const QString a = write("a.txt", "A\r\nB\r\nC\r\nD\r\nY\r\n");
    const QString b = write("b.txt", "D\r\nE\r\nF\r\nG\r\nZ\r\n");
    // A stored judgement line count of 1.
    store("DSP", "HanteiLine", "1");
    RunResult result = run({a, b, "-N", "-Cd.csv"});
    EXPECT_EQ(result.exitCode, 0);
    // Three head lines (the two paths and the header) plus seven rows.
    EXPECT_EQ(read("d.csv").count("\r\n"), 3 + 7);
    // With -K there are five rows; the switch does not change the stored count.
    result = run({a, b, "-N", "-K", "-Cd.csv"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(read("d.csv").count("\r\n"), 3 + 5) << "the count of 2 lays the block out side by side";
    EXPECT_EQ(platform::readProfileString("DSP", "HanteiLine", "", m_ini), "1");
}

TEST_F(LinquellBatchTest, WrapWidthFromTheSettings)
{
    const QString a = write("a.txt", "0123456789AB\r\n");
    const QString b = write("b.txt", "0123456789XY\r\n");
    // Rows wrap at 10 characters. The first ten of each line are equal, and the rest, "AB" and
    // "XY", form a second row; that row is the only one -N keeps and shows 2 in its number
    // columns.
    store("DSP", "LenOfRow", "10");
    const RunResult result = run({a, b, "-N", "-S|", "-Cd.csv"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(read("d.csv"), cp932(a + "\r\n" + b + "\r\n|状態|行No.|ファイル１|ファイル２|行No.\r\n1|変更|2|\"AB\"|\"XY\"|2\r\n"));
}

TEST_F(LinquellBatchTest, WorkbookUnderExactlyTheGivenName)
{
    const QString a = write("a.txt", "same\r\nold\r\n");
    const QString b = write("b.txt", "same\r\nnew\r\n007\r\n");
    // -E writes a workbook under exactly the given name, the .xls ending included, after making
    // out/.
    RunResult result = run({a, b, "-Eout/diff.xls"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    // readWorkbookBack reports the cells of A1:F6, the highest used row and the conditional
    // formats.
    QJsonObject facts = platform::testing::readWorkbookBack(m_folder.filePath("out/diff.xls"), {"A1:F6"});
    // cell reads facts by reference, so it reads the second workbook once facts is reassigned.
    auto cell = [&facts](const char *name) { return facts["cells"].toObject()[QLatin1String(name)].toObject(); };
    // Rows 1 and 2 hold the paths and row 3 the header; rows 4 to 6 are the same, changed and
    // added lines.
    EXPECT_EQ(facts["maxRow"].toInt(), 6);
    EXPECT_EQ(cell("A1")["value"].toString(), a);
    EXPECT_EQ(cell("A2")["value"].toString(), b);
    EXPECT_EQ(cell("E3")["value"].toString(), "ファイル２");
    EXPECT_EQ(cell("B5")["value"].toString(), "変更");
    // "007" stays text rather than becoming 7, while F6 holds line number 3 as a number.
    EXPECT_EQ(cell("E6")["value"].toString(), "007");
    EXPECT_EQ(cell("F6")["value"].toInt(), 3);
    EXPECT_EQ(cell("C5")["fill"].toString(), "FFBBFFFF");
    EXPECT_EQ(cell("C4")["fill"].toString(), "FFFFFFFF");
    // Without XlsFormatCnd, colours are plain fills and there are no conditional formats.
    EXPECT_TRUE(facts["conditions"].toArray().isEmpty());

    // With XlsFormatCnd, the status cells hold formulas and three conditional formats are written.
    store("XLS", "XlsFormatCnd", "True");
    result = run({a, b, "-N", "-Ed.xlsx"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    facts = platform::testing::readWorkbookBack(m_folder.filePath("d.xlsx"), {"A4:F5"});
    EXPECT_EQ(facts["maxRow"].toInt(), 5) << "differences only";
    EXPECT_TRUE(cell("B4")["value"].toString().startsWith("=IF(OFFSET(B4,0,1,1,1)=\"\","));
    EXPECT_EQ(facts["conditions"].toArray().size(), 3);

    // Identical files with -X write no workbook.
    result = run({a, a, "-X", "-Esame.xlsx"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(QFile::exists(m_folder.filePath("same.xlsx")));

    // plain is a file, so plain/d.xlsx cannot be written.
    m_folder.writeFile("plain", "a file");
    result = run({a, b, "-Eplain/d.xlsx"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.standardError.contains("エクセルの書込みに失敗しました。")) << result.standardError.toStdString();
}

// A workbook cut to the sheet, or with a line cut to what a cell holds, fails the run
// with a notice naming the limit; what fits is saved.
TEST_F(LinquellBatchTest, AWorkbookCutToTheSheetFailsTheRun)
{
    QByteArray lines;
    for (int line = 0; line < 65534; ++line)
        lines += QByteArray::number(line) + "\r\n";
    m_folder.writeFile("lines.txt", lines);
    // A line of 124,055 characters, as a real source file has one.
    m_folder.writeFile("long.txt", "first\r\n" + QByteArray(124055, 'x') + "\r\nlast\r\n");
    const struct
    {
        const char *name;
        QString file;
        QString notice;
        const char *cell;
        QString value;
    } cases[] = {
        {"65,534 lines", "lines.txt", "エクセルのシートは65,536行までのため、残りの1行は保存していません。", "D65536",
         "65532"},
        {"a line of 124,055 characters", "long.txt",
         "エクセルのセルは32,767文字までのため、2個のセルの残りの文字は保存していません。", "E5", QString(32767, u'x')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same file on both sides, so only the limits can fail the run.
        const RunResult result = run({c.file, c.file, "-Ecut.xlsx"});
        // Status 1, yet the file is kept with what fits.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.standardError.contains(c.notice)) << result.standardError.toStdString();
        const QJsonObject facts = platform::testing::readWorkbookBack(m_folder.filePath("cut.xlsx"), {c.cell});
        EXPECT_EQ(facts["cells"].toObject()[QLatin1String(c.cell)].toObject()["value"].toString(), c.value)
            << "what fits is still saved";
        QFile::remove(m_folder.filePath("cut.xlsx"));
    }
}

TEST_F(LinquellBatchTest, FailuresEndWithAMessageAndNoFile)
{
    const QString a = write("a.txt", "a\r\n");
    const QString missing = m_folder.filePath("missing.txt");
    // A missing source fails the run; the message names it and no report is made.
    RunResult result = run({a, missing, "-Hd.html"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.standardError.contains("ファイルが存在しません。　\n")) << result.standardError.toStdString();
    EXPECT_TRUE(result.standardError.contains(missing));
    EXPECT_FALSE(QFile::exists(m_folder.filePath("d.html")));

    // An ftp address that cannot be fetched fails as an absent URL.
    result = run({"ftp://host/a.txt", a, "-Hd.html"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.standardError.contains("ＵＲＬが存在しません。")) << result.standardError.toStdString();

    // plain is a file, so the folder plain/ cannot be made.
    m_folder.writeFile("plain", "a file");
    result = run({a, a, "-Hplain/d.html"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.standardError.contains("システムエラー : CreateFolder\n")) << result.standardError.toStdString();
    EXPECT_TRUE(result.standardError.contains("システムエラー : Main\n"));

    // A report left from before stays untouched when the run fails.
    m_folder.writeFile("keep.csv", "old");
    result = run({a, missing, "-Ckeep.csv"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(read("keep.csv"), "old");
}

// Addresses and documents compare unattended as local texts do; a source that cannot be
// read ends the run with its message (the password of an address hidden), status 1 and no
// file.
TEST_F(LinquellBatchTest, AddressesAndDocuments)
{
    TemporaryFolder served;
    served.writeFile("a.txt", "same\r\nold\r\n");
    served.writeFile("sjis.txt", cp932("シフトJIS"));
    TemporaryFolder ftpRoot;
    platform::testing::writeRawFile(ftpRoot.path(), "dir/b.txt", "same\r\nnew\r\n");
    // Local test servers serve the two folders, over HTTP and FTP.
    platform::testing::HttpTestServer http(served.path());
    platform::testing::FtpTestServer ftp(ftpRoot.path());
    ASSERT_TRUE(http.start());
    ASSERT_TRUE(ftp.start());
    // A Python script using openpyxl writes a workbook whose second row names the side, so the two
    // workbooks differ only there.
    const QByteArray workbook = R"(
import sys, openpyxl
wb = openpyxl.Workbook()
wb.active.append(["name", 1.5])
wb.active.append([sys.argv[2], 2])
wb.save(sys.argv[1])
)";
    testing::runPython(workbook, {m_folder.filePath("old.xlsx"), "old"});
    testing::runPython(workbook, {m_folder.filePath("new.xlsx"), "new"});
    testing::writePackage(m_folder.filePath("old.docx"),
                          testing::wordPackage("<w:p><w:r><w:t>差分表示のための文書です。</w:t></w:r></w:p>"));
    // The .doc fixture's second line, "tab\tafter", has no counterpart in the .docx, so it shows
    // as added.
    m_folder.writeFile("new.doc", TemporaryFolder::readFile(testing::fixturePath("document.doc")));

    const struct
    {
        const char *name;
        QStringList paths;
        QByteArray changedRow;
    } compared[] = {
        {"http and ftp", {http.url("/a.txt"), ftp.url("/dir/b.txt")}, "1,変更,2,\"old\",\"new\",2\r\n"},
        {"workbooks", {"old.xlsx", "new.xlsx"}, "1,変更,2,\"old\t2\",\"new\t2\",2\r\n"},
        {"Word documents", {"old.docx", "new.doc"}, "1,追加,,\"\",\"tab\tafter\",2\r\n"},
    };
    for (const auto &c : compared) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_folder.filePath("out.csv"));
        // Workbook rows are read with a tab between cells, as the expected "old\t2" shows.
        const RunResult result = run(c.paths + QStringList{"-Cout.csv", "-N"});
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_TRUE(read("out.csv").contains(cp932(QString::fromUtf8(c.changedRow)))) << read("out.csv").toStdString();
    }
    // The downloads went into the run's own work folder and went with the run.
    QDirIterator downloads(m_folder.path(), {"*.tmp"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // The streamed message is evaluated only when the expectation fails, so next() is called only
    // when a file is there.
    EXPECT_FALSE(downloads.hasNext()) << downloads.next().toStdString();
    // The reports name an address with its password hidden.
    const QString hidden = http.url("/a.txt").replace("//", "//u:****@");
    for (const QString &report : QStringList{"-Cout.csv", "-Hout.html", "-Eout.xlsx"}) {
        SCOPED_TRACE(report.toStdString());
        // The run gets the real password "secret". ftp.url carries a password too, which the
        // workbook also hides.
        const RunResult result = run({QString(hidden).replace("****", "secret"), ftp.url("/dir/b.txt"), report});
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        if (report.startsWith("-E")) {
            const QJsonObject cells
                = platform::testing::readWorkbookBack(m_folder.filePath("out.xlsx"), {"A1:A2"})["cells"].toObject();
            EXPECT_EQ(cells["A1"].toObject()["value"].toString(), hidden);
            EXPECT_EQ(cells["A2"].toObject()["value"].toString(), ftp.url("/dir/b.txt").replace(":secret@", ":****@"));
        } else {
            // mid(2) drops the two-character switch, leaving the report's file name.
            EXPECT_TRUE(read(report.mid(2)).contains(cp932(hidden))) << read(report.mid(2)).toStdString();
            EXPECT_FALSE(read(report.mid(2)).contains("secret"));
        }
    }
    // Dirgleam hands the FTP password over in a file of the user's, not in the arguments.
    QString handOver;
    // Moves the FTP passwords out of the arguments into a file whose path is put in handOver; the
    // viewer reads that file and then removes it.
    const QStringList handedArguments
        = common::ArgumentsWithoutFtpPasswords({http.url("/a.txt"), ftp.url("/dir/b.txt")}, {"-Cout.csv", "-N"}, handOver);
    ASSERT_FALSE(handedArguments.join(u' ').contains(ftp.password()));
    const RunResult handedOver = run(handedArguments);
    EXPECT_EQ(handedOver.exitCode, 0) << handedOver.standardError.toStdString();
    EXPECT_TRUE(read("out.csv").contains("\"new\"")) << read("out.csv").toStdString();
    EXPECT_FALSE(QFileInfo::exists(handOver)) << "the viewer removes the file it read";

    // A .invalid name never resolves, so the fetch succeeds only through the proxy given in
    // http_proxy, which is the HTTP test server.
    RunResult proxied = run({"http://viewer.invalid/a.txt", "old.xlsx", "-Cout.csv"}, 0, {"http_proxy=" + http.hostAndPort()});
    EXPECT_EQ(proxied.exitCode, 0) << proxied.standardError.toStdString();
    EXPECT_EQ(http.proxiedAddresses(), QStringList{"http://viewer.invalid/a.txt"}) << "the environment's proxy";

    // A stored timeout of 1, so the stalled server fails the run.
    store("PROXY", "TimeOut", "1");
    m_folder.writeFile("damaged.xlsx", "not a workbook");
    const struct
    {
        const char *name;
        QString path;
        QString message;
        // Defaults to no extra switches, so cases may leave it out.
        QStringList options = {};
    } failed[] = {
        {"status 404", http.url("/status/404").replace("//", "//u:secret@"),
         "ＵＲＬが存在しません。　\n\n" + http.url("/status/404").replace("//", "//u:****@") + "\n(HTTP 404)"},
        {"a stalled server", http.url("/stall-body"), "(Operation too slow"},
        {"a damaged workbook", "damaged.xlsx", "システムエラー : RdExcelValue\nzip として読めません"},
        {"a body that does not decode", http.url("/sjis.txt").replace("//", "//u:secret@"),
         "UTF8 として読めないデータがあります。 " + http.url("/sjis.txt").replace("//", "//u:****@"), {"-M2UTF8"}},
    };
    for (const auto &c : failed) {
        SCOPED_TRACE(c.name);
        // old.xlsx is on the left, so only the right-hand source can fail.
        const RunResult result = run(QStringList{"old.xlsx", c.path, "-Cfailed.csv"} + c.options);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.standardError.contains(c.message)) << result.standardError.toStdString();
        // No message may show the password.
        EXPECT_FALSE(result.standardError.contains("secret"));
        EXPECT_FALSE(QFile::exists(m_folder.filePath("failed.csv")));
    }
}

// Under a limit of its address space, a run that fits is complete, and a run that runs out
// of memory, in the comparison or in the workbook, ends with the message and status 1 and
// writes nothing.
TEST_F(LinquellBatchTest, OutOfMemoryEndsWithTheMessage)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's shadow memory needs more address space than the limit allows.
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
    // 320 << 20 bytes is 320 MiB, which is 335,544,320 bytes.
    constexpr qint64 Limit = qint64(320) << 20;
    // `count` lines "a", the middle one "b" in the second file.
    const auto manyLines = [this](const QString &name, int count) {
        // Each line is two bytes, "a\n", so line k, counting from 0, begins at byte 2k.
        QByteArray text = QByteArray("a\n").repeated(count);
        m_folder.writeFile(name + "1.txt", text);
        text[2 * (count / 2)] = 'b';
        m_folder.writeFile(name + "2.txt", text);
    };
    manyLines("fit", 3000000);
    manyLines("large", 16000000);
    QByteArray longLines;
    // 70,000 lines of 400 equal letters, cycling from a to z.
    for (int k = 0; k < 70000; ++k)
        longLines += QByteArray(400, char('a' + k % 26)) + '\n';
    m_folder.writeFile("wide1.txt", longLines);
    m_folder.writeFile("wide2.txt", longLines.replace(400 * 401, 400, "changed"));

    const struct
    {
        const char *name;
        QStringList arguments;
        QString output;
        bool fits;
    } cases[] = {
        {"3,000,000 lines each", {"fit1.txt", "fit2.txt", "-N", "-Cfit.csv"}, "fit.csv", true},
        {"16,000,000 lines each", {"large1.txt", "large2.txt", "-N", "-Clarge.csv"}, "large.csv", false},
        {"a workbook of 65,536 long rows", {"wide1.txt", "wide2.txt", "-Ewide.xlsx"}, "wide.xlsx", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case runs under the same 320 MiB limit.
        const RunResult result = run(c.arguments, Limit);
        if (c.fits) {
            EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
            EXPECT_TRUE(read(c.output).contains(cp932("1,追加,,\"\",\"b\",1500001\r\n")));
        } else {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_TRUE(result.standardError.contains("メモリが不足しています。")) << result.standardError.toStdString();
            // Running out of memory leaves no partial report behind.
            EXPECT_FALSE(QFile::exists(m_folder.filePath(c.output)));
        }
    }
}

} // namespace
} // namespace textcompare
