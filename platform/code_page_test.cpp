/*
 * Checks the code page conversions of code_page.h against the C library's iconv, which serves as
 * the reference throughout. Fixed cases pin exact bytes, U+FFFD counts and "?" replacements.
 * Exhaustive loops compare every lead and trail pair, and every EUC-JP triple, with what iconv
 * makes of that sequence alone. Seeded random, sliced and damaged inputs go through iconvDecoding,
 * which rebuilds decodeBytes's rules (one U+FFFD per stopping byte, a restart from the initial
 * state, the EUC-JP-MS supplement, UTF-7 runs left open) on a cached descriptor. Two tests run the
 * iconv program through QProcess, so they need it on the path.
 */
#include "platform/code_page.h"

#include "platform/jis_codec.h"
#include "platform/testing/print_to.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace platform {
namespace {

// The four enumerators of CodePage, so a test that loops over this array touches every code page
// the enum holds.
constexpr CodePage AllCodePages[] = {CodePage::Cp932, CodePage::EucJp, CodePage::Utf7, CodePage::Utf8};

// Japanese and ASCII mixed so that long and short ASCII runs alternate with multi-byte
// characters, including half-width katakana, NEC row 13 and an IBM extension.
QString mixedText()
{
    // The lone "\n" and the "\r\n" give two kinds of line end, and "+plus-" and "-minus+" put
    // UTF-7's own marker bytes into plain text, so the encoder must escape "+" and a "-" behind a
    // run must not be swallowed.
    return QStringLiteral("日本語のテキスト、ASCII とまざる。\r\n"
                          "ｶﾀｶﾅ ① 纊 ∵ a long run of plain ASCII text here 漢字\n"
                          "+plus- and -minus+ 0123456789ABCDEFGHIJ x\tEnd");
}

// A single ASCII letter is enough here, because Unavailable depends on whether iconv opens the
// converter at all, not on the text.
TEST(CodePage, IconvKnowsEveryName)
{
    for (const CodePage codePage : AllCodePages) {
        SCOPED_TRACE(iconvName(codePage));
        EXPECT_NE(encodeText(codePage, u"a").result, CodeResult::Unavailable);
        EXPECT_NE(decodeBytes(codePage, "a").result, CodeResult::Unavailable);
    }
}

TEST(CodePage, KnownBytesOfEachCode)
{
    // Each case must encode to exactly its bytes and decode back to exactly its text, both Clean.
    // The UTF-7 cases keep the closing "-" even where the next byte would end the run anyway, and
    // write "+" as "+-". The last case puts a trail byte in the ASCII range right in front of a
    // long ASCII run, so the decoder must not start an ASCII run at that trail byte.
    const struct
    {
        const char *name;
        CodePage codePage;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"cp932 hiragana", CodePage::Cp932, u"あ"_qs, "\x82\xA0"},
        {"cp932 katakana", CodePage::Cp932, u"ｱ"_qs, "\xB1"},
        {"cp932 row 13", CodePage::Cp932, u"①"_qs, "\x87\x40"},
        {"cp932 backslash tilde", CodePage::Cp932, u"\\~"_qs, "\\~"},
        {"euc hiragana", CodePage::EucJp, u"あ"_qs, "\xA4\xA2"},
        {"euc katakana", CodePage::EucJp, u"ｱ"_qs, "\x8E\xB1"},
        {"utf8 hiragana", CodePage::Utf8, u"あ"_qs, "\xE3\x81\x82"},
        {"utf7 alone", CodePage::Utf7, u"あ"_qs, "+MEI-"},
        {"utf7 before a base64 letter", CodePage::Utf7, u"あa"_qs, "+MEI-a"},
        {"utf7 before a dot", CodePage::Utf7, u"aあ."_qs, "a+MEI-."},
        {"utf7 before a space", CodePage::Utf7, u"あ b"_qs, "+MEI- b"},
        {"utf7 plus", CodePage::Utf7, u"1+1"_qs, "1+-1"},
        {"cp932 ASCII trail before a long ASCII run", CodePage::Cp932, u"Ａ0123456789abcdefghij"_qs,
         "\x82\x60" "0123456789abcdefghij"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const EncodedBytes encoded = encodeText(c.codePage, c.text);
        EXPECT_EQ(encoded.bytes, c.bytes);
        EXPECT_EQ(encoded.result, CodeResult::Clean);
        const DecodedText decoded = decodeBytes(c.codePage, c.bytes);
        EXPECT_EQ(decoded.text, c.text);
        EXPECT_EQ(decoded.result, CodeResult::Clean);
    }
}

// Encoding must come out Clean for every code page, so every character that mixedText holds must
// have a form in each code; the empty text checks that nothing is emitted for no input.
TEST(CodePage, RoundTripsShortAndLongTexts)
{
    QString longText;
    // Repeats mixedText until the text reaches at least 300000 units, far longer than any of the
    // short cases.
    while (longText.size() < 300000)
        longText += mixedText();
    const QString texts[] = {QString(), u"a"_qs, u"漢"_qs, mixedText(), longText};
    for (const CodePage codePage : AllCodePages) {
        for (const QString &text : texts) {
            SCOPED_TRACE(std::string(iconvName(codePage)) + " length " + std::to_string(text.size()));
            const EncodedBytes encoded = encodeText(codePage, text);
            ASSERT_EQ(encoded.result, CodeResult::Clean);
            const DecodedText decoded = decodeBytes(codePage, encoded.bytes);
            EXPECT_EQ(decoded.result, CodeResult::Clean);
            // Comparing with == inside EXPECT_TRUE keeps a failure from printing two texts of
            // 300000 units, as EXPECT_EQ would.
            EXPECT_TRUE(decoded.text == text);
        }
    }
}

TEST(CodePage, Utf7ClosesEveryBase64Run)
{
    const QString texts[] = {mixedText(), u"あ"_qs, u"あ.い,う'え(お)"_qs, u"!あ#"_qs, u"ああ\r\nい"_qs};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QByteArray bytes = encodeText(CodePage::Utf7, text).bytes;
        // Scans the bytes as a two-state machine. A "+" not followed by "-" opens a run, "+-" is
        // the escaped plus and is stepped over whole, and inside a run the first byte outside the
        // base64 alphabet (letters, digits, "+", "/") ends it and must be "-".
        bool inRun = false;
        for (qsizetype index = 0; index < bytes.size(); ++index) {
            const char c = bytes[index];
            if (!inRun && c == '+') {
                if (index + 1 < bytes.size() && bytes[index + 1] == '-')
                    ++index;
                else
                    inRun = true;
            } else if (inRun && !(std::isalnum(static_cast<uchar>(c)) || c == '+' || c == '/')) {
                EXPECT_EQ(c, '-') << "run ended at " << index;
                inRun = false;
            }
        }
        EXPECT_FALSE(inRun) << "run left open at the end";
        // The closing "-" of each run must be consumed by the decoder and not read back as text.
        EXPECT_EQ(decodeBytes(CodePage::Utf7, bytes).text, text);
    }
}

TEST(CodePage, InvalidBytesBecomeReplacementCharacters)
{
    const QString bad = QString(QChar(QChar::ReplacementCharacter));
    const QString ascii20 = u"0123456789abcdefghij"_qs;
    // Each case states the whole text, so the number of U+FFFD per bad sequence is pinned too. In
    // UTF-7, "+AGE" gives its one unit "a" (A, G, E make 18 bits, the first 16 are 0x0061 and the
    // last two are 0) and then one U+FFFD for the run left open. "+AGH" leaves the nonzero bits
    // 11, which cost one U+FFFD. A "+" that opens no run adds no U+FFFD, yet the result is still
    // Replaced.
    const struct
    {
        const char *name;
        CodePage codePage;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"cp932 lead at the end", CodePage::Cp932, "a\x82", u"a"_qs + bad},
        {"cp932 lead before a space", CodePage::Cp932, "a\x82 b", u"a"_qs + bad + u" b"_qs},
        {"cp932 bytes never valid", CodePage::Cp932, "\x80\xA0\xFD\xFE\xFF", bad.repeated(5)},
        {"cp932 run of 0xFF", CodePage::Cp932, QByteArray(40, '\xFF'), bad.repeated(40)},
        {"cp932 cut lead before a long ASCII run", CodePage::Cp932, "\xE0" + ascii20.toLatin1(),
         bad + ascii20},
        {"euc lead at the end", CodePage::EucJp, "\xA4", bad},
        {"euc lead before ASCII", CodePage::EucJp, "\xA4" + ascii20.toLatin1(), bad + ascii20},
        {"euc single shift 3 cut", CodePage::EucJp, "\x8F\xA1", bad.repeated(2)},
        {"utf8 sequence cut", CodePage::Utf8, "\xE3\x81", bad.repeated(2)},
        {"utf8 overlong", CodePage::Utf8, "\xC0\xAF", bad.repeated(2)},
        {"utf8 stray continuation", CodePage::Utf8, "a\x81z", u"a"_qs + bad + u"z"_qs},
        {"utf8 surrogate", CodePage::Utf8, "\xED\xA0\x80", bad.repeated(3)},
        {"utf7 plus at the end", CodePage::Utf7, "a+", u"a"_qs + bad},
        {"utf7 eight-bit byte", CodePage::Utf7, "a\xE3z", u"a"_qs + bad + u"z"_qs},
        {"utf7 run open at the end", CodePage::Utf7, "line one\n+AGE", u"line one\na"_qs + bad},
        {"utf7 run open at the end, bits left over", CodePage::Utf7, "line one\n+AGH", u"line one\na"_qs + bad},
        {"utf7 run open at the end, unit cut", CodePage::Utf7, "a+AG", u"a"_qs + bad},
        {"utf7 bits left over before the dash", CodePage::Utf7, "+AGH-b", u"a"_qs + bad + u"b"_qs},
        {"utf7 lone plus before a line end", CodePage::Utf7, "x = a +\n", u"x = a \n"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedText decoded = decodeBytes(c.codePage, c.bytes);
        EXPECT_EQ(decoded.text, c.text);
        EXPECT_EQ(decoded.result, CodeResult::Replaced);
    }
}

// The character that the C library's iconv makes of exactly `sequence`, asked directly:
// nullopt when it refuses the sequence or makes more than one character of it.
std::optional<QString> iconvCharacter(const char *name, QByteArrayView sequence)
{
    // A fresh descriptor on each call means every sequence is read from the initial state, with no
    // shift or open run left over from an earlier one.
    const iconv_t descriptor = iconv_open("UTF-16LE", name);
    if (descriptor == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    char *in = const_cast<char *>(sequence.data());
    size_t inLeft = static_cast<size_t>(sequence.size());
    // Room for four units, so iconv can write more than one unit and the check below can see that
    // and refuse it.
    char16_t units[4];
    char *out = reinterpret_cast<char *>(units);
    size_t room = sizeof units;
    const size_t result = iconv(descriptor, &in, &inLeft, &out, &room);
    iconv_close(descriptor);
    // Nullopt when iconv fails, when it leaves bytes unread, and unless it wrote exactly one
    // UTF-16 unit (two bytes). A sequence that gives a surrogate pair, or nothing at all,
    // therefore counts as refused.
    if (result == static_cast<size_t>(-1) || inLeft != 0 || room != sizeof units - 2)
        return std::nullopt;
    return QString(QChar(units[0]));
}

// The iconv code that fills in where the code page's own one stops (EUC-JP-MS behind
// EUC-JP), or nullptr.
const char *supplementOf(CodePage codePage)
{
    return codePage == CodePage::EucJp ? "EUC-JP-MS" : nullptr;
}

// iconvCharacter of the code page's own iconv code, else of its supplement.
std::optional<QString> referenceCharacter(CodePage codePage, QByteArrayView sequence)
{
    // The supplement is asked only where the code's own iconv reading refuses, so EUC-JP's own
    // reading wins wherever it has one.
    const auto own = iconvCharacter(iconvName(codePage), sequence);
    if (own || supplementOf(codePage) == nullptr)
        return own;
    return iconvCharacter(supplementOf(codePage), sequence);
}

// The table decoders against iconv itself, for every sequence that starts with a byte
// that is not a character by itself.
TEST(CodePage, DecodingTablesAgreeWithIconv)
{
    // A lead of -1 means every byte from 0x80 up that iconv does not read as a character alone.
    // The three-byte shape is tried only behind 0x8F.
    const struct
    {
        CodePage codePage;
        int length;
        int lead;
    } shapes[] = {
        {CodePage::Cp932, 2, -1},
        {CodePage::EucJp, 2, -1},
        {CodePage::EucJp, 3, 0x8F},
    };
    for (const auto &shape : shapes) {
        SCOPED_TRACE(std::string(iconvName(shape.codePage)) + " length " + std::to_string(shape.length));
        int valid = 0;
        for (int first = 0x80; first <= 0xFF; ++first) {
            if (shape.lead >= 0 && first != shape.lead)
                continue;
            const char alone[1] = {static_cast<char>(first)};
            if (shape.lead < 0 && referenceCharacter(shape.codePage, QByteArrayView(alone, 1)))
                continue;
            for (int second = 0; second <= 0xFF; ++second) {
                // For the two-byte shapes, third takes only the value 0 and the view's length
                // drops it, so each pair is tried once.
                for (int third = 0; third <= (shape.length == 3 ? 0xFF : 0); ++third) {
                    const char sequence[3] = {static_cast<char>(first), static_cast<char>(second),
                                              static_cast<char>(third)};
                    const QByteArrayView bytes(sequence, shape.length);
                    const auto expected = referenceCharacter(shape.codePage, bytes);
                    const DecodedText decoded = decodeBytes(shape.codePage, bytes);
                    if (expected) {
                        ++valid;
                        ASSERT_EQ(decoded.text, *expected) << QByteArray(bytes.toByteArray()).toHex().constData();
                        ASSERT_EQ(decoded.result, CodeResult::Clean);
                    } else {
                        // For a refused sequence only the result is compared here, not the text;
                        // the U+FFFD counts are fixed by the cases above.
                        ASSERT_EQ(decoded.result, CodeResult::Replaced) << QByteArray(bytes.toByteArray()).toHex().constData();
                    }
                }
            }
        }
        // A floor on the sequences iconv accepted, so the test cannot pass by iconv refusing
        // everything (every decode would then be Replaced and agree).
        EXPECT_GT(valid, 5000);
    }
}

TEST(CodePage, SingleBytesAgreeWithIconv)
{
    // Every byte alone: a byte that iconv and the supplement both refuse must give exactly one
    // U+FFFD.
    for (const CodePage codePage : {CodePage::Cp932, CodePage::EucJp}) {
        for (int byte = 0; byte <= 0xFF; ++byte) {
            SCOPED_TRACE(std::string(iconvName(codePage)) + " byte " + std::to_string(byte));
            const char alone[1] = {static_cast<char>(byte)};
            const auto expected = referenceCharacter(codePage, QByteArrayView(alone, 1));
            const DecodedText decoded = decodeBytes(codePage, QByteArrayView(alone, 1));
            if (expected) {
                EXPECT_EQ(decoded.text, *expected);
                EXPECT_EQ(decoded.result, CodeResult::Clean);
            } else {
                EXPECT_EQ(decoded.text, QString(QChar(QChar::ReplacementCharacter)));
                EXPECT_EQ(decoded.result, CodeResult::Replaced);
            }
        }
    }
}

// What the C library's iconv makes of `bytes` when every byte that stops it becomes
// U+FFFD and decoding goes on behind it from the initial state, and a UTF-7 base64 run
// left open at the end (one where iconv takes a "-" behind the bytes as the run's end,
// not as a character) gives one more U+FFFD: what decodeBytes must give, however it gets
// there. Where `name` stops, the code `supplement` (when given) is asked for the one
// character of the next two or three bytes first.
DecodedText iconvDecoding(const char *name, QByteArrayView bytes, const char *supplement = nullptr)
{
    // One descriptor per code for the whole test run: opening one costs more than most
    // of the decodings here.
    static struct Descriptors
    {
        // Keyed by iconv name. A failed open is cached as -1 too, so a missing code is asked for
        // only once.
        std::map<std::string, iconv_t> opened;
        // Runs at program exit and closes only the descriptors that actually opened.
        ~Descriptors()
        {
            for (const auto &[code, descriptor] : opened) {
                if (descriptor != reinterpret_cast<iconv_t>(-1))
                    iconv_close(descriptor);
            }
        }
    } descriptors;
    auto found = descriptors.opened.find(name);
    if (found == descriptors.opened.end())
        found = descriptors.opened.emplace(name, iconv_open("UTF-16LE", name)).first;
    const iconv_t descriptor = found->second;
    if (descriptor == reinterpret_cast<iconv_t>(-1))
        return {QString(), CodeResult::Unavailable};
    // Resets the cached descriptor to its initial state, since an earlier call may have left it in
    // a shift state or inside a UTF-7 run.
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    DecodedText decoded;
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        // A 256-unit buffer per pass. E2BIG only means it filled up: its units are appended and
        // the loop goes on from where iconv stopped.
        char16_t units[256];
        char *out = reinterpret_cast<char *>(units);
        size_t room = sizeof units;
        const size_t result = iconv(descriptor, &in, &inLeft, &out, &room);
        // errno is read right away, before the append below can change it.
        const int error = result == static_cast<size_t>(-1) ? errno : 0;
        // Units written before iconv stopped are kept ahead of any U+FFFD for the stopping byte.
        decoded.text.append(reinterpret_cast<const QChar *>(units), (out - reinterpret_cast<char *>(units)) / 2);
        if (error != 0 && error != E2BIG) {
            size_t supplied = 0;
            // Asks the supplement for a two-byte and then a three-byte sequence, never past the
            // bytes left. The first that gives one unit wins.
            for (size_t length = 2; supplement && supplied == 0 && length <= std::min<size_t>(inLeft, 3); ++length) {
                if (const auto character = iconvCharacter(supplement, QByteArrayView(in, qsizetype(length)))) {
                    decoded.text.append(*character);
                    supplied = length;
                }
            }
            if (supplied > 0) {
                in += supplied;
                inLeft -= supplied;
                // Whatever the supplement covered, the own code restarts from its initial state
                // behind it.
                iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
                continue;
            }
            // One U+FFFD, and exactly one byte skipped, for each byte that stops iconv. With
            // "a\x82" in CP932, iconv writes "a", stops at 0x82, and this gives "a" followed by
            // U+FFFD with nothing left over.
            decoded.text.append(QChar(QChar::ReplacementCharacter));
            decoded.result = CodeResult::Replaced;
            ++in;
            --inLeft;
            iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
        }
    }
    if (std::string_view(name) == "UTF-7") {
        // A "+" that opens no base64 run and is no "+-" is dropped by iconv unseen; the
        // text is iconv's, but not clean.
        bool inRun = false;
        // Tracks runs the way the decoder would: a run stays open while bytes are base64, and a
        // "+" always opens one, so in "+-" the "-" closes it at once.
        for (qsizetype index = 0; index < bytes.size(); ++index) {
            const char byte = bytes[index];
            const bool base64 = std::isalnum(static_cast<unsigned char>(byte)) || byte == '+' || byte == '/';
            if (inRun) {
                inRun = base64;
            } else if (byte == '+') {
                // At the end of the bytes, the next byte is taken as "-", so a trailing "+" is not
                // flagged here; the dash fed below covers that case.
                const char next = index + 1 < bytes.size() ? bytes[index + 1] : '-';
                if (next != '-' && !(std::isalnum(static_cast<unsigned char>(next)) || next == '+' || next == '/'))
                    decoded.result = CodeResult::Replaced;
                inRun = true;
            }
        }
        // Feeds one "-" to the descriptor in whatever state the input left it. Inside an open run
        // iconv takes the "-" as the run's end and writes no unit, so room stays full and one
        // U+FFFD is added. Outside a run the "-" becomes a unit, which is thrown away.
        char dash[] = "-";
        in = dash;
        inLeft = 1;
        char16_t unit;
        char *out = reinterpret_cast<char *>(&unit);
        size_t room = sizeof unit;
        iconv(descriptor, &in, &inLeft, &out, &room);
        if (room == sizeof unit) {
            decoded.text.append(QChar(QChar::ReplacementCharacter));
            decoded.result = CodeResult::Replaced;
        }
    }
    return decoded;
}

// Bytes that start, continue, break or end sequences in one of the codes.
constexpr uchar NotableBytes[] = {
    0x00, 0x09, 0x0A, 0x0D, 0x1B, 0x20, '+',  '-',  '.',  '/',  '0',  'A',  'M',  'Z',  '\\', 'a',  '~',  0x7F,
    0x80, 0x81, 0x82, 0x8E, 0x8F, 0x9F, 0xA0, 0xA1, 0xA4, 0xAD, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xE3, 0xED, 0xEF,
    0xF0, 0xF3, 0xF4, 0xF5, 0xFA, 0xFC, 0xFD, 0xFE, 0xFF,
};

// Draws from a fixed seed, so every run of the tests sees the same samples and any failure
// reproduces.
class DecodingSamples
{
public:
    // limit must be positive, because the remainder by zero is undefined.
    qsizetype below(qsizetype limit) { return qsizetype(m_random() % quint64(limit)); }

    QByteArray random(qsizetype size, bool notable)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = static_cast<char>(notable ? NotableBytes[below(std::size(NotableBytes))] : below(256));
        return bytes;
    }

    // `bytes` with a few bytes overwritten or inserted, or cut short.
    QByteArray damaged(QByteArray bytes)
    {
        // One to three changes. The loop stops early once a truncation has left nothing to change.
        const int changes = int(1 + below(3));
        for (int change = 0; change < changes && !bytes.isEmpty(); ++change) {
            const qsizetype at = below(bytes.size());
            const char notable = static_cast<char>(NotableBytes[below(std::size(NotableBytes))]);
            switch (below(4)) {
            case 0:
                bytes[at] = notable;
                break;
            case 1:
                bytes.insert(at, notable);
                break;
            case 2:
                // Inserts a run of 1 to 70 bytes 0xFF; the CP932 cases above show each such byte
                // becoming one U+FFFD.
                bytes.insert(at, QByteArray(1 + below(70), '\xFF'));
                break;
            default:
                // Cuts the bytes at `at`, often in the middle of a multi-byte sequence or a UTF-7
                // run.
                bytes.truncate(at);
                break;
            }
        }
        return bytes;
    }

private:
    std::mt19937_64 m_random{987654321};
};

// Text with every kind of character the codes hold: ASCII runs long and short, kana,
// kanji, half-width katakana, NEC and IBM extensions, a character outside the BMP.
QString variedText(qsizetype characters)
{
    QString text;
    while (text.size() < characters)
        text += mixedText() + u"😀 ｱｲｳ+-.~\\ 纊①\t"_qs;
    // Truncates to `characters` UTF-16 units.
    text.truncate(characters);
    return text;
}

void expectSameAsIconv(CodePage codePage, const QByteArray &bytes)
{
    // The trace shows the code, the size and the first 24 bytes in hex, enough to rebuild a
    // failing sample.
    SCOPED_TRACE(std::string(iconvName(codePage)) + ", size " + std::to_string(bytes.size()) + ", starts "
                 + bytes.left(24).toHex().toStdString());
    const DecodedText expected = iconvDecoding(iconvName(codePage), bytes, supplementOf(codePage));
    const DecodedText decoded = decodeBytes(codePage, bytes);
    // The text is asserted first, because a result compared after a wrong text would tell nothing
    // more.
    ASSERT_EQ(decoded.text, expected.text);
    EXPECT_EQ(decoded.result, expected.result);
}

TEST(CodePageDecoding, RandomBytesAsIconvDecodesThem)
{
    DecodingSamples samples;
    for (const CodePage codePage : AllCodePages) {
        for (int count = 0; count < 120; ++count) {
            // Per code page, 100 short samples (1 to 300 bytes) and 20 long ones (1000 to 5999
            // bytes), each drawn once uniform and once from the notable bytes.
            const qsizetype size = count < 100 ? 1 + samples.below(300) : 1000 + samples.below(5000);
            expectSameAsIconv(codePage, samples.random(size, false));
            expectSameAsIconv(codePage, samples.random(size, true));
        }
    }
}

TEST(CodePageDecoding, EncodedTextWholeCutAndDamaged)
{
    DecodingSamples samples;
    const QString text = variedText(30000);
    for (const CodePage codePage : AllCodePages) {
        const QByteArray encoded = encodeText(codePage, text).bytes;
        expectSameAsIconv(codePage, encoded);
        for (int count = 0; count < 60; ++count) {
            // A slice of 1 to 2000 bytes from a random start, so most slices begin or end inside a
            // sequence or a UTF-7 run.
            const QByteArray part = encoded.mid(samples.below(encoded.size()), 1 + samples.below(2000));
            expectSameAsIconv(codePage, part);
            expectSameAsIconv(codePage, samples.damaged(part));
        }
        expectSameAsIconv(codePage, samples.damaged(encoded));
    }
}

// What decodeToUtf8 must give: decodeBytes's text with its line ends made `lineEnd`, in
// UTF-8; nullopt where decodeBytes does not read every byte.
std::optional<QByteArray> utf8ThroughText(CodePage codePage, QByteArrayView bytes, const QString &lineEnd)
{
    const DecodedText decoded = decodeBytes(codePage, bytes);
    if (decoded.result != CodeResult::Clean)
        return std::nullopt;
    QString text;
    // CR LF counts as one line end. With lineEnd "\n", "a\r\nb\rc" becomes "a\nb\nc".
    for (qsizetype index = 0; index < decoded.text.size(); ++index) {
        const QChar unit = decoded.text[index];
        if (unit == u'\r' || unit == u'\n') {
            if (unit == u'\r' && index + 1 < decoded.text.size() && decoded.text[index + 1] == u'\n')
                ++index;
            text += lineEnd;
        } else {
            text += unit;
        }
    }
    return text.toUtf8();
}

// Shift-JIS and EUC-JP straight into UTF-8: every byte alone, every pair and every EUC-JP
// triple (the user-defined area, the NEC and IBM extensions, half-width katakana among
// them; lead bytes cut off by the end and followed by a line end), texts with line ends of
// each kind, cut at random and damaged, and random bytes.
TEST(CodePageDecoding, StraightToUtf8AsThroughTheText)
{
    DecodingSamples samples;
    const QString lineEnds[] = {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")};
    const QString text = variedText(20000) + QStringLiteral("\r\r\n\n\r ｱ\r\n纊\n\n①\r");
    for (const CodePage codePage : {CodePage::Cp932, CodePage::EucJp}) {
        SCOPED_TRACE(iconvName(codePage));
        // Both ways must agree on whether there is a result at all, and where there is one, on
        // every byte of it.
        const auto expectSame = [codePage](QByteArrayView bytes, const QString &lineEnd) {
            const std::optional<QByteArray> expected = utf8ThroughText(codePage, bytes, lineEnd);
            const std::optional<QByteArray> straight = decodeToUtf8(codePage, bytes, lineEnd);
            ASSERT_EQ(straight.has_value(), expected.has_value()) << bytes.toByteArray().toHex().constData();
            if (expected) {
                ASSERT_EQ(*straight, *expected) << bytes.toByteArray().toHex().constData();
            }
        };
        int clean = 0;
        for (int first = 0; first < 256; ++first) {
            // A second byte of -1 means none. A third byte is tried only behind 0x8F with a second
            // byte present, which covers every EUC-JP triple.
            for (int second = -1; second < 256; ++second) {
                for (int third = -1; third < (first == 0x8F && second >= 0 ? 256 : 0); ++third) {
                    QByteArray bytes(1, char(first));
                    if (second >= 0)
                        bytes += char(second);
                    if (third >= 0)
                        bytes += char(third);
                    // Rotates the line end by the sum of the bytes (+2 undoes the two -1 values),
                    // so each kind meets many sequences. The lone byte 0x00 gives index 0, "\r\n".
                    expectSame(bytes, lineEnds[(first + second + third + 2) % 3]);
                    // Puts a CR in front and an LF behind. A lead byte is then cut off by the line
                    // end, and a sequence ending in CR joins the LF behind it into one CR LF.
                    expectSame(QByteArray("\r") + bytes + "\n", lineEnds[0]);
                    clean += decodeToUtf8(codePage, bytes, lineEnds[0]).has_value();
                }
            }
        }
        // A floor on the sequences read cleanly, so the test cannot pass with every result
        // nullopt.
        EXPECT_GT(clean, 7000);
        const QByteArray encoded = encodeText(codePage, text).bytes;
        for (const QString &lineEnd : lineEnds) {
            expectSame(encoded, lineEnd);
            for (int count = 0; count < 100; ++count) {
                const QByteArray part = encoded.mid(samples.below(encoded.size()), 1 + samples.below(3000));
                expectSame(part, lineEnd);
                expectSame(samples.damaged(part), lineEnd);
                // Random bytes alternate between notable and uniform from one round to the next.
                expectSame(samples.random(1 + samples.below(200), count % 2 == 0), lineEnd);
            }
        }
    }
    // UTF-8 is outside what decodeToUtf8 handles, so even clean ASCII gives nullopt.
    EXPECT_FALSE(decodeToUtf8(CodePage::Utf8, "abc", u"\n"));
}

// UTF-7 base64 runs of every shape: units that are ASCII, Japanese, surrogates paired and
// alone; bits left over, zero or not; ended by "-", by a direct byte, by a byte that is
// neither, or by the end of the input.
TEST(CodePageDecoding, Utf7RunsOfEveryShape)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Holds two valid surrogate pairs (D83D DE00, DBFF DC00), but units are drawn at random, so
    // most surrogates land alone or in the wrong order; 0x0000, 0xFFFF and "+" are included as
    // edge units.
    const char16_t units[] = {0x0041, 0x3042, 0x5B57, 0xD83D, 0xDE00, 0xDBFF, 0xDC00, 0x0000, 0xFFFF, 0x002B};
    // Every byte outside the base64 alphabet ends a run.
    QList<QByteArray> ends = {"", "-+-", "\r\n"};
    for (int byte = 0; byte < 256; ++byte) {
        // Byte 0 is added outright, so a NUL end is tried whatever indexOf makes of it.
        if (QByteArrayView(alphabet).indexOf(static_cast<char>(byte)) < 0 || byte == 0)
            ends.append(QByteArray(1, static_cast<char>(byte)));
    }
    std::mt19937_64 random(8642);
    for (int count = 0; count < 20000; ++count) {
        quint64 bits = 0;
        int held = 0;
        QByteArray run = "+";
        // Zero to four whole units. The loop runs one extra round, which adds only the leftover
        // bits.
        const int unitCount = int(random() % 5);
        for (int unit = 0; unit <= unitCount; ++unit) {
            // The last round adds only bits left over: 0 to 15, zero or not.
            const int width = unit < unitCount ? 16 : int(random() % 16);
            const quint64 value = unit < unitCount ? units[random() % std::size(units)]
                                  : random() % 2 == 0 ? 0 : random() & ((1u << width) - 1);
            // Old high bits shift out of the 64 bits, which does not matter, because held stays
            // below 22 and only the lowest held bits are read.
            bits = bits << width | value;
            held += width;
            while (held >= 6) {
                held -= 6;
                run += alphabet[(bits >> held) & 63];
            }
        }
        // Pads the last digit with zero bits on the right. The single unit 0x0041 with no leftover
        // bits gives 000000, 000100 and 0001 padded to 000100, that is "+AEE".
        if (held > 0)
            run += alphabet[(bits << (6 - held)) & 63];
        // Half the samples start with a closed run and a direct byte, so the decoder must have
        // returned to direct mode before the run under test.
        const QByteArray before = random() % 2 == 0 ? QByteArray() : QByteArray("a+AGE-b");
        expectSameAsIconv(CodePage::Utf7, before + run + ends[qsizetype(random() % quint64(ends.size()))] + "z");
        // The same run with the end byte last, so nothing follows the end.
        expectSameAsIconv(CodePage::Utf7, run + ends[qsizetype(random() % quint64(ends.size()))]);
    }
}

TEST(CodePageDecoding, EveryUtf8SequenceShape)
{
    // Every lead byte with every second byte, followed by bytes that do and do not
    // continue a sequence, alone and between ASCII.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int second = 0; second <= 0xFF; ++second) {
            // Tails with zero to two continuation bytes at both edges of their range (80, BF), an
            // ASCII letter, a continuation then a letter, and the byte C0, which starts no valid
            // UTF-8 sequence.
            for (const char *rest : {"", "\x80", "\xBF", "\x80\x80", "\xBF\xBF", "A", "\x80" "A", "\xC0"}) {
                const QByteArray sequence = QByteArray(1, char(lead)) + char(second) + rest;
                expectSameAsIconv(CodePage::Utf8, sequence);
                // The same sequence between ASCII bytes shows that the bytes around a bad sequence
                // come through unharmed.
                expectSameAsIconv(CodePage::Utf8, "ab" + sequence + "cd");
            }
        }
    }
}

TEST(CodePageDecoding, EveryUnicodeCharacterInUtf8)
{
    std::u32string values;
    // Every Unicode scalar value, with the surrogate range left out because a lone surrogate has
    // no UTF-8 form.
    for (char32_t value = 0; value <= 0x10FFFF; ++value) {
        if (value < 0xD800 || value > 0xDFFF)
            values += value;
    }
    const QString text = QString::fromUcs4(values.data(), qsizetype(values.size()));
    expectSameAsIconv(CodePage::Utf8, text.toUtf8());
    // With U+FEFF's UTF-8 form at both ends, so decodeBytes must treat a leading byte order mark
    // exactly as iconv does.
    expectSameAsIconv(CodePage::Utf8, "\xEF\xBB\xBF" + text.toUtf8() + "\xEF\xBB\xBF");
}

TEST(CodePage, AppendDecodedKeepsWhatWasThere)
{
    QString text = u"前"_qs;
    // The decoded "あz" goes behind the existing text, and the existing text is kept.
    EXPECT_EQ(appendDecoded(CodePage::Cp932, "\x82\xA0z", text), CodeResult::Clean);
    EXPECT_EQ(text, u"前あz"_qs);
}

TEST(CodePage, CharactersWithoutAFormBecomeQuestionMarks)
{
    const QString loneHigh = QString(QChar(0xD800));
    const QString loneLow = QString(QChar(0xDC00));
    const struct
    {
        const char *name;
        CodePage codePage;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"cp932 hangul", CodePage::Cp932, u"a가b"_qs, "a?b"},
        {"cp932 surrogate pair is one character", CodePage::Cp932, u"a😀b"_qs, "a?b"},
        {"euc hangul", CodePage::EucJp, u"가あ"_qs, "?\xA4\xA2"},
        {"utf8 lone high surrogate", CodePage::Utf8, u"a"_qs + loneHigh + u"b"_qs, "a?b"},
        {"utf8 lone low surrogate at the end", CodePage::Utf8, u"a"_qs + loneLow, "a?"},
        {"utf8 lone high surrogate at the end", CodePage::Utf8, u"あ"_qs + loneHigh, "\xE3\x81\x82?"},
        {"utf7 lone surrogate between runs", CodePage::Utf7, u"あ"_qs + loneHigh + u"い"_qs, "+MEI-?+MEQ-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const EncodedBytes encoded = encodeText(c.codePage, c.text);
        EXPECT_EQ(encoded.bytes, c.bytes);
        EXPECT_EQ(encoded.result, CodeResult::Replaced);
    }
}

// EUC-JP and ISO-2022-JP read by the JIS table, as the system's iconv reads them; what
// only the Windows table holds is written with its bytes and still read.
TEST(CodePage, EucAndJisTakeTheJisTable)
{
    const struct
    {
        const char *name;
        // Selects encodeJis and decodeJis instead of the EUC-JP code page.
        bool jis;
        QString text;
        QByteArray bytes;
        // Differs from the text where a Windows-only character is written with the bytes of its
        // JIS look-alike, so reading back gives the look-alike: "－" comes back as "−".
        QString readBack;
    } cases[] = {
        {"EUC 〜 − ‖ ¢ £ ¬", false, u"〜−‖¢£¬"_qs, "\xA1\xC1\xA1\xDD\xA1\xC2\xA1\xF1\xA1\xF2\xA2\xCC", u"〜−‖¢£¬"_qs},
        {"EUC ～ and ¦ in JIS X 0212", false, u"～¦"_qs, "\x8F\xA2\xB7\x8F\xA2\xC3", u"～¦"_qs},
        {"EUC Windows-only characters", false, u"－∥￢￠"_qs, "\xA1\xDD\xA1\xC2\xA2\xCC\xA1\xF1", u"−‖¬¢"_qs},
        {"EUC NEC row 13 and an IBM extension", false, u"①纊"_qs, "\xAD\xA1\x8F\xD4\xE3", u"①纊"_qs},
        {"JIS 〜 − ‖ ¢ £ ¬", true, u"〜−‖¢£¬"_qs, "\x1B$B!A!]!B!q!r\"L\x1B(B", u"〜−‖¢£¬"_qs},
        {"JIS Windows-only characters", true, u"～－∥￢"_qs, "\x1B$B!A!]!B\"L\x1B(B", u"〜−‖¬"_qs},
        {"JIS ¥ and ‾ in JIS X 0201 Roman", true, u"¥1 a‾~"_qs, "\x1B(J\\1\x1B(B a\x1B(J~\x1B(B~", u"¥1 a‾~"_qs},
        {"JIS NEC row 13", true, u"①"_qs, "\x1B$B-!\x1B(B", u"①"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const EncodedBytes encoded = c.jis ? encodeJis(c.text) : encodeText(CodePage::EucJp, c.text);
        EXPECT_EQ(encoded.bytes, c.bytes);
        EXPECT_EQ(encoded.result, CodeResult::Clean);
        const DecodedText decoded = c.jis ? decodeJis(c.bytes) : decodeBytes(CodePage::EucJp, c.bytes);
        EXPECT_EQ(decoded.text, c.readBack);
        EXPECT_EQ(decoded.result, CodeResult::Clean);
    }
}

// What the iconv program makes of `input`.
QByteArray iconvProgram(const char *from, const char *to, const QByteArray &input)
{
    QProcess iconv;
    // Runs the iconv program with -f and -t only, so it converts with its own defaults and stops
    // at the first byte it cannot convert.
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QString::fromLatin1(from), QStringLiteral("-t"),
                                          QString::fromLatin1(to)});
    iconv.write(input);
    // Closing the write channel gives iconv the end of its input; without it the program would
    // wait for more.
    iconv.closeWriteChannel();
    // Waits at most QProcess's default of 30 seconds.
    iconv.waitForFinished();
    // A nonzero exit prints iconv's error output, and the output it gave is still returned and
    // compared.
    EXPECT_EQ(iconv.exitCode(), 0) << iconv.readAllStandardError().constData();
    return iconv.readAllStandardOutput();
}

// Every BMP character that the C library's `code` writes, as UTF-16.
QString everyCharacterWritten(const char *code)
{
    QString text;
    const iconv_t descriptor = iconv_open(code, "UTF-16LE");
    // Starts at 0x20, so the control characters below it are not included.
    for (char32_t value = 0x20; value < 0x10000; ++value) {
        const auto unit = static_cast<char16_t>(value);
        char *in = reinterpret_cast<char *>(const_cast<char16_t *>(&unit));
        size_t inLeft = sizeof unit;
        char bytes[16];
        char *out = bytes;
        size_t room = sizeof bytes;
        // Resets before each unit, so a stateful code such as ISO-2022-JP writes each unit from
        // its initial state.
        iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
        // Any return other than -1 counts as written, including conversions iconv reports as
        // irreversible.
        if (!QChar::isSurrogate(unit) && iconv(descriptor, &in, &inLeft, &out, &room) != size_t(-1))
            text += QChar(unit);
    }
    iconv_close(descriptor);
    return text;
}

// Every character of EUC-JP and ISO-2022-JP, read and written by us and by the iconv
// program, byte for byte: each on a line of its own, and all in one run.
TEST(CodePage, EucAndJisAsTheIconvProgram)
{
    QByteArray eucLines;
    QByteArray jisLines;
    // EUC-JP pairs take second bytes A1 to FE. Behind 0x8F a third byte from A1 to FE is added;
    // for every other first byte third takes only A1 and is not used.
    for (int first = 0x80; first <= 0xFE; ++first) {
        for (int second = 0xA1; second <= 0xFE; ++second) {
            for (int third = 0xA1; third <= (first == 0x8F ? 0xFE : 0xA1); ++third) {
                QByteArray sequence = QByteArray(1, char(first)) + char(second);
                if (first == 0x8F)
                    sequence += char(third);
                if (iconvCharacter("EUC-JP", sequence))
                    eucLines += sequence + '\n';
                // The JIS form of the same pair, both bytes with the high bit cleared, inside ESC
                // $ B. It is built only for first bytes from A1 up, the range of JIS X 0208.
                const QByteArray position = "\x1B$B" + QByteArray(1, char(first - 0x80)) + char(second - 0x80);
                if (first >= 0xA1 && iconvCharacter("ISO-2022-JP", position))
                    jisLines += position + "\x1B(B\n";
            }
        }
    }
    // Adds one line of JIS X 0201 Roman "\" and "~" followed by the same two bytes in ASCII, so
    // both readings come out on one line.
    jisLines += "\x1B(J\\~a\x1B(B\\~\n";
    ASSERT_GT(eucLines.size(), 13000 * 3);
    // A JIS line is nine bytes (three of escape in, two of position, three of escape out, one line
    // feed), so this asks for more than 6800 lines.
    ASSERT_GT(jisLines.size(), 6800 * 9);
    const QString eucWritten = everyCharacterWritten("EUC-JP");
    const QString jisWritten = everyCharacterWritten("ISO-2022-JP");
    ASSERT_GT(jisWritten.size(), 6800);
    QString eucEachOnALine;
    QString jisEachOnALine;
    for (const QChar character : eucWritten)
        eucEachOnALine += character + u"\n"_qs;
    for (const QChar character : jisWritten)
        jisEachOnALine += character + u"\n"_qs;

    const struct
    {
        const char *name;
        const char *from;
        const char *to;
        QByteArray input;
        QByteArray ours;
    } cases[] = {
        {"EUC-JP read", "EUC-JP", "UTF-8", eucLines, decodeBytes(CodePage::EucJp, eucLines).text.toUtf8()},
        {"ISO-2022-JP read", "ISO-2022-JP", "UTF-8", jisLines, decodeJis(jisLines).text.toUtf8()},
        {"EUC-JP written, a line each", "UTF-8", "EUC-JP", eucEachOnALine.toUtf8(),
         encodeText(CodePage::EucJp, eucEachOnALine).bytes},
        {"EUC-JP written in one run", "UTF-8", "EUC-JP", eucWritten.toUtf8(),
         encodeText(CodePage::EucJp, eucWritten).bytes},
        {"ISO-2022-JP written, a line each", "UTF-8", "ISO-2022-JP", jisEachOnALine.toUtf8(),
         encodeJis(jisEachOnALine).bytes},
        {"ISO-2022-JP written in one run", "UTF-8", "ISO-2022-JP", jisWritten.toUtf8(), encodeJis(jisWritten).bytes},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = iconvProgram(c.from, c.to, c.input);
        ASSERT_FALSE(expected.isEmpty());
        // On a mismatch, only the first differing byte and twelve bytes from each side are
        // printed, instead of the whole output.
        if (c.ours == expected)
            continue;
        qsizetype at = 0;
        while (at < c.ours.size() && at < expected.size() && c.ours[at] == expected[at])
            ++at;
        ADD_FAILURE() << "first difference at byte " << at << ": ours " << c.ours.mid(at, 12).toHex().constData()
                      << ", iconv " << expected.mid(at, 12).toHex().constData();
    }
}

TEST(CodePage, Cp932FormTableAgreesWithTheEncoder)
{
    for (char32_t value = 0; value < 0x10000; ++value) {
        const auto unit = static_cast<char16_t>(value);
        const EncodedBytes encoded = encodeText(CodePage::Cp932, QStringView(&unit, 1));
        // "?" itself encodes Clean, but hasCp932Form must say false for it, and for a lone
        // surrogate too.
        const bool expected = !QChar::isSurrogate(unit) && unit != u'?' && encoded.result == CodeResult::Clean;
        ASSERT_EQ(hasCp932Form(unit), expected) << "unit " << std::hex << quint32(value);
        // Exact only when the bytes decode back to the same unit, which look-alike forms such as
        // "¢" written as "￠" do not.
        const bool exact = expected && decodeBytes(CodePage::Cp932, encoded.bytes).text == QStringView(&unit, 1);
        ASSERT_EQ(hasExactCp932Form(unit), exact) << "unit " << std::hex << quint32(value);
    }
}

TEST(CodePage, Cp932ByteCountAgreesWithTheEncoder)
{
    for (char32_t value = 0; value < 0x10000; ++value) {
        const auto unit = static_cast<char16_t>(value);
        // The encoded length of every BMP unit alone. A unit without a form, a lone surrogate
        // among them, is one "?" and counts 1.
        const qsizetype expected = encodeText(CodePage::Cp932, QStringView(&unit, 1)).bytes.size();
        ASSERT_EQ(cp932ByteCount(unit), expected) << "unit " << std::hex << quint32(value);
    }
    const struct
    {
        const char *name;
        char16_t unit;
        int bytes;
    } cases[] = {
        {"ASCII letter", u'a', 1},
        {"half-width katakana", u'\uFF71', 1},
        {"hiragana", u'\u3042', 2},
        {"ideographic space", u'\u3000', 2},
        {"NEC circled digit", u'\u2460', 2},
        {"no form: written as one \"?\"", u'\u00E9', 1},
        {"lone surrogate", char16_t(0xD800), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cp932ByteCount(c.unit), c.bytes);
    }
}

} // namespace
} // namespace platform
