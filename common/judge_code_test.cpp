/*
 * Checks the character-code judge in two ways. Fixed cases pin single scoring rules, ties, the
 * UTF-8 and UTF-7 rules and JudgeText's doubt flag against hand-counted points. Namespace
 * reference then re-walks every scorer byte by byte in integer half points, and
 * expectSameAsReference compares the judge with it on generated inputs: scores must match bit for
 * bit, JudgeCode must be an answer reference::judgeCodes allows, and JudgedBinary must agree with
 * JudgeCode. SampleMaker draws those inputs from a fixed seed, so every run sees the same bytes,
 * and encodedTexts supplies one Japanese text in each code.
 */
#include "common/judge_code.h"

#include "platform/code_page.h"
#include "platform/jis_codec.h"
#include "platform/testing/print_to.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

namespace common {
namespace {

// Lets a case spell bytes as numbers, NUL and bytes above 0x7F included, without string escapes;
// each value keeps only its low eight bits once cast to char.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes.append(static_cast<char>(value));
    return bytes;
}

// The header's score formula, worked the other way: 4 points over 4 bytes give 50, 4 points over 2
// bytes give 100. The fixed cases pass their own size as the window, which holds only because each
// of them is far shorter than JudgeWindowSize.
double scoreOf(double points, qsizetype windowSize)
{
    return points * 100.0 / (double(windowSize) * 2.0);
}

// Pairs a code name with its scorer; std::function lets the plain functions of the header sit in
// one table.
struct Scorer
{
    const char *name;
    std::function<double(QByteArrayView)> score;
};

// Listed in the header's declaration order, not the tie order; lookups go by name alone.
const Scorer Scorers[] = {
    {"SJIS", ScoreSjis}, {"JIS", ScoreJis},   {"EUC", ScoreEuc},    {"UNICODE", ScoreUnicode},
    {"UTF7", ScoreUtf7}, {"UTF8", ScoreUtf8}, {"BIN", ScoreBinary},
};

// Linear search by name; an unknown name records a test failure and scores 0, so a mistyped case
// fails instead of passing silently.
double scoreNamed(const char *name, QByteArrayView bytes)
{
    for (const Scorer &scorer : Scorers) {
        if (qstrcmp(scorer.name, name) == 0)
            return scorer.score(bytes);
    }
    ADD_FAILURE() << "no scorer " << name;
    return 0.0;
}

// Each case gives the points counted by hand. For "Shift-JIS reading of the same", the ten JIS
// bytes read as Shift-JIS give ESC 0.5, "$B0!0!" six points, ESC 0.5, "(B" two points: 9 points, a
// score of 9 × 100 / 20 = 45.
TEST(JudgeCode, ScoresOfSingleRules)
{
    const struct
    {
        const char *name;
        const char *scorer;
        QByteArray bytes;
        double points;
    } cases[] = {
        {"printable, TAB, CR, LF give 1", "SJIS", "a\t\r\n", 4},
        {"other control bytes give 0.5", "SJIS", bytesOf({0x00, 0x07, 0x7F}), 1.5},
        {"form feed gives 1 as TAB does", "SJIS", "a\f\t", 3},
        {"form feed in EUC", "EUC", "\f", 1},
        {"form feed in JIS", "JIS", "\f", 1},
        {"form feed in UTF-7", "UTF7", "\f", 1},
        {"form feed in UTF-8", "UTF8", "\f", 1},
        {"binary form feed", "BIN", "\f\t", 2},
        {"UTF-16 form feed", "UNICODE", bytesOf({0x0C, 0x00}), 4},
        {"Shift-JIS pair", "SJIS", bytesOf({0x88, 0x9F}), 4},
        {"Shift-JIS bad trail", "SJIS", bytesOf({0x88, 0x20}), -4},
        {"Shift-JIS lead at the end", "SJIS", bytesOf({0x41, 0x88}), 1},
        {"Shift-JIS bytes that are never characters", "SJIS", bytesOf({0x80, 0xA0, 0xF0, 0xFF}), 0},
        {"EUC pair read by SJIS as katakana", "SJIS", bytesOf({0xB0, 0xA1}), 2},
        {"EUC pair", "EUC", bytesOf({0xB0, 0xA1}), 4},
        {"Shift-JIS pair read by EUC", "EUC", bytesOf({0x88, 0x9F}), 0},
        {"EUC bad trail", "EUC", bytesOf({0xB0, 0x41}), -4},
        {"EUC katakana", "EUC", bytesOf({0x8E, 0xB1}), 4},
        {"EUC bad katakana", "EUC", bytesOf({0x8E, 0xE0}), -4},
        {"EUC three bytes", "EUC", bytesOf({0x8F, 0xB0, 0xA1}), 6},
        {"EUC bad three bytes", "EUC", bytesOf({0x8F, 0xB0, 0x41}), -6},
        {"EUC three bytes cut", "EUC", bytesOf({0x8F, 0xB0}), 0},
        {"UTF-8 three bytes", "UTF8", bytesOf({0xE3, 0x81, 0x82}), 6},
        {"UTF-8 cut sequence", "UTF8", bytesOf({0xE3, 0x81}), 0},
        {"UTF-8 two bytes", "UTF8", bytesOf({0xC3, 0xA9}), 4},
        {"UTF-8 four bytes", "UTF8", bytesOf({0xF0, 0x9F, 0x98, 0x80}), 8},
        {"UTF-8 five bytes", "UTF8", bytesOf({0xF8, 0x80, 0x80, 0x80, 0x80}), 10},
        {"UTF-8 six bytes", "UTF8", bytesOf({0xFC, 0x80, 0x80, 0x80, 0x80, 0x80}), 12},
        {"UTF-8 lead without continuation", "UTF8", bytesOf({0xE3, 0x41, 0x42}), 2},
        {"JIS escape and pairs", "JIS", "\x1B$B0!0!\x1B(B", 6 + 4 + 4 + 6},
        {"Shift-JIS reading of the same", "SJIS", "\x1B$B0!0!\x1B(B", 0.5 + 2 + 4 + 0.5 + 2},
        {"unknown escape scores nothing", "JIS", "\x1B(Z", 2},
        {"unknown escape keeps the double-byte mode", "JIS", "\x1B$B\x1B(Z0!", 6 + 4 + 4},
        {"escape too near the end", "JIS", "a\x1B$", 2},
        {"katakana mode", "JIS", "\x1B(I1_`", 6 + 1 + 1 + 0},
        {"double-byte mode odd byte", "JIS", "\x1B$@0", 6},
        {"JIS X 0212 mode", "JIS", "\x1B$D0!", 6 + 4},
        {"UTF-7 empty run", "UTF7", "+-", 4},
        {"UTF-7 closed run", "UTF7", "+AGE-", 10},
        {"UTF-7 run with bits left over", "UTF7", "+AGF-", 0},
        {"UTF-7 run with six bits left", "UTF7", "+AAAAA-", 0},
        {"UTF-7 run too short", "UTF7", "+AG-", 0},
        {"UTF-7 run dropped by a space", "UTF7", "+AGE a", 1},
        {"UTF-7 minus outside a run", "UTF7", "a-", 2},
        {"UTF-7 run open at the end", "UTF7", "a+AGE", 1},
        {"UTF-7 plus inside a run", "UTF7", "+A+E-", 10},
        {"binary control bytes", "BIN", bytesOf({0x00, 0x1B, 0x7F, 0x09, 0x41, 0xFF}), 2 + 2 + 2 + 1 + 1 + 1},
        {"UTF-16 unit that looks like two single bytes", "UNICODE", bytesOf({0x00, 0x4E}), 1.5},
        {"UTF-16 unit in the skipped range", "UNICODE", "AB", 0},
        {"UTF-16 ASCII character", "UNICODE", bytesOf({0x41, 0x00}), 4},
        {"UTF-16 control character", "UNICODE", bytesOf({0x07, 0x00}), 1},
        {"UTF-16 line end", "UNICODE", bytesOf({0x0A, 0x00, 0x0D, 0x00}), 8},
        {"UTF-16 hiragana with a low byte up to 0x7E", "UNICODE", bytesOf({0x42, 0x30}), 2},
        {"UTF-16 hiragana with a high low byte", "UNICODE", bytesOf({0x93, 0x30}), 4},
        {"UTF-16 question mark", "UNICODE", bytesOf({0x3F, 0x00}), 0},
        {"UTF-16 hangul is not scored", "UNICODE", bytesOf({0x00, 0xAC}), 0},
        {"UTF-16 lone surrogate", "UNICODE", bytesOf({0x00, 0xD8}), 0},
        {"UTF-16 odd last byte", "UNICODE", bytesOf({0x41, 0x00, 0x42}), 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_DOUBLE_EQ allows a few units in the last place; the bit-exact comparison is made
        // in expectSameAsReference.
        EXPECT_DOUBLE_EQ(scoreNamed(c.scorer, c.bytes), scoreOf(c.points, c.bytes.size()));
    }
}

// Walks all 65536 little-endian units: a unit whose high byte falls in one of three ranges scores
// 0 in ScoreUnicode, any other scores what ScoreUnicodeChar gives it over a two-byte window.
TEST(JudgeCode, UnicodeScoresEveryUnitByItsCharacterRule)
{
    for (int unit = 0; unit < 0x10000; ++unit) {
        const auto high = static_cast<uchar>(unit >> 8);
        // The complement of the ranges that reference::scoreUnicode scores (0x00 to 0x33, 0x4E to
        // 0x9F, 0xD8 to 0xDF, 0xF8 to 0xFF).
        const bool skipped = (high >= 0x34 && high <= 0x4D) || (high >= 0xA0 && high <= 0xD7) || (high >= 0xE0 && high <= 0xF7);
        const QByteArray bytes = bytesOf({unit & 0xFF, unit >> 8});
        const double expected = skipped ? 0.0 : scoreOf(ScoreUnicodeChar(bytes, 0), 2);
        // ASSERT stops at the first unit that differs, so one fault does not print thousands of
        // failures.
        ASSERT_DOUBLE_EQ(ScoreUnicode(bytes), expected) << "unit " << unit;
    }
}

TEST(JudgeCode, WindowStopsAtOneHundredThousandBytes)
{
    // 99999 'a' bytes put the next byte on the window's last position, index 99999.
    const QByteArray prefix(JudgeWindowSize - 1, 'a');
    const QByteArray withTrail = prefix + bytesOf({0x88, 0x9F});
    // The lead at index 99999 takes its trail from index 100000, behind the window: 99999 + 4
    // points over a window of 100000.
    EXPECT_DOUBLE_EQ(ScoreSjis(withTrail), scoreOf(JudgeWindowSize - 1 + 4, JudgeWindowSize));
    const QByteArray leadLast = prefix + bytesOf({0x88});
    // A lead with nothing behind it scores 0, like any lone byte of 0x80 or above, so only the
    // 99999 letters count.
    EXPECT_DOUBLE_EQ(ScoreSjis(leadLast), scoreOf(JudgeWindowSize - 1, JudgeWindowSize));
    const QByteArray controlsBehind = QByteArray(JudgeWindowSize, 'a') + QByteArray(5000, '\0');
    // The 5000 NUL bytes lie behind the window: only the 100000 letters count, one point each,
    // giving 50.
    EXPECT_DOUBLE_EQ(ScoreBinary(controlsBehind), 50.0);
    // SJIS and BIN both score 50; BIN needs a score strictly above the text codes, so the tie goes
    // to SJIS.
    EXPECT_EQ(JudgeCode(controlsBehind, true), "SJIS");
}

// C2 A1 scores 4 points in both UTF-8 and EUC, and UTF-8 comes first in the tie order, yet EUC is
// expected: EUC reads the pair too, so the readings decide. E3 81 82 E3 81 82 80 is no UTF-8
// because of its last byte: Shift-JIS reads three pairs and UTF-8 two sequences of three, 12
// points each, and the tie goes to SJIS.
TEST(JudgeCode, TiesAndTheBinaryRule)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool checkBin;
        const char *expected;
    } cases[] = {
        {"plain ASCII", "Hello, world.\r\n", false, "SJIS"},
        {"plain ASCII with BIN allowed", "Hello, world.\r\n", true, "SJIS"},
        {"ASCII source with a page break", "int main();\r\n\f\r\nint x;\r\n", true, "SJIS"},
        {"NUL bytes with BIN allowed", QByteArray(10, '\0'), true, "BIN"},
        {"NUL bytes without", QByteArray(10, '\0'), false, "SJIS"},
        {"UTF-8 and EUC tie, a kanji in EUC and a lone ¡ in UTF-8", bytesOf({0xC2, 0xA1}), false, "EUC"},
        {"Shift-JIS and UTF-8 tie, not UTF-8", bytesOf({0xE3, 0x81, 0x82, 0xE3, 0x81, 0x82, 0x80}), false, "SJIS"},
        {"JIS", "\x1B$B0!0!\x1B(B", false, "JIS"},
        {"EUC", bytesOf({0xB0, 0xA1}), false, "EUC"},
        {"UTF-16", bytesOf({0x93, 0x30, 0x93, 0x30}), false, "UNICODE"},
        {"UTF-16 big-endian behind its mark", bytesOf({0xFE, 0xFF, 0x30, 0x42, 0x00, 0x0D, 0x00, 0x0A}), true,
         "UNICODE"},
        {"UTF-16 little-endian behind its mark", bytesOf({0xFF, 0xFE, 0x0D, 0x00, 0x0A, 0x00}), true, "UNICODE"},
        {"empty", QByteArray(), true, "SJIS"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JudgeCode(c.bytes, c.checkBin), c.expected);
        // The order of preference starts with the judged code; "BIN" and a UTF-16 mark
        // stand alone.
        const QStringList codes = JudgeCodes(c.bytes, c.checkBin);
        EXPECT_EQ(codes.constFirst(), c.expected);
        // Only "BIN" and a UTF-16 byte-order mark give a list of one code; any other judgement
        // lists the six text codes and never BIN.
        const bool alone =
            codes.constFirst() == "BIN" || c.bytes.startsWith("\xFF\xFE") || c.bytes.startsWith("\xFE\xFF");
        // Behind SJIS, UTF8 has the same score and so comes second; the rest follow by score,
        // equal scores in the tie order.
        EXPECT_EQ(codes.size(), alone ? 1 : 6);
    }
    // Behind the judged code, the others by score, ties in the same order.
    EXPECT_EQ(JudgeCodes(bytesOf({0xE3, 0x81, 0x82, 0xE3, 0x81, 0x82, 0x80}), true),
              QStringList({"SJIS", "UTF8", "UNICODE", "JIS", "UTF7", "EUC"}));
}

// Valid UTF-8 with a multi-byte sequence is UTF-8 whatever the scores; the whole bytes
// given decide, not only the window. UTF-7 needs an encoded run: "+-" alone is a plus sign.
TEST(JudgeCode, Utf8TextsAndUtf7Runs)
{
    // 100010 'a' bytes push the three-byte quote past the window. Given whole, the UTF-8 rule sees
    // it and answers UTF8; cut to the window, only ASCII is left and SJIS wins the tie.
    const QByteArray pastWindow = QByteArray(JudgeWindowSize + 10, 'a') + "\xE2\x80\x99";
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *expected;
    } cases[] = {
        {"Shift-JIS tie of a letter behind C5 81", "\xC5\x81ukasz", "UTF8"},
        {"Shift-JIS ahead of a quote E2 80 99", "module\xE2\x80\x99s", "UTF8"},
        {"only past the window, whole text given", pastWindow, "UTF8"},
        {"only past the window, window given", pastWindow.first(JudgeWindowSize), "SJIS"},
        {"Shift-JIS tie, same bytes twice", bytesOf({0xE3, 0x81, 0x82, 0xE3, 0x81, 0x82}), "UTF8"},
        {"sequence cut by the end of a block", "\xE3\x81\x82\xE3\x81", "UTF8"},
        {"tree drawing with \"+--\"", "+-- a\n+-- b\n", "SJIS"},
        {"UTF-7 run", "+ZeVnLIqe-", "UTF7"},
        {"UTF-7 runs ended by other bytes", "+ZeVnLIqe +MMYwrTC5MMg.\r\n", "UTF7"},
        {"a telephone number is no UTF-7 run", "call +4912345678 now\r\n", "SJIS"},
        // A "+" before a word or a number of an ASCII text makes a well-formed run too.
        {"a word in small letters closed by '-'", "b = a+abs-c\n", "SJIS"},
        {"a word in small letters before a space", "see the result+its own log\n", "SJIS"},
        {"figures and plus signs", "sum (1200+31+47+52-640)\n", "SJIS"},
        {"a piece of a base64 string", "key \"AAAAAAAAAAEvJp6D+zaQ\"\n", "SJIS"},
        {"UTF-7 of Korean ended by a space", "+1VytbcW0 text\n", "UTF7"},
        {"UTF-7 of an accented letter in a word", "caf+AOk au lait\n", "UTF7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each of these cases is meant to be clear: the first code is checked, and JudgeText must
        // raise no doubt.
        const QStringList codes = JudgeCodes(c.bytes, true);
        EXPECT_EQ(codes.value(0), c.expected);
        EXPECT_FALSE(JudgeText(c.bytes, true).inDoubt());
        // The six text codes appear once each, even where the UTF-8 rule or the UTF-7 weighing
        // moves a code to the front.
        QStringList distinct = codes;
        distinct.removeDuplicates();
        EXPECT_EQ(distinct.size(), 6);
    }
}

// Bytes that UTF-8 reads and Shift-JIS or EUC reads too are read in the code whose
// reading is likelier text; a judgement where no reading is clearly text is in doubt, as
// is one of bytes that Shift-JIS and EUC both read where the judged code's reading is not
// clearly the likelier.
TEST(JudgeCode, TextsThatTwoCodesRead)
{
    // Both lambdas encode through the platform code pages and keep only the bytes of the result.
    const auto sjis = [](const QString &text) { return platform::encodeText(platform::CodePage::Cp932, text).bytes; };
    const auto euc = [](const QString &text) { return platform::encodeText(platform::CodePage::EucJp, text).bytes; };
    // 11 bytes × 12000 = 132000 bytes of ASCII, so any text behind it lies outside the window and
    // is seen only by the rules that read all of the bytes.
    const QByteArray asciiLines = QByteArray("plain line\n").repeated(12000);
    // In the log cases each line is 33 bytes: 3000 lines fill 99000 bytes and leave 1000 bytes of
    // the window for the Japanese lines, while 2000 lines (66000 bytes) leave far more.
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *expected;
        bool inDoubt;
    } cases[] = {
        {"Shift-JIS name, UTF-8 从q may be text", sjis(u"莉子"_qs), "SJIS", true},
        {"Shift-JIS word, UTF-8 经] may be text", sjis(u"扈従"_qs), "SJIS", true},
        {"EUC word, UTF-8 ξΩ may be a word", euc(u"両立"_qs), "EUC", true},
        {"EUC word, UTF-8 ñΩ may be letters mixed up", euc(u"単立"_qs), "EUC", true},
        {"EUC word, UTF-8 two combining marks", euc(u"有無"_qs), "EUC", false},
        {"EUC kanji alone, UTF-8 a Cyrillic letter alone", euc(u"丼"_qs), "EUC", true},
        {"EUC kanji alone, UTF-8 a Hebrew letter alone", euc(u"廣"_qs), "EUC", true},
        {"EUC kanji, UTF-8 λ, Shift-JIS ﾎｻ", euc(u"了"_qs), "EUC", true},
        {"EUC kanji, UTF-8 combining marks", euc(u"flag\n有\n無\n"_qs), "EUC", false},
        {"EUC kanji behind an ASCII word, no reading text", euc(u"SQL文"_qs), "EUC", true},
        {"EUC text past the window", asciiLines + euc(u"有無\n"_qs), "EUC", false},
        {"ASCII log ending in EUC lines", QByteArray("12:00:01 job finished, status ok\n").repeated(3000)
                                              + euc(u"ユーザー名を変更しました：齋藤\n"_qs).repeated(100), "EUC", false},
        {"ASCII log ending in Shift-JIS lines", QByteArray("12:00:01 job finished, status ok\n").repeated(3000)
                                                    + sjis(u"ユーザー名を変更しました：齋藤\n"_qs).repeated(100), "SJIS", false},
        {"short ASCII log ending in EUC lines", QByteArray("12:00:01 job finished, status ok\n").repeated(2000)
                                                    + euc(u"ユーザー名を変更しました：齋藤\n"_qs).repeated(100), "EUC", false},
        {"EUC text past the window, UTF-8 ξΩ", asciiLines + euc(u"両立\n"_qs), "EUC", true},
        {"EUC line past the window that Shift-JIS does not read", asciiLines + euc(u"オプションが使われていて、\n"_qs), "EUC", false},
        {"EUC word past the window, Shift-JIS ｴｰﾎｻ", asciiLines + euc(u"完了\n"_qs), "EUC", true},
        {"Shift-JIS half-width katakana, EUC 浪貼, UTF-8 ϲŽ", sjis(u"ﾏｲﾅｽ"_qs), "EUC", true},
        {"Shift-JIS half-width katakana, EUC 筑粟", sjis(u"ﾃﾞｰﾀ"_qs), "EUC", true},
        {"EUC word, Shift-JIS ﾊﾑｹｹ no likely katakana word", euc(u"変更"_qs), "EUC", false},
        {"EUC word, Shift-JIS ｿｷﾊｹ no likely katakana word", euc(u"新聞"_qs), "EUC", false},
        {"EUC word, Shift-JIS ｵ｡ﾇｽ no likely katakana word", euc(u"機能"_qs), "EUC", false},
        {"EUC word of kanji that words have, Shift-JIS ｲﾈｲｰ", euc(u"家屋"_qs), "EUC", false},
        {"EUC word of kanji that words have, Shift-JIS ｻｺｳﾘ", euc(u"産学"_qs), "EUC", false},
        {"EUC word of a kanji pair that words have, Shift-JIS ﾊｿｶﾑ", euc(u"平均"_qs), "EUC", false},
        {"EUC word of a kanji pair that words have, Shift-JIS ﾂｻｳｲ", euc(u"損害"_qs), "EUC", false},
        {"EUC words of kanji pairs joined, Shift-JIS ﾍｹﾊﾘﾂｻｳｲ", euc(u"郵便損害"_qs), "EUC", false},
        {"Shift-JIS half-width katakana word, EUC 参殉", sjis(u"ｻｲｽﾞ"_qs), "EUC", true},
        {"Shift-JIS half-width katakana word, EUC 卞⑯", sjis(u"ﾒﾆｭｰ"_qs), "EUC", true},
        {"Shift-JIS half-width cry ending in a small tsu", sjis(u"ﾎﾞｰｯ"_qs), "EUC", true},
        {"Shift-JIS half-width katakana name, EUC 清僧 a pair no word has", sjis(u"ﾀｶﾁﾎ"_qs), "EUC", true},
        {"Shift-JIS half-width katakana name, EUC 馬頓 a pair no word has", sjis(u"ﾇﾏﾆﾜ"_qs), "EUC", true},
        {"Shift-JIS half-width katakana word, EUC 古缶 a pair no word has", sjis(u"ｸﾅｴﾌ"_qs), "EUC", true},
        {"Shift-JIS half-width katakana word, EUC 筑様 a pair no word has", sjis(u"ﾃﾞﾍﾍ"_qs), "EUC", true},
        {"Shift-JIS half-width katakana word, EUC 勉子 a pair no word has", sjis(u"ﾊﾙｻﾒ"_qs), "EUC", true},
        {"Shift-JIS half-width katakana word, EUC 名夏 a pair no word has", sjis(u"ﾌｾｲﾆ"_qs), "EUC", true},
        {"Shift-JIS half-width katakana names, EUC 清僧 馬頓", sjis(u"ﾀｶﾁﾎ ﾇﾏﾆﾜ\n"_qs), "EUC", true},
        {"Shift-JIS half-width sound said twice", sjis(u"ｿﾜｿﾜ"_qs), "EUC", true},
        {"Shift-JIS half-width sound said twice, a line end behind, EUC 目目", sjis(u"ﾌﾜﾌﾜ\n"_qs), "EUC", true},
        {"Shift-JIS half-width name reading, EUC 坊挟少 no pair words have", sjis(u"ﾋｷｶｴｾｯ\n"_qs), "EUC", true},
        {"Shift-JIS half-width name reading, EUC 牧付 a pair no word has, far ahead", sjis(u"ﾋﾒﾉﾕ\n"_qs), "EUC", true},
        {"Shift-JIS half-width reading, EUC 聞渕⑨ a circled number beside a kanji", sjis(u"ﾊｹﾞｼｭｩ\n"_qs), "EUC", true},
        {"Shift-JIS half-width katakana cut behind a middle dot, EUC 篭汽", sjis(u"ﾏｶｵ･"_qs), "EUC", true},
        {"Shift-JIS message cut behind a middle dot, EUC 篭汽", sjis(u"Error: ﾏｶｵ･\r\n"_qs), "EUC", true},
        {"Shift-JIS piece of a word behind a long mark, EUC 宛", sjis(u"ｰｸ"_qs), "EUC", true},
        {"Shift-JIS piece of a word behind a long mark, EUC 粟抑綾", sjis(u"ｰﾀﾍﾞｰｽ"_qs), "EUC", true},
        {"Shift-JIS piece of a word behind a long mark, EUC 位山 a pair words have", sjis(u"ｰﾌｻｳ"_qs), "EUC", true},
        {"Shift-JIS piece of a word behind a small kana, EUC ┻", sjis(u"ｨｵ"_qs), "EUC", true},
        {"Shift-JIS piece of a word behind a small kana, EUC ⑯", sjis(u"ｭｰ"_qs), "EUC", true},
        {"Shift-JIS half-width brackets, EUC ■", sjis(u"｢｣"_qs), "EUC", true},
        {"EUC half-width katakana, Shift-JIS 叱実叱芝", euc(u"ｶﾀｶﾅ"_qs), "SJIS", true},
        {"EUC half-width piece of a word, Shift-JIS 識柴", euc(u"ｯﾄ"_qs), "SJIS", true},
        {"EUC half-width middle dot, Shift-JIS 磁", euc(u"･"_qs), "SJIS", true},
        {"UTF-8 name, Shift-JIS ﾅ「kasz", u"Łukasz"_qs.toUtf8(), "UTF8", false},
        {"UTF-8 quote, Shift-JIS module窶冱", u"module’s"_qs.toUtf8(), "UTF8", false},
        {"UTF-8 Japanese, Shift-JIS 繝輔ぃ繧､繝ｫ", u"ファイル"_qs.toUtf8(), "UTF8", false},
        {"UTF-8 half-width katakana, EUC reads control characters", u"ﾁｶｸｾｲ"_qs.toUtf8(), "UTF8", false},
        {"UTF-8 kanji of one JIS row, Shift-JIS 菴乗園", u"住所"_qs.toUtf8(), "UTF8", true},
        {"UTF-8 word behind a byte-order mark, EUC 鏤水？", u"\uFEFF塩"_qs.toUtf8(), "UTF8", false},
        {"UTF-8 accented word, EUC caf and a kanji", u"café"_qs.toUtf8(), "UTF8", false},
        {"UTF-8 guillemets", u"«Files»"_qs.toUtf8(), "UTF8", false},
        {"UTF-8 Greek word", u"Ωμέγα"_qs.toUtf8(), "UTF8", false},
        {"UTF-8 Cyrillic name", u"Дмитрий"_qs.toUtf8(), "UTF8", false},
        {"UTF-8 copyright sign alone among words, EUC 息", u"Copyright © 2001 Keith"_qs.toUtf8(), "UTF8", true},
        {"EUC kanji behind a label, UTF-8 ì", euc(u"status: 狸\n"_qs), "UTF8", true},
        {"Shift-JIS half-width katakana behind a label, UTF-8 о", sjis(u"kana: ﾐｾ\n"_qs), "UTF8", true},
        {"Shift-JIS half-width katakana word, UTF-8 an Arabic letter with a Thaana mark", sjis(u"ﾘｸﾞｰﾘｱ\n"_qs), "UTF8", true},
        {"UTF-8 Greek letter as a symbol in code, EUC 了", u"    (r'λ', Keyword),\n"_qs.toUtf8(), "UTF8", true},
        {"UTF-8 unit behind a letter, EUC k立", asciiLines + u"R1 = 4.7kΩ\n"_qs.toUtf8(), "UTF8", false},
        {"UTF-8 unit, shown as such, EUC 袖立", u"µΩ"_qs.toUtf8(), "UTF8", true},
        {"UTF-8 resistance, shown as such, EUC 10立", u"10Ω"_qs.toUtf8(), "UTF8", true},
        {"UTF-8 bullets between ASCII", u"%-A\\ \\ ●\\ Console,\n\\ \\ ●\\ %m,"_qs.toUtf8(), "UTF8", false},
        {"UTF-8 letters past the window", asciiLines + u"Mannsåker, Mengué\n"_qs.toUtf8(), "UTF8", false},
        {"no reading is text, UTF-8 stays first", u"doesnմ correspond"_qs.toUtf8(), "UTF8", true},
        {"UTF-7 ò or an abbreviation", "REST+API-based\n", "SJIS", true},
        {"UTF-7 kana or an abbreviation, among words", "a+abs-c +MG4-\n", "SJIS", true},
        {"UTF-7 of rare kanji, or a name", "item+intToStr(i)\n", "SJIS", true},
        {"UTF-7 kanji beside a word in small letters", "+ZeVnLIqe +abs-\n", "UTF7", true},
    };
    // Besides the first code and the doubt flag, JudgeCodes must return exactly the list that
    // JudgeText holds.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CodeJudgement judgement = JudgeText(c.bytes, true);
        EXPECT_EQ(judgement.codes.value(0), c.expected);
        EXPECT_EQ(judgement.inDoubt(), c.inDoubt);
        EXPECT_EQ(JudgeCodes(c.bytes, true), judgement.codes);
    }
}

// UTF-8 texts that Shift-JIS or EUC read too are never read in another code for a write:
// the judge names UTF-8, or names the other code in doubt. The first cases were rewritten
// as other characters once; the rest were picked apart from any table the judge was built
// on, to stand for texts it was not tuned to.
TEST(JudgeCode, NoUtf8TextIsReadInAnotherCodeWithoutDoubt)
{
    // 44 bytes a line × 2300 = 101200 bytes, past the window, so the UTF-8 names appended behind
    // it lie outside the window.
    const QByteArray asciiLog = QByteArray("2026-01-05 12:00:01 job finished, status ok\n").repeated(2300);
    // Each name becomes one UTF-8 line behind a label, in the manner of a log that reports changed
    // user names.
    QByteArray names;
    for (const char16_t *name : {u"齋藤", u"渡邊", u"髙橋", u"黑田", u"澤田", u"鼈甲", u"研鑚", u"學", u"濱口", u"國枝"})
        names += (u"ユーザー名: "_qs + QString::fromUtf16(name) + u'\n').toUtf8();
    // The hex case holds U+FFFD, which the header says keeps the readings of Shift-JIS and EUC
    // from deciding.
    const QByteArray reported[] = {
        u"學学"_qs.toUtf8(), u"鼈甲"_qs.toUtf8(), u"研鑚"_qs.toUtf8(), u"澤沢"_qs.toUtf8(), u"齋藤"_qs.toUtf8(),
        u"黑田"_qs.toUtf8(), u"Ω"_qs.toUtf8(), u"10Ω"_qs.toUtf8(), u"ï"_qs.toUtf8(), u"fork 失败"_qs.toUtf8(),
        u"%u 字节"_qs.toUtf8(), asciiLog + names, QByteArray::fromHex("cca4efbfbdefbfbd0a") /* U+FFFD, EUC 未鐃緒申 */,
    };
    // Short UTF-8 texts of names, units, signs, box drawing and letters of several alphabets,
    // whose bytes Shift-JIS or EUC may read too.
    const QStringList unseen = {
        u"國分"_qs, u"櫻井"_qs, u"邊見"_qs, u"廣瀬"_qs, u"齊藤"_qs, u"龍之介"_qs, u"文件已保存"_qs, u"无法打开"_qs,
        u"错误"_qs, u"파일"_qs, u"μΩ"_qs, u"кВт"_qs, u"Привет"_qs, u"Ærøskøbing"_qs, u"naïve"_qs, u"±5%"_qs,
        u"20°C"_qs, u"①②"_qs, u"→"_qs, u"★"_qs, u"│ ├─"_qs, u"ß"_qs, u"æ"_qs, u"ŋ"_qs, u"ǒ"_qs, u"ə"_qs,
        u"Ÿ"_qs, u"Ł"_qs, u"ł"_qs, u"č"_qs, u"§3"_qs, u"¥100"_qs, u"ǎ"_qs, u"Ω·m"_qs, u"Åsa"_qs, u"Øre"_qs,
    };
    QList<QByteArray> texts(std::begin(reported), std::end(reported));
    for (const QString &text : unseen)
        texts.append(text.toUtf8());
    for (const QByteArray &bytes : std::as_const(texts)) {
        // Traces the last 60 bytes decoded as UTF-8, so the long log case shows its names instead
        // of the ASCII lines ahead of them.
        SCOPED_TRACE(QString::fromUtf8(bytes.right(60)).toStdString());
        const CodeJudgement judgement = JudgeText(bytes, true);
        // A UTF-8 text may be judged another code only with doubt raised, so a writer can stop
        // before rewriting it in that code.
        EXPECT_TRUE(judgement.codes.constFirst() == u"UTF8" || judgement.inDoubt())
            << judgement.codes.constFirst().toStdString();
        EXPECT_EQ(JudgeCodes(bytes, true).constFirst(), judgement.codes.constFirst());
    }
}

TEST(JudgeCode, PlainAsciiScoresFiftyEverywhere)
{
    // Printable ASCII and CR LF earn one point per byte in each byte-wise scorer: 50.
    const QByteArray ascii = "The quick brown fox, 1234567890.\r\n";
    for (const Scorer &scorer : Scorers) {
        SCOPED_TRACE(scorer.name);
        // UTF-16 reads the text as pairs of ASCII bytes; the header gives such a unit at most 2
        // points for its two bytes and skipped units none, so its score stays at or below 50.
        if (qstrcmp(scorer.name, "UNICODE") == 0)
            EXPECT_LE(scorer.score(ascii), 50.0);
        else
            EXPECT_DOUBLE_EQ(scorer.score(ascii), 50.0);
    }
}

// C2 A1 gives 4 points in both codes (100 each); E3 81 82 E3 81 82 gives 12 in both (three
// Shift-JIS pairs, two UTF-8 sequences of three). Ten NUL bytes give 2 binary points each (100)
// and half a Shift-JIS point each (25).
TEST(JudgeCode, TiedScoresAreReallyTied)
{
    const QByteArray utf8AndEuc = bytesOf({0xC2, 0xA1});
    EXPECT_DOUBLE_EQ(ScoreUtf8(utf8AndEuc), ScoreEuc(utf8AndEuc));
    const QByteArray sjisAndUtf8 = bytesOf({0xE3, 0x81, 0x82, 0xE3, 0x81, 0x82});
    EXPECT_DOUBLE_EQ(ScoreSjis(sjisAndUtf8), ScoreUtf8(sjisAndUtf8));
    EXPECT_DOUBLE_EQ(ScoreBinary(QByteArray(10, '\0')), 100.0);
    EXPECT_DOUBLE_EQ(ScoreSjis(QByteArray(10, '\0')), 25.0);
}

// Text of a Japanese README as such files are written: sentences of kanji and kana with
// ASCII words, half-width katakana and numbers, lines ended by CR LF.
QString japaneseText()
{
    // Repeated to make the long samples of the encoding tests; holds a "+" only as ASCII and every
    // kind of character the encoders must turn into bytes.
    return QStringLiteral("このプログラムは二つのフォルダを比較して、違いのあるファイルを一覧に表示します。\r\n"
                          "設定ファイル Dirgleam.ini は実行ファイルと同じフォルダに置かれます。\r\n"
                          "ﾃｷｽﾄ差分表示ツールで、選択した行のファイルを開くことができます。\r\n"
                          "対応する文字コード：シフトJIS、JIS、EUC、UTF-8、UTF-7、UTF-16。\r\n"
                          "バージョン 1.2.3 (2024年) 著作権表示と使用条件は同梱の文書を参照してください。\r\n");
}

// Each code is judged on a short phrase, one README and a text of at least 200000 characters,
// whose bytes run past the window in every code.
TEST(JudgeCode, JudgesEncodedSamplesShortAndLong)
{
    QString longText;
    while (longText.size() < 200000)
        longText += japaneseText();
    const struct
    {
        const char *expected;
        std::function<QByteArray(const QString &)> encode;
    } codes[] = {
        {"SJIS", [](const QString &text) { return platform::encodeText(platform::CodePage::Cp932, text).bytes; }},
        {"EUC", [](const QString &text) { return platform::encodeText(platform::CodePage::EucJp, text).bytes; }},
        {"JIS", [](const QString &text) { return platform::encodeJis(text).bytes; }},
        {"UTF8", [](const QString &text) { return platform::encodeText(platform::CodePage::Utf8, text).bytes; }},
        {"UTF7", [](const QString &text) { return platform::encodeText(platform::CodePage::Utf7, text).bytes; }},
        {"UNICODE",
         [](const QString &text) {
             // The raw UTF-16 units as they lie in memory, with no byte-order mark, so only the
             // scores can find UNICODE.
             return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
         }},
    };
    const QString samples[] = {u"比較結果をファイルに書き出します"_qs, japaneseText(), longText};
    for (const auto &code : codes) {
        for (const QString &sample : samples) {
            SCOPED_TRACE(std::string(code.expected) + " of " + std::to_string(sample.size()) + " characters");
            const QByteArray bytes = code.encode(sample);
            // The same answer is expected whether BIN is scored or not: no text sample may score
            // as binary.
            EXPECT_EQ(JudgeCode(bytes, true), code.expected);
            EXPECT_EQ(JudgeCode(bytes, false), code.expected);
        }
    }
}

TEST(JudgeCode, HalfWidthKatakana)
{
    // The same encoders as the two-code test, for the half-width katakana cases.
    const auto sjis = [](const QString &text) { return platform::encodeText(platform::CodePage::Cp932, text).bytes; };
    const auto euc = [](const QString &text) { return platform::encodeText(platform::CodePage::EucJp, text).bytes; };
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *expected;
    } cases[] = {
        // Shift-JIS katakana bytes lie in 0xA1 to 0xDF, so two of them also make an EUC pair
        // (+4 against +2): katakana alone reads as EUC.
        {"Shift-JIS katakana alone", sjis(u"ｶﾀｶﾅ ﾃｷｽﾄ"_qs), "EUC"},
        {"Shift-JIS katakana among kanji", sjis(u"半角ｶﾀｶﾅを含む文章です。"_qs), "SJIS"},
        // EUC katakana is 0x8E and a byte of 0xA1 to 0xDF: also a valid Shift-JIS pair, and the
        // tie goes to SJIS.
        {"EUC katakana alone", euc(u"ｶﾀｶﾅ"_qs), "SJIS"},
        {"EUC katakana among kanji", euc(u"半角ｶﾀｶﾅを含む文章です。"_qs), "EUC"},
        {"JIS katakana", platform::encodeJis(u"ｶﾀｶﾅﾃｷｽﾄ"_qs).bytes, "JIS"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Half-width katakana alone is read in the other code; among kanji and kana it is read in
        // its own.
        EXPECT_EQ(JudgeCode(c.bytes, true), c.expected);
    }
}

// The scorers as plain walks, one per code over the window, so that the block-wise
// scorers can be checked against them on any input.
namespace reference {

using HalfPoints = qint64;

struct Sample
{
    // Points at the caller's bytes; a Sample must not outlive them.
    const uchar *data;
    qsizetype size;
    // min(size, JudgeWindowSize): where each walk stops starting sequences.
    qsizetype windowEnd;

    explicit Sample(QByteArrayView bytes)
        : data(reinterpret_cast<const uchar *>(bytes.data())), size(bytes.size()),
          windowEnd(std::min(bytes.size(), JudgeWindowSize))
    {
    }
    // Counts the bytes behind `index` in the whole array, not the window, so a sequence started
    // inside the window may take its remaining bytes from behind it; with size 10 and index 8 it
    // is 1.
    qsizetype after(qsizetype index) const { return size - index - 1; }
    // Half points × 25 / window equals points × 100 / (window × 2), since half points are twice
    // the points: 8 half points over 2 bytes give 100. An empty window gives 0 instead of a
    // division by zero.
    double score(HalfPoints half) const { return windowEnd == 0 ? 0.0 : double(half) * 25.0 / double(windowEnd); }
};

// Both bounds are inclusive.
bool inRange(uchar byte, uchar low, uchar high)
{
    return byte >= low && byte <= high;
}

// TAB, LF, form feed and CR: the control bytes that score as text.
bool isTextControl(uchar byte)
{
    return byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D;
}

// In half points: 2 for printable ASCII and the text controls, 1 for other controls and DEL, 0 for
// every byte of 0x80 or above.
int singleByte(uchar byte)
{
    if (inRange(byte, 0x20, 0x7E) || isTextControl(byte))
        return 2;
    return byte < 0x20 || byte == 0x7F ? 1 : 0;
}

// -1 for a byte outside the alphabet. "+" is in it, so a "+" inside a run carries the run on
// ("+A+E-" scores as a closed run).
int base64Value(uchar byte)
{
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    return int(alphabet.indexOf(char(byte)));
}

// A lead of 0x81 to 0x9F or 0xE0 to 0xEF takes the next byte whenever one follows: a trail of 0x40
// to 0x7E or 0x80 to 0xFC gives +4 points, any other -4, and both bytes are used up either way, so
// 88 20 gives -4 and the space earns nothing.
double scoreSjis(QByteArrayView bytes)
{
    const Sample sample(bytes);
    HalfPoints half = 0;
    qsizetype index = 0;
    while (index < sample.windowEnd) {
        const uchar byte = sample.data[index];
        if ((inRange(byte, 0x81, 0x9F) || inRange(byte, 0xE0, 0xEF)) && sample.after(index) >= 1) {
            const uchar next = sample.data[index + 1];
            half += inRange(next, 0x40, 0x7E) || inRange(next, 0x80, 0xFC) ? 8 : -8;
            index += 2;
        } else {
            // 0xA1 to 0xDF outside a pair scores as a half-width katakana, one point; a lead with
            // no byte behind it falls here and scores 0.
            half += inRange(byte, 0xA1, 0xDF) ? 2 : singleByte(byte);
            ++index;
        }
    }
    return sample.score(half);
}

// `mode` 0 holds until the first recognised escape: modes up to 2 score single bytes, 3 is the
// katakana mode the test cases name, and 4 to 6 score two-byte pairs.
double scoreJis(QByteArrayView bytes)
{
    const Sample sample(bytes);
    HalfPoints half = 0;
    int mode = 0;
    qsizetype index = 0;
    while (index < sample.windowEnd) {
        const uchar byte = sample.data[index];
        if (byte == 0x1B) {
            // An ESC with fewer than two bytes behind it scores nothing: "a\x1B$" gives 'a' and
            // '$' one point each, 2.
            if (sample.after(index) < 2) {
                ++index;
                continue;
            }
            const uchar first = sample.data[index + 1];
            const uchar second = sample.data[index + 2];
            int designated = 0;
            if (first == 0x28)
                designated = second == 0x42 ? 1 : second == 0x4A ? 2 : second == 0x49 ? 3 : 0;
            else if (first == 0x24)
                designated = second == 0x40 ? 4 : second == 0x42 ? 5 : second == 0x44 ? 6 : 0;
            // A recognised escape gives 6 points and its three bytes. An unknown one skips only
            // the ESC and keeps the mode, so its other bytes score in that mode: "\x1B(Z" gives 2.
            if (designated != 0) {
                mode = designated;
                half += 12;
                index += 3;
            } else {
                ++index;
            }
            continue;
        }
        if (mode <= 2) {
            half += singleByte(byte);
            ++index;
        } else if (mode == 3) {
            // Only 0x21 to 0x5F score in the katakana mode: "1_`" gives 1 + 1 + 0.
            half += inRange(byte, 0x21, 0x5F) ? 2 : 0;
            ++index;
        } else if (sample.after(index) >= 1 && inRange(byte, 0x21, 0x7E) && inRange(sample.data[index + 1], 0x21, 0x7E)) {
            half += 8;
            index += 2;
        } else {
            ++index;
        }
    }
    return sample.score(half);
}

double scoreEuc(QByteArrayView bytes)
{
    const Sample sample(bytes);
    HalfPoints half = 0;
    qsizetype index = 0;
    while (index < sample.windowEnd) {
        const uchar byte = sample.data[index];
        // The shift 0x8E with any byte behind it uses two bytes: +4 points for a trail of 0xA1 to
        // 0xDF, -4 otherwise.
        if (byte == 0x8E && sample.after(index) >= 1) {
            half += inRange(sample.data[index + 1], 0xA1, 0xDF) ? 8 : -8;
            index += 2;
        } else if (byte == 0x8F && sample.after(index) >= 2) {
            half += inRange(sample.data[index + 1], 0xA1, 0xFE) && inRange(sample.data[index + 2], 0xA1, 0xFE) ? 12 : -12;
            index += 3;
        } else if (inRange(byte, 0xA1, 0xFE) && sample.after(index) >= 1) {
            half += inRange(sample.data[index + 1], 0xA1, 0xFE) ? 8 : -8;
            index += 2;
        } else {
            half += singleByte(byte);
            ++index;
        }
    }
    return sample.score(half);
}

double scoreUtf8(QByteArrayView bytes)
{
    const Sample sample(bytes);
    HalfPoints half = 0;
    qsizetype index = 0;
    while (index < sample.windowEnd) {
        const uchar byte = sample.data[index];
        // The lead alone decides the length, five- and six-byte forms included; a lone byte of
        // 0x80 to 0xBF counts as a single byte and scores 0.
        const int continuations = byte < 0xC0 ? 0 : byte <= 0xDF ? 1 : byte <= 0xEF ? 2 : byte <= 0xF7 ? 3 : byte <= 0xFB ? 4 : 5;
        if (continuations == 0) {
            half += singleByte(byte);
            ++index;
            continue;
        }
        // Every continuation must lie in 0x80 to 0xBF, and it may lie behind the window.
        bool complete = sample.after(index) >= continuations;
        for (int k = 1; complete && k <= continuations; ++k)
            complete = inRange(sample.data[index + k], 0x80, 0xBF);
        if (complete) {
            // 2 points per byte of the sequence: three bytes give 6, six bytes give 12.
            half += 4 * (continuations + 1);
            index += continuations + 1;
        } else {
            // A broken lead scores nothing and the bytes behind it are scanned again on their own:
            // E3 41 42 gives 2.
            ++index;
        }
    }
    return sample.score(half);
}

double scoreUnicode(QByteArrayView bytes)
{
    const Sample sample(bytes);
    HalfPoints half = 0;
    // Steps over whole two-byte units inside the window: an odd last byte scores nothing, and,
    // unlike the other walks, no unit takes a byte from behind the window.
    for (qsizetype index = 0; index + 1 < sample.windowEnd; index += 2) {
        // Little-endian: the second byte of a unit is its high byte.
        const uchar high = sample.data[index + 1];
        const bool scored = inRange(high, 0x00, 0x33) || inRange(high, 0x4E, 0x9F) || inRange(high, 0xD8, 0xDF)
                            || inRange(high, 0xF8, 0xFF);
        if (scored)
            half += HalfPoints(2 * ScoreUnicodeChar(bytes, index));
    }
    return sample.score(half);
}

struct Utf7Reading
{
    double score;
    // Kept beside the score because judgeCode counts the UTF-7 score only when a run has counted.
    bool encodedRun; // a run of base64 bytes behind a "+" that scored as closed
};

// `count` is the "+" plus the base64 bytes read since it; `leftover` is the number of bits the
// run's last base64 byte holds beyond whole 16-bit units, and `mask` selects them. Both are only
// read once `count` has reached 4, by which time the current run has set them.
Utf7Reading readUtf7(QByteArrayView bytes)
{
    const Sample sample(bytes);
    HalfPoints half = 0;
    bool encodedRun = false;
    bool inRun = false;
    qsizetype count = 0;
    int leftover = 0;
    int mask = 0;
    for (qsizetype index = 0; index < sample.windowEnd; ++index) {
        const uchar byte = sample.data[index];
        if (!inRun && byte == '+') {
            inRun = true;
            count = 1;
        } else if (byte == '-') {
            // A "-" outside a run gives 1 point and "+-" gives 2 points for each of its two bytes;
            // a run that fails the test beside gives nothing for any of its bytes, the "-"
            // included.
            if (count == 0)
                half += 2;
            else if (count == 1)
                half += 8;
            else if (count >= 4 && leftover < 6 && (base64Value(sample.data[index - 1]) & mask) == 0) {
                half += 4 * (count + 1);
                encodedRun = true;
            }
            inRun = false;
            count = 0;
        } else if (inRun) {
            if (base64Value(byte) >= 0) {
                // Taken before the increment: the bits the byte about to be counted holds beyond
                // whole units.
                leftover = int((6 * count) % 8);
                mask = (1 << leftover) - 1;
                ++count;
            } else {
                // A run ended by another byte counts when it encodes Japanese characters only.
                bool japanese = count >= 4 && leftover < 6 && (base64Value(sample.data[index - 1]) & mask) == 0;
                quint32 bits = 0;
                int bitCount = 0;
                // Packs six bits per base64 byte and takes a unit from each full 16 bits; the
                // first unit that fails ends the walk, and bits pushed off the top of `bits` are
                // ones already taken.
                for (qsizetype at = index - count + 1; japanese && at < index; ++at) {
                    bits = bits << 6 | quint32(base64Value(sample.data[at]));
                    bitCount += 6;
                    if (bitCount >= 16) {
                        bitCount -= 16;
                        const auto unit = static_cast<char16_t>(bits >> bitCount);
                        japanese = unit >= 0x80 && platform::hasCp932Form(unit);
                    }
                }
                if (japanese) {
                    // 2 points for each byte of the run and its "+", plus 1 point.
                    half += 4 * count + 2;
                    encodedRun = true;
                }
                inRun = false;
                count = 0;
            }
        } else {
            half += singleByte(byte);
        }
    }
    return {sample.score(half), encodedRun};
}

double scoreUtf7(QByteArrayView bytes)
{
    // The score alone, whether or not a run counted; judgeCode weighs `encodedRun` on its own.
    return readUtf7(bytes).score;
}

bool decodesAsUtf8(const QByteArray &bytes)
{
    // Stateless, so each call decodes the bytes given as a whole; bytes cut off at the end are
    // covered by the trials in isMultiByteUtf8.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(bytes);
    return !decoder.hasError();
}

// UTF-8 throughout, with at least one byte of 0x80 or above; a sequence cut off by the end
// counts when some continuation bytes would complete it.
bool isMultiByteUtf8(QByteArrayView bytes)
{
    // Pure ASCII holds no multi-byte sequence, however well formed.
    if (std::none_of(bytes.begin(), bytes.end(), [](char byte) { return uchar(byte) >= 0x80; }))
        return false;
    const QByteArray whole = bytes.toByteArray();
    if (decodesAsUtf8(whole))
        return true;
    // Appends one to three bytes to complete a sequence cut off by the end: E3 81 82 E3 81
    // followed by 80 decodes, so those bytes count as UTF-8. The six first bytes cover the
    // narrower ranges that some leads allow for the byte behind them.
    for (const uchar first : {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF}) {
        for (int length = 1; length <= 3; ++length) {
            if (decodesAsUtf8(whole + char(first) + QByteArray(length - 1, '\x80')))
                return true;
        }
    }
    return false;
}

double scoreBinary(QByteArrayView bytes)
{
    const Sample sample(bytes);
    HalfPoints half = 0;
    for (qsizetype index = 0; index < sample.windowEnd; ++index) {
        const uchar byte = sample.data[index];
        // 2 for a control byte other than the text controls, or DEL, and 1 for any other byte,
        // 0xFF included; doubled below, these are points, so ten NUL bytes give 20 points over 10
        // bytes, 100.
        half += (byte < 0x20 && !isTextControl(byte)) || byte == 0x7F ? 2 : 1;
    }
    return sample.score(2 * half);
}

QString judgeCode(QByteArrayView bytes, bool checkBin)
{
    // A UTF-16 byte-order mark decides before any score is taken, as in the header.
    if (bytes.size() >= 2 && ((uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE)
                              || (uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF)))
        return "UNICODE";
    const Utf7Reading utf7 = readUtf7(bytes);
    // In the tie order, so the strict comparison below keeps the earlier name on equal scores.
    // UTF-7 counts 0 without a counted run, and BIN 0 when it is not checked.
    const std::pair<double, const char *> scores[] = {
        {scoreSjis(bytes), "SJIS"}, {scoreUnicode(bytes), "UNICODE"}, {scoreJis(bytes), "JIS"},
        {utf7.encodedRun ? utf7.score : 0.0, "UTF7"}, {scoreUtf8(bytes), "UTF8"}, {scoreEuc(bytes), "EUC"},
        {checkBin ? scoreBinary(bytes) : 0.0, "BIN"},
    };
    const auto *best = &scores[0];
    for (const auto &candidate : scores) {
        if (candidate.first > best->first)
            best = &candidate;
    }
    // The UTF-8 rule overrides the scores unless BIN won; where Shift-JIS or EUC also reads the
    // bytes, judgeCodes lets those codes through as well.
    if (qstrcmp(best->second, "BIN") != 0 && isMultiByteUtf8(bytes))
        return "UTF8";
    return QString::fromLatin1(best->second);
}

// The answers the judge may give: judgeCode's, and where that is UTF-8 for bytes that
// Shift-JIS or EUC reads too, the readings decide between these codes (TextLikeness).
QStringList judgeCodes(QByteArrayView bytes, bool checkBin)
{
    const QString code = judgeCode(bytes, checkBin);
    QStringList codes{code};
    // ASCII bytes with a "+" may be read as UTF-7 or not, whatever the scores, by how
    // their runs look (WeighUtf7Reading, checked on its own cases).
    if (bytes.contains('+') && std::all_of(bytes.begin(), bytes.end(), [](char byte) { return uchar(byte) < 0x80; }))
        codes.append({"UTF7", "SJIS", "JIS", "UNICODE"});
    // Only a UTF-8 judgement of multi-byte UTF-8 can be turned by the readings; any other
    // judgement must match judgeCode exactly.
    if (code != u"UTF8" || !isMultiByteUtf8(bytes))
        return codes;
    // A code whose decoding comes out Clean is a reading the judge may prefer to UTF-8.
    if (platform::decodeBytes(platform::CodePage::Cp932, bytes).result == platform::CodeResult::Clean)
        codes.append("SJIS");
    if (platform::decodeBytes(platform::CodePage::EucJp, bytes).result == platform::CodeResult::Clean)
        codes.append("EUC");
    return codes;
}

} // namespace reference

// Bytes that the scorers treat in a way of their own, and their neighbours.
constexpr uchar NotableBytes[] = {
    0x00, 0x07, 0x09, 0x0A, 0x0C, 0x0D, 0x1B, 0x1F, 0x20, 0x21, '$',  '(',  '+',  '-',  '/',  '0',  '9',
    '@',  'A',  'B',  'D',  'E',  'F',  'I',  'J',  'Z',  'a',  'z',  0x5F, 0x60, 0x7E, 0x7F, 0x80,
    0x81, 0x88, 0x8E, 0x8F, 0x9F, 0xA0, 0xA1, 0xB0, 0xBF, 0xC0, 0xC3, 0xDF, 0xE0, 0xE3, 0xEF, 0xF0,
    0xF7, 0xF8, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

// Test inputs of every kind the scorers must agree on, from a fixed seed.
class SampleMaker
{
public:
    // The low eight bits of the generator's output.
    uchar anyByte() { return static_cast<uchar>(m_random() & 0xFF); }
    uchar notableByte() { return NotableBytes[m_random() % std::size(NotableBytes)]; }
    // A value from 0 up to `limit` - 1, and 0 for a limit of zero or below, so a draw on an empty
    // array stays in range.
    qsizetype below(qsizetype limit) { return limit <= 0 ? 0 : qsizetype(m_random() % quint64(limit)); }

    QByteArray randomBytes(qsizetype size, bool notable)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = static_cast<char>(notable ? notableByte() : anyByte());
        return bytes;
    }

    // Plain ASCII with a notable byte here and there, so that long plain stretches meet
    // every kind of sequence at every offset.
    QByteArray mostlyAscii(qsizetype size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = below(12) == 0 ? static_cast<char>(notableByte()) : static_cast<char>(0x20 + below(0x5F));
        return bytes;
    }

    // `bytes` with a few of its bytes overwritten, cut, or given a run of 0xFF, a lone
    // escape or a lone "+".
    QByteArray damaged(QByteArray bytes)
    {
        // Up to three changes; a truncation may empty the bytes, and the loop then stops.
        const int changes = int(below(4));
        for (int change = 0; change < changes && !bytes.isEmpty(); ++change) {
            const qsizetype at = below(bytes.size());
            switch (below(5)) {
            case 0:
                bytes[at] = static_cast<char>(notableByte());
                break;
            case 1:
                bytes.truncate(at);
                break;
            case 2:
                // A run of 1 to 80 bytes of 0xFF.
                bytes.insert(at, QByteArray(below(80) + 1, '\xFF'));
                break;
            case 3:
                bytes.insert(at, '\x1B');
                break;
            default:
                bytes.insert(at, '+');
                break;
            }
        }
        return bytes;
    }

private:
    // A fixed seed, so a failing input comes back on every run.
    std::mt19937_64 m_random{20240611};
};

// Japanese text in each code the judge knows, with and without byte-order marks.
QList<QByteArray> encodedTexts(const QString &text)
{
    // Cp932, EUC-JP, JIS, UTF-8, UTF-7 and raw UTF-16 units; the order matters, as indexes 3 and 5
    // are used below.
    QList<QByteArray> texts = {
        platform::encodeText(platform::CodePage::Cp932, text).bytes,
        platform::encodeText(platform::CodePage::EucJp, text).bytes,
        platform::encodeJis(text).bytes,
        platform::encodeText(platform::CodePage::Utf8, text).bytes,
        platform::encodeText(platform::CodePage::Utf7, text).bytes,
        QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2),
    };
    // UTF-8 behind its byte-order mark.
    texts.append("\xEF\xBB\xBF" + texts[3]);
    // The little-endian mark ahead of the raw units, which the judge answers without scoring.
    texts.append("\xFF\xFE" + texts[5]);
    // UTF-16 with its last byte cut off, leaving an odd length.
    texts.append(texts[5].chopped(1));
    return texts;
}

void expectSameAsReference(const QByteArray &bytes)
{
    // Traces the size and the first 16 bytes in hex, enough to rebuild a failing input.
    SCOPED_TRACE("size " + std::to_string(bytes.size()) + ", starts " + bytes.left(16).toHex().toStdString());
    const struct
    {
        const char *name;
        double (*score)(QByteArrayView);
        double (*expected)(QByteArrayView);
    } scorers[] = {
        {"SJIS", ScoreSjis, reference::scoreSjis},          {"JIS", ScoreJis, reference::scoreJis},
        {"EUC", ScoreEuc, reference::scoreEuc},             {"UNICODE", ScoreUnicode, reference::scoreUnicode},
        {"UTF7", ScoreUtf7, reference::scoreUtf7},          {"UTF8", ScoreUtf8, reference::scoreUtf8},
        {"BIN", ScoreBinary, reference::scoreBinary},
    };
    for (const auto &scorer : scorers) {
        // Equal to the last bit: a tie between two codes must stay a tie.
        const double score = scorer.score(bytes);
        const double expected = scorer.expected(bytes);
        // memcmp compares the stored bits, with no tolerance at all: the judge must reach exactly
        // the double that the reference gives.
        EXPECT_EQ(std::memcmp(&score, &expected, sizeof score), 0) << scorer.name << " " << score << " against " << expected;
    }
    for (const bool checkBin : {true, false}) {
        const QString code = JudgeCode(bytes, checkBin);
        // With and without BIN, the judge's code must be one that the reference allows for these
        // bytes.
        EXPECT_TRUE(reference::judgeCodes(bytes, checkBin).contains(code)) << code.toStdString();
    }
    // JudgedBinary must say "BIN" exactly where the full judgement does.
    EXPECT_EQ(JudgedBinary(bytes), JudgeCode(bytes, true) == u"BIN");
}

TEST(JudgeCodeReference, ShortInputsOfNotableBytes)
{
    // The empty array: every score 0 and a plain code name.
    expectSameAsReference(QByteArray());
    for (int first = 0; first < 256; ++first) {
        expectSameAsReference(QByteArray(1, static_cast<char>(first)));
        for (const uchar second : NotableBytes) {
            // Third bytes that close or break what the first two start: an escape, the end of a
            // UTF-7 run, a continuation, an EUC trail and the last byte of a JIS designator.
            for (const uchar third : {uchar(0x1B), uchar('-'), uchar(0x80), uchar(0xA1), uchar('B')})
                expectSameAsReference(bytesOf({first, second, third}));
        }
    }
}

TEST(JudgeCodeReference, RandomInputs)
{
    SampleMaker maker;
    // Sizes around the 64-byte steps of the scorers, and random ones.
    QList<qsizetype> sizes = {63, 64, 65, 68, 69, 70, 71, 72, 73, 127, 128, 129, 133, 136, 137, 191, 192, 193, 200};
    // 150 more sizes of 1 to 700 bytes, drawn from the same seed.
    for (int count = 0; count < 150; ++count)
        sizes.append(1 + maker.below(700));
    for (const qsizetype size : sizes) {
        // Each size in three kinds: any bytes, notable bytes alone, and ASCII with notable bytes
        // scattered through it.
        expectSameAsReference(maker.randomBytes(size, false));
        expectSameAsReference(maker.randomBytes(size, true));
        expectSameAsReference(maker.mostlyAscii(size));
    }
}

TEST(JudgeCodeReference, EncodedTextsWholeAndDamaged)
{
    QString text;
    // Adds plus and minus signs, half-width katakana, an emoji (four bytes in UTF-8, a surrogate
    // pair in UTF-16), a circled digit and a TAB to the README lines.
    while (text.size() < 1500)
        text += japaneseText() + u"+plus- 1+1=2 -minus- ﾊﾝｶｸ 😀 ①\t\r\n"_qs;
    SampleMaker maker;
    for (const QByteArray &encoded : encodedTexts(text)) {
        expectSameAsReference(encoded);
        for (int count = 0; count < 20; ++count) {
            // A slice from a random start, 1 to 600 bytes long; mid stops it at the end of the
            // text, so a slice may start inside a sequence.
            const QByteArray part = encoded.mid(maker.below(encoded.size()), 1 + maker.below(600));
            expectSameAsReference(part);
            expectSameAsReference(maker.damaged(part));
        }
    }
}

// Inputs that end near the window's last byte, and inputs that go on behind it, so that a
// sequence started inside the window takes its bytes from behind it.
TEST(JudgeCodeReference, AroundTheWindowEnd)
{
    SampleMaker maker;
    QString text;
    // At least as many characters as the window holds bytes, so each encoding gives at least
    // JudgeWindowSize bytes.
    while (text.size() < JudgeWindowSize)
        text += japaneseText();
    const QList<QByteArray> bodies = encodedTexts(text);
    for (const qsizetype size : {JudgeWindowSize - 70, JudgeWindowSize - 5, JudgeWindowSize - 1, JudgeWindowSize,
                                 JudgeWindowSize + 1, JudgeWindowSize + 2, JudgeWindowSize + 6, JudgeWindowSize + 100}) {
        for (const QByteArray &body : bodies) {
            // The text stops 8 bytes short of the window end; notable bytes fill in behind it, so
            // sequences of noise cross the window's last byte.
            QByteArray bytes = body.left(JudgeWindowSize - 8);
            while (bytes.size() < size)
                bytes.append(static_cast<char>(maker.notableByte()));
            expectSameAsReference(bytes.left(size));
        }
        QByteArray ascii = maker.mostlyAscii(size);
        expectSameAsReference(ascii);
        for (const char last : {'\x1B', '\x88', '\x8F', '\xA1', '\xE3', '\xFC', '+'}) {
            // Puts `last` on the window's last byte when the input reaches past it, otherwise on
            // the input's own last byte: at JudgeWindowSize + 100 bytes it goes to index 99999
            // with 100 bytes behind it to complete a sequence.
            ascii[JudgeWindowSize - 1 < size ? JudgeWindowSize - 1 : size - 1] = last;
            expectSameAsReference(ascii);
        }
    }
}

TEST(JudgeCode, BadInputGivesACodeName)
{
    const QByteArray inputs[] = {
        QByteArray(),
        bytesOf({0xFF, 0xFE}),
        bytesOf({0xEF, 0xBB, 0xBF}),
        bytesOf({0x1B}),
        bytesOf({0x1B, 0x24}),
        bytesOf({0x8F}),
        bytesOf({0x8F, 0xA1}),
        bytesOf({0xFC, 0x80, 0x80}),
        QByteArray(1000, '\xFF'),
        QByteArray(3, '+'),
        bytesOf({0x41, 0x00, 0x42}),
    };
    // Every name the header lets JudgeCode return.
    const QStringList names = {"SJIS", "JIS", "EUC", "UNICODE", "UTF7", "UTF8", "BIN"};
    for (const QByteArray &input : inputs) {
        SCOPED_TRACE(input.toHex().toStdString());
        EXPECT_TRUE(names.contains(JudgeCode(input, true)));
        // Without checkBin, BIN scores 0 and the judge never answers it.
        EXPECT_NE(JudgeCode(input, false), "BIN");
        // The unit at the last byte never lies wholly inside the array, nor does the unit at -1 of
        // the empty one, so both give 0 points.
        EXPECT_DOUBLE_EQ(ScoreUnicodeChar(input, input.size() - 1), 0.0);
    }
}

} // namespace
} // namespace common
