#include "common/code_conversion.h"

#include "common/non_code_class.h"
#include "platform/testing/print_to.h"

#include <gtest/gtest.h>

namespace common {
namespace {

// A text long enough to be converted in pieces gives the bytes of a conversion in one
// piece, and a byte that its code does not read, or a character without a form in the
// target, far behind the first piece still tells.
TEST(ConvertCode, PiecesGiveTheBytesOfOnePiece)
{
    NonCodeClass codes;
    QString text;
    while (text.size() < 6'000'000)
        text += u"日本語の行とASCII、半角ｶﾀｶﾅ。\r\nCR だけの行\rLF だけの行\n"_qs;
    const QByteArray sjis = codes.VbUnicode_To_SJIS(text);
    const QByteArray euc = codes.VbUnicode_To_EUC(text);
    const QByteArray utf8 = codes.VbUnicode_To_UTF8(text, true);
    const QString lf = NonCodeClass::ChangeLineEnds(text, u"\n");
    const QString crLf = NonCodeClass::ChangeLineEnds(text, u"\r\n");
    const struct
    {
        const char *name;
        QStringList codes;
        QByteArray bytes;
        QString target;
        QString lineEnd;
        const char *read;
        QByteArray expected;
    } cases[] = {
        {"Shift-JIS to UTF-8", {"SJIS"}, sjis, "UTF8", "\n", "SJIS", codes.VbUnicode_To_UTF8(lf, false)},
        {"EUC to UTF-16", {"EUC"}, euc, "UNICODE", "\r\n", "EUC", codes.VbUnicode_To_UNICODE(crLf, false)},
        {"UTF-8 with its mark to EUC", {"UTF8"}, utf8, "EUC", "\n", "UTF8", codes.VbUnicode_To_EUC(lf)},
        {"Shift-JIS to JIS, in one piece", {"SJIS"}, sjis, "JIS", "\n", "SJIS", codes.VbUnicode_To_JIS(lf)},
        {"a byte UTF-8 does not read near the end: the next code", {"UTF8", "SJIS"}, sjis.chopped(40) + "\xFF" + sjis.right(40),
         "UTF8", "\n", "", QByteArray()},
        {"the next code that reads it", {"UTF8", "SJIS"}, sjis, "UTF8", "\n", "SJIS", codes.VbUnicode_To_UTF8(lf, false)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CodeConversion conversion = ConvertCode(c.codes, c.bytes, c.target, c.lineEnd);
        EXPECT_EQ(conversion.code, c.read);
        EXPECT_EQ(conversion.encoded, !c.expected.isEmpty());
        EXPECT_TRUE(conversion.bytes == c.expected);
    }
    // Files with byte-order marks joined one behind the other: every line starts with
    // U+FEFF, so every piece does. Only the text's first mark is cut; the others stay
    // characters of the text, as in one piece.
    QString joined;
    while (joined.size() < 5'000'000)
        joined += u"\uFEFF結合された行\n"_qs;
    const QByteArray joinedBytes = joined.toUtf8();
    const CodeConversion sameCode = ConvertCode({"UTF8"}, joinedBytes, "UTF8", u"\n");
    EXPECT_GT(joinedBytes.size(), 12 << 20);
    EXPECT_TRUE(sameCode.bytes == joinedBytes.sliced(3));
    const CodeConversion toEuc = ConvertCode({"UTF8"}, joinedBytes, "EUC", u"\n");
    EXPECT_FALSE(toEuc.encoded);
    const QByteArray late = codes.VbUnicode_To_UTF8(text + u"😀\n"_qs + text, false);
    const CodeConversion unencodable = ConvertCode({"UTF8"}, late, "SJIS", u"\n");
    EXPECT_EQ(unencodable.code, "UTF8");
    EXPECT_FALSE(unencodable.encoded);
    EXPECT_TRUE(unencodable.bytes.isEmpty());
}

// A conversion to UTF-8 writes its bytes and line ends in one pass: the same bytes as the
// line ends changed first and the text written in UTF-8 then, for every kind of line end
// wherever it stands among ASCII runs, two-, three- and four-byte characters; a lone
// surrogate has no UTF-8 form and is refused.
TEST(ConvertCode, Utf8InOnePassGivesTheBytesOfTwo)
{
    NonCodeClass codes;
    const QString texts[] = {
        u"0123456\r\n89abcdef\r0123456789abcde\n\n\r\r\n"_qs,
        u"\r\nplain ASCII words of more than eight letters\r"_qs,
        u"été Ωμέγα 日本語 😀 mixed\r\nline\rline\nend"_qs,
        u"😀😀😀😀😀😀😀😀\r"_qs,
        u"12345678\r"_qs,
        u"\r"_qs,
        QString(),
    };
    for (const QString &text : texts) {
        for (const char16_t *lineEnd : {u"\n", u"\r", u"\r\n"}) {
            SCOPED_TRACE(text.toStdString() + " / " + QString::fromUtf16(lineEnd).toUtf8().toHex().toStdString());
            const QByteArray utf16 = codes.VbUnicode_To_UNICODE(text, false);
            const CodeConversion conversion = ConvertCode({"UNICODE"}, utf16, "UTF8", lineEnd);
            EXPECT_TRUE(conversion.encoded);
            EXPECT_EQ(conversion.bytes, codes.VbUnicode_To_UTF8(NonCodeClass::ChangeLineEnds(text, lineEnd), false));
        }
    }
    const QString loneSurrogate = u"abc"_qs + QChar(0xD800) + u"defghijk\n"_qs;
    bool clean = true;
    EncodeText("UTF8", loneSurrogate, clean);
    const CodeConversion refused
        = ConvertCode({"UNICODE"}, codes.VbUnicode_To_UNICODE(loneSurrogate, false), "UTF8", u"\n");
    EXPECT_EQ(refused.code, "UNICODE");
    EXPECT_FALSE(clean);
    EXPECT_FALSE(refused.encoded);
}

} // namespace
} // namespace common
