#include "textcompare/engine/text_read.h"

#include "common/non_code_class.h"
#include "platform/testing/planted_entries.h"
#include "platform/testing/print_to.h"
#include "platform/testing/scripted_dialogs.h"
#include "platform/testing/temporary_folder.h"
#include "textcompare/engine/document_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

namespace textcompare {
namespace {

using platform::testing::ScriptedDialogs;
using platform::testing::TemporaryFolder;

const QString Sample = QStringLiteral("日本語のテキストです。\r\n二行目もあります。ｶﾀｶﾅ\r\nabc\r\n");

const QString FileMessage = QStringLiteral(
    "ファイルが存在しません。　\r\n(注)UNICODEのファイル名は未対応です。ごめんなさい。　　\r\n\r\n");

QByteArray binaryBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 600; ++i)
        bytes.append(char((i * 37) % 32));
    return bytes;
}

class TextReadTest : public ::testing::Test
{
protected:
    TextSides sides(const QString &path0, const QString &path1 = QString()) const
    {
        TextSides result;
        result.paths = {path0, path1};
        return result;
    }
    TextReadContext context(bool blnMsg = true) const
    {
        TextReadContext result;
        result.binJdExt = QStringLiteral("zip,lzh,exe").split(u',');
        result.blnMsg = blnMsg;
        return result;
    }

    TemporaryFolder m_folder;
    ScriptedDialogs m_dialogs;
};

TEST_F(TextReadTest, EveryCodeIsJudgedAndDecoded)
{
    common::NonCodeClass encoder;
    const struct
    {
        const char *name;
        QByteArray bytes;
        int code;
    } cases[] = {
        {"SJIS", encoder.VbUnicode_To_SJIS(Sample), FileCodeIndex::Sjis},
        {"JIS", encoder.VbUnicode_To_JIS(Sample), FileCodeIndex::Jis},
        {"EUC", encoder.VbUnicode_To_EUC(Sample), FileCodeIndex::Euc},
        {"UNICODE with its mark", encoder.VbUnicode_To_UNICODE(Sample, true), FileCodeIndex::Unicode},
        {"UTF7", encoder.VbUnicode_To_UTF7(Sample), FileCodeIndex::Utf7},
        {"UTF8 with its mark", encoder.VbUnicode_To_UTF8(Sample, true), FileCodeIndex::Utf8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_folder.writeFile(QStringLiteral("%1.txt").arg(c.code), c.bytes);
        TextSides read = sides(path);
        const SideText text = TextRead(read, 0, context());
        EXPECT_EQ(text.outcome, ReadOutcome::Read);
        EXPECT_EQ(text.text.toString(), Sample);
        EXPECT_EQ(read.codeList[0], c.code);
        EXPECT_EQ(read.readCodeIndex[0], c.code);
        EXPECT_EQ(read.codeList[1], FileCodeIndex::Auto);
    }
    EXPECT_TRUE(m_dialogs.shown().isEmpty());
}

// A file of bytes below 0x80 is held as those bytes, one per character, in every code that
// reads them as themselves, and gives the text that the code's decoder gives; any other
// file is held as UTF-16.
TEST_F(TextReadTest, PlainAsciiFilesAreHeldAsTheirBytes)
{
    QByteArray ascii;
    for (int byte = 0; byte < 0x80; ++byte) {
        if (byte != 0x1B) // the escape is JIS's switch of character sets
            ascii.append(char(byte));
    }
    ascii += "\r\nline two\n";
    const struct
    {
        const char *name;
        QByteArray bytes;
        int code;
        bool heldAsBytes;
    } cases[] = {
        {"judged", "plain {text} ~\r\n", FileCodeIndex::Auto, true},
        {"SJIS", ascii, FileCodeIndex::Sjis, true},
        {"JIS without shifts", "plain {text} ~\r\n", FileCodeIndex::Jis, true},
        {"JIS reads shift out and shift in otherwise", ascii, FileCodeIndex::Jis, false},
        {"EUC", ascii, FileCodeIndex::Euc, true},
        {"UTF8", ascii, FileCodeIndex::Utf8, true},
        {"JIS with an escape sequence", "\x1b(Bplain\r\n", FileCodeIndex::Jis, false},
        {"UTF8 beyond ASCII", "caf\xc3\xa9\r\n", FileCodeIndex::Utf8, false},
        {"UTF7 reads '+' otherwise", "x+AGE-\r\n", FileCodeIndex::Utf7, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TextSides read = sides(m_folder.writeFile("ascii.txt", c.bytes));
        read.codeList[0] = c.code;
        const SideText text = TextRead(read, 0, context());
        ASSERT_EQ(text.outcome, ReadOutcome::Read);
        EXPECT_EQ(text.text.isLatin1(), c.heldAsBytes);
        common::NonCodeClass decoder;
        EXPECT_EQ(text.text.toString(), decoder.ToVbUnicode(FileCodeNames()[read.readCodeIndex[0]], c.bytes));
    }
    EXPECT_TRUE(m_dialogs.shown().isEmpty());
}

// Ordinary texts, read in the judged code or, where that does not read them, in the next
// code of the judge's preference that reads them, and their list shows that code; a text
// that no code reads asks for a code, no system error. The window's read and an
// unattended run alike.
TEST_F(TextReadTest, AJudgedCodeThatDoesNotReadTheTextGivesWayToTheNext)
{
    QByteArray python = "def shifted(left, right, base, size):\n";
    for (int line = 0; line < 20; ++line)
        python += "    total = left+base-right+size-1\n";
    const QByteArray utf8 = "# -*- coding: utf-8 -*-\nunit = 'Ångstrom'\nprint(unit)\n";
    const QByteArray latin1 = QString("Fenêtre, tête, fête, bête, même, être prêt et prête: le café\n").toLatin1();
    const QByteArray brokenSjis = common::NonCodeClass().VbUnicode_To_SJIS(Sample) + "broken \x81\x20 here!\r\n";
    ASSERT_EQ(brokenSjis.size() % 2, 0) << "UTF-16 would read it";
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *judged;
        int code;
        QString text;
    } cases[] = {
        {"ASCII with many + and - pairs before words, no UTF-7", python, "SJIS", FileCodeIndex::Sjis, QString::fromLatin1(python)},
        {"UTF-8 with one Å, UTF-8 whatever the scores", utf8, "UTF8", FileCodeIndex::Utf8, QString::fromUtf8(utf8)},
        {"Latin-1, which no code reads", latin1, "SJIS", FileCodeIndex::Auto, QString()},
        {"SJIS with a broken pair, never read as UTF-16", brokenSjis, "SJIS", FileCodeIndex::Auto, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(common::NonCodeClass::GetCodeName(c.bytes, true), c.judged);
        const QString path = m_folder.writeFile("source.txt", c.bytes);
        for (const bool unattended : {false, true}) {
            SCOPED_TRACE(unattended ? "unattended" : "window");
            m_dialogs.clear();
            TextSides read = sides(path);
            const SideText text = unattended ? ReadBothTexts(read, context(false))[0] : TextRead(read, 0, context());
            EXPECT_EQ(text.text.toString(), c.text);
            EXPECT_EQ(read.codeList[0], c.code);
            if (c.code != FileCodeIndex::Auto) {
                EXPECT_EQ(text.outcome, ReadOutcome::Read);
                EXPECT_EQ(read.readCodeIndex[0], c.code);
                EXPECT_TRUE(m_dialogs.shown().isEmpty());
                continue;
            }
            EXPECT_EQ(text.outcome, ReadOutcome::Failed);
            ASSERT_EQ(m_dialogs.shown().size(), 1) << "told even without messages";
            EXPECT_EQ(m_dialogs.shown()[0].prompt,
                      "どの文字コードでも読めないデータがあります。文字コードを選んでから比較してください。　\r\n\r\n" + path);
            EXPECT_EQ(text.message, m_dialogs.shown()[0].prompt);
        }
    }
}

TEST_F(TextReadTest, ChosenCodeIsUsedAndUndecodableBytesFail)
{
    common::NonCodeClass encoder;
    const QString path = m_folder.writeFile("sjis.txt", encoder.VbUnicode_To_SJIS(Sample));
    TextSides read = sides(path);
    read.codeList[0] = FileCodeIndex::Sjis;
    EXPECT_EQ(TextRead(read, 0, context()).text.toString(), Sample);

    read.codeList[0] = FileCodeIndex::Utf8;
    const SideText wrong = TextRead(read, 0, context(false));
    EXPECT_EQ(wrong.outcome, ReadOutcome::Failed);
    EXPECT_EQ(wrong.text.toString(), "") << "never a text with replaced characters";
    ASSERT_EQ(m_dialogs.shown().size(), 1) << "failures are reported even without messages";
    EXPECT_TRUE(m_dialogs.shown()[0].prompt.startsWith("システムエラー : TextRead\r\nUTF8 として読めないデータがあります。"));
    EXPECT_EQ(wrong.message, m_dialogs.shown()[0].prompt);
}

TEST_F(TextReadTest, MissingAndUnreadableSources)
{
    const struct
    {
        const char *name;
        QString path;
        QString message;
    } cases[] = {
        {"missing file", m_folder.filePath("none.txt"), FileMessage + m_folder.filePath("none.txt")},
        {"a folder", m_folder.path(), FileMessage + m_folder.path()},
        {"https is a local name", "https://host/a.txt", FileMessage + "https://host/a.txt"},
        {"its password hidden", "https://u:secret@host/a.txt", FileMessage + "https://u:****@host/a.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_dialogs.clear();
        TextSides read = sides(c.path);
        read.codeList[0] = FileCodeIndex::Auto;
        const SideText text = TextRead(read, 0, context());
        EXPECT_EQ(text.outcome, ReadOutcome::NotFound);
        EXPECT_EQ(text.text.toString(), "");
        EXPECT_EQ(text.message, c.message);
        ASSERT_EQ(m_dialogs.shown().size(), 1);
        EXPECT_EQ(m_dialogs.shown()[0].prompt, c.message);
        EXPECT_EQ(read.codeList[0], FileCodeIndex::Auto);

        m_dialogs.clear();
        EXPECT_EQ(TextRead(read, 0, context(false)).outcome, ReadOutcome::NotFound);
        EXPECT_TRUE(m_dialogs.shown().isEmpty()) << "silent without messages";
    }
}

// Anyone who may write to a compared file's folder may put a FIFO or a link to a device
// at its name: the read neither waits for a writer nor reads a device, and says what
// lies there.
TEST_F(TextReadTest, AFifoOrADeviceAtTheNameIsRefused)
{
    const QString fifo = m_folder.filePath("fifo");
    ASSERT_TRUE(platform::testing::plant(platform::testing::Planted::Fifo, fifo, {}));
    const struct
    {
        const char *name;
        QString target;
        QString kind;
    } cases[] = {
        {"a FIFO", fifo, "FIFO"},
        {"a link to a device", "/dev/null", "デバイス"},
    };
    for (const auto &c : cases) {
        for (const char *file : {"a.txt", "a.docx"}) {
            SCOPED_TRACE(std::string(c.name) + " at " + file);
            const QString path = m_folder.filePath(file);
            ASSERT_TRUE(QFile::link(c.target, path));
            m_dialogs.clear();
            TextSides read = sides(path);
            platform::testing::FifoWatch watch(fifo);
            const SideText text = TextRead(read, 0, context(false));
            EXPECT_FALSE(watch.heldUp());
            EXPECT_EQ(text.outcome, ReadOutcome::Failed);
            EXPECT_TRUE(text.message.contains(path)) << text.message.toStdString();
            EXPECT_TRUE(text.message.contains(c.kind + "で、通常のファイルではありません")) << text.message.toStdString();
            ASSERT_TRUE(QFile::remove(path));
        }
    }
}

TEST_F(TextReadTest, EmptyPathAndEmptyFile)
{
    TextSides read = sides("");
    read.codeList = {FileCodeIndex::Euc, FileCodeIndex::Euc};
    EXPECT_EQ(TextRead(read, 0, context()).outcome, ReadOutcome::NoPath);
    read.paths[0] = m_folder.writeFile("empty.txt", "");
    const SideText empty = TextRead(read, 0, context());
    EXPECT_EQ(empty.outcome, ReadOutcome::Read);
    EXPECT_EQ(empty.text.toString(), "");
    EXPECT_EQ(read.codeList[0], FileCodeIndex::Euc) << "an empty file leaves the list as it was";
    EXPECT_EQ(read.readCodeIndex[0], 0);
    EXPECT_TRUE(m_dialogs.shown().isEmpty());
}

TEST_F(TextReadTest, DocumentExtensionsFollowTheLists)
{
    const QString docx = m_folder.writeFile("a.docx", "plain text");
    TextSides read = sides(docx);
    read.codeList = {FileCodeIndex::Sjis, FileCodeIndex::Auto};
    const SideText decoded = TextRead(read, 0, context(false));
    EXPECT_EQ(decoded.outcome, ReadOutcome::Read) << "a chosen code reads a .docx file's bytes";
    EXPECT_EQ(decoded.text.toString(), "plain text");

    read.codeList = {FileCodeIndex::Auto, FileCodeIndex::Bin};
    EXPECT_EQ(TextRead(read, 0, context(false)).outcome, ReadOutcome::Read) << "the other side on BIN";

    const QString doc = m_folder.writeFile("b.doc", "plain text");
    read = sides(doc);
    read.codeList = {FileCodeIndex::Bin, FileCodeIndex::Bin};
    const SideText refused = TextRead(read, 0, context(false));
    EXPECT_EQ(refused.outcome, ReadOutcome::Failed) << ".doc whatever the list shows";
    EXPECT_TRUE(refused.message.startsWith("システムエラー : RdWordValue\r\nantiword が読めません"))
        << refused.message.toStdString();
    EXPECT_TRUE(refused.message.endsWith("\r\n" + doc));
    EXPECT_EQ(read.codeList[0], FileCodeIndex::Auto) << "a document read leaves its list on automatic";
    EXPECT_EQ(m_dialogs.shown().size(), 1) << "reported even without messages";

    const QString wordFile = m_folder.filePath("c.docx");
    testing::writePackage(wordFile, testing::wordPackage("<w:p><w:r><w:t>本文</w:t></w:r></w:p>"));
    read = sides(wordFile);
    read.codeList = {FileCodeIndex::Auto, FileCodeIndex::Sjis};
    read.readCodeIndex = {FileCodeIndex::Utf8, FileCodeIndex::Sjis};
    const SideText word = TextRead(read, 0, context());
    EXPECT_EQ(word.outcome, ReadOutcome::Read);
    EXPECT_EQ(word.text.toString(), "本文\r\n");
    EXPECT_EQ(read.readCodeIndex[0], FileCodeIndex::Auto);
}

TEST_F(TextReadTest, BinaryExtensionOfEitherPathDumpsBoth)
{
    const QString text = m_folder.writeFile("a.txt", "AB");
    const QString zip = m_folder.writeFile("b.ZIP", "CD");
    TextSides read = sides(text, zip);
    const SideText first = TextRead(read, 0, context());
    EXPECT_EQ(first.text.toString(), "4142") << "file 1 is dumped because file 2 is a .zip";
    EXPECT_EQ(read.codeList, (std::array<int, 2>{FileCodeIndex::Bin, FileCodeIndex::Bin}));
    EXPECT_EQ(read.readCodeIndex[0], FileCodeIndex::Bin);

    read = sides(text, zip);
    read.codeList[0] = FileCodeIndex::Sjis;
    EXPECT_EQ(TextRead(read, 0, context()).text.toString(), "AB") << "no extension test unless list 0 is automatic";
    EXPECT_EQ(read.codeList[1], FileCodeIndex::Auto);
}

TEST_F(TextReadTest, BothSidesAreJudgedBeforeEitherIsDecoded)
{
    const QString text = m_folder.writeFile("a.txt", "AB\r\n");
    const QString binary = m_folder.writeFile("b.dat", binaryBytes());
    TextSides read = sides(text, binary);
    const std::array<SideText, 2> texts = ReadBothTexts(read, context());
    EXPECT_EQ(texts[0].text.toString(), "41420D0A") << "file 1 is dumped in the same run";
    EXPECT_EQ(texts[1].text.toString().left(8), "00050A0F");
    EXPECT_EQ(read.codeList, (std::array<int, 2>{FileCodeIndex::Bin, FileCodeIndex::Bin}));
    EXPECT_EQ(read.readCodeIndex, (std::array<int, 2>{FileCodeIndex::Bin, FileCodeIndex::Bin}));

    read = sides(text, binary);
    read.codeList[0] = FileCodeIndex::Utf8;
    EXPECT_EQ(ReadBothTexts(read, context())[0].text.toString(), "41420D0A") << "never a text against a dump";

    read = sides(text, binary);
    const SideText single = TextRead(read, 1, context());
    EXPECT_EQ(single.text.toString().left(8), "00050A0F");
    EXPECT_EQ(read.codeList[0], FileCodeIndex::Bin) << "a dump puts the other automatic list on BIN";

    read = sides(text, "");
    const std::array<SideText, 2> one = ReadBothTexts(read, context());
    EXPECT_EQ(one[0].text.toString(), "AB\r\n");
    EXPECT_EQ(one[1].outcome, ReadOutcome::NoPath);
    EXPECT_EQ(read.codeList[1], FileCodeIndex::Auto);
}

TEST_F(TextReadTest, CancelBeforeReading)
{
    bool cancel = true;
    TextReadContext cancelled = context();
    cancelled.run.cancelFlag = &cancel;
    TextSides read = sides(m_folder.writeFile("a.txt", "AB"), m_folder.filePath("missing"));
    const std::array<SideText, 2> texts = ReadBothTexts(read, cancelled);
    EXPECT_EQ(texts[0].outcome, ReadOutcome::NoPath);
    EXPECT_EQ(texts[1].outcome, ReadOutcome::NoPath);
    EXPECT_TRUE(m_dialogs.shown().isEmpty());
}

// Esc during the read of a document: the read lets window events run, through which the
// cancel request is set, and stops there; a failure told to no one.
TEST_F(TextReadTest, CancelDuringADocumentRead)
{
    const QString wordFile = m_folder.filePath("long.docx");
    testing::writePackage(wordFile,
                          testing::wordPackage(QByteArray("<w:p><w:r><w:t>line</w:t></w:r></w:p>").repeated(1000)));
    const QString workbook = m_folder.filePath("long.xlsx");
    testing::writePackage(workbook, {
                                        {"xl/workbook.xml", "<workbook><sheets><sheet id=\"a\"/></sheets></workbook>"},
                                        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"a\" "
                                                                       "Type=\"w/worksheet\" Target=\"sheet1.xml\"/>"
                                                                       "</Relationships>"},
                                        {"xl/sheet1.xml", "<worksheet><sheetData>"
                                                              + QByteArray("<row><c><v>1</v></c></row>").repeated(1000)
                                                              + "</sheetData></worksheet>"},
                                    });
    const QString legacyWord = testing::fixturePath("document.doc");
    const QString legacyWorkbook = testing::fixturePath("book.xls");
    for (const QString &path : {wordFile, workbook, legacyWord, legacyWorkbook}) {
        SCOPED_TRACE(path.toStdString());
        bool cancel = false;
        TextReadContext escape = context();
        escape.run.cancelFlag = &cancel;
        escape.run.letEventsRun = [&cancel] { cancel = true; };
        TextSides read = sides(path);
        const SideText stopped = TextRead(read, 0, escape);
        EXPECT_EQ(stopped.outcome, ReadOutcome::Failed);
        EXPECT_EQ(stopped.message, "中止しました");
        EXPECT_TRUE(stopped.text.isEmpty());
    }

    // A .doc read waits for antiword: an Esc long after its first question still stops it.
    const QString slowFolder = m_folder.makeFolder("slow");
    QFile slow(slowFolder + "/antiword");
    ASSERT_TRUE(slow.open(QIODevice::WriteOnly));
    slow.write("#!/bin/sh\nexec sleep 30\n");
    slow.close();
    slow.setPermissions(slow.permissions() | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(slowFolder) + ':' + path);
    bool cancel = false;
    int questions = 0;
    TextReadContext escape = context();
    escape.run.cancelFlag = &cancel;
    escape.run.letEventsRun = [&] {
        if (++questions == 5)
            cancel = true;
    };
    TextSides read = sides(legacyWord);
    const SideText stopped = TextRead(read, 0, escape);
    qputenv("PATH", path);
    EXPECT_EQ(stopped.message, "中止しました");
    EXPECT_GE(questions, 5);
    EXPECT_TRUE(m_dialogs.shown().isEmpty());
}

TEST(BinDump, LinesOfThirtyTwoBytes)
{
    QByteArray bytes;
    for (int i = 0; i < 33; ++i)
        bytes.append(char(i * 8));
    const QString dump = BIN_To_VbUnicode(bytes, {}).toString();
    EXPECT_EQ(dump, "0008101820283038404850586068707880889098A0A8B0B8C0C8D0D8E0E8F0F8\r\n00");
    QByteArray full(64, '\xFF');
    EXPECT_EQ(BIN_To_VbUnicode(full, {}).toString(), QString(64, u'F') + "\r\n" + QString(64, u'F') + "\r\n");

    bool cancel = false;
    int runs = 0;
    DiffRunFlags run{&cancel, nullptr, [&] {
                         if (++runs == 1)
                             cancel = true;
                     }};
    const QString cut = BIN_To_VbUnicode(QByteArray(32 * 100, 'A'), run).toString();
    EXPECT_EQ(cut, QString("41").repeated(32) + "\r\n") << "stops after the first line";
}

} // namespace
} // namespace textcompare
