#include "common/one_code_text.h"

#include "common/text_likeness.h"
#include "platform/byte_blocks.h"
#include "platform/code_page.h"

#include <algorithm>
#include <future>
#include <vector>

namespace common {

namespace {

// The likeness by which a line's UTF-8 reading must lead its reading in the judged code
// (TextLikeness counts about 2 for a character typical of a text).
constexpr double ClearLikeness = 1.0;
// The parts of a large text whose lines are walked at once, cut behind the first LF from
// this many bytes on.
constexpr qsizetype PartBytes = qsizetype(4) << 20;

bool inRange(uchar byte, uchar low, uchar high)
{
    return byte >= low && byte <= high;
}

// Whether the EUC reading of `bytes` holds a byte read alone beyond ASCII other than the
// shifts 0x8E and 0x8F: every byte of an EUC character is 0xA1 or above, so each byte of
// 0x80 to 0x9F but those is a control character of its own.
bool eucReadsControls(QByteArrayView bytes)
{
    static constexpr platform::ByteRange Controls[] = {{0x80, 0x8D}, {0x90, 0x9F}};
    constexpr qsizetype Block = platform::MaskedBlockSize;
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    qsizetype index = 0;
    for (; index + Block <= bytes.size(); index += Block) {
        if (platform::bytesIn(data + index, Controls) != 0)
            return true;
    }
    return std::any_of(data + index, data + bytes.size(),
                       [](uchar byte) { return inRange(byte, 0x80, 0x9F) && byte != 0x8E && byte != 0x8F; });
}

// Whether the Shift-JIS reading of `bytes` holds the byte 0x80 read alone (U+0080).
bool sjisReadsControls(QByteArrayView bytes)
{
    // Most texts hold no 0x80 at all; only one that does is walked character by character.
    if (!bytes.contains('\x80'))
        return false;
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        const auto byte = uchar(bytes[index]);
        if (byte == 0x80)
            return true;
        if (inRange(byte, 0x81, 0x9F) || inRange(byte, 0xE0, 0xFC))
            ++index;
    }
    return false;
}

// How many characters beyond ASCII `line` holds as UTF-8; -1 where it is not UTF-8
// throughout (a sequence cut off by its end included).
int utf8CharactersBeyondAscii(QByteArrayView line)
{
    const auto *data = reinterpret_cast<const uchar *>(line.data());
    const qsizetype size = line.size();
    int characters = 0;
    for (qsizetype index = 0; index < size;) {
        const uchar lead = data[index];
        if (lead < 0x80) {
            ++index;
            continue;
        }
        const int continuations = lead < 0xC2 ? -1 : lead <= 0xDF ? 1 : lead <= 0xEF ? 2 : lead <= 0xF4 ? 3 : -1;
        if (continuations < 0 || size - index <= continuations)
            return -1;
        // The second byte's range also rules out overlong forms, surrogates and code
        // points above U+10FFFF.
        const uchar low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        const uchar high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        for (int k = 1; k <= continuations; ++k) {
            if (!inRange(data[index + k], k == 1 ? low : 0x80, k == 1 ? high : 0xBF))
                return -1;
        }
        ++characters;
        index += continuations + 1;
    }
    return characters;
}

// Whether `line`, read in `codePage`, is clearly a line of UTF-8 text instead.
bool utf8Line(QByteArrayView line, platform::CodePage codePage)
{
    if (utf8CharactersBeyondAscii(line) < 1)
        return false;
    const QString utf8 = platform::decodeBytes(platform::CodePage::Utf8, line).text;
    const double utf8Likeness = TextLikeness(utf8);
    return utf8Likeness > 0 && !ShowsNoText(utf8)
           && utf8Likeness - TextLikeness(platform::decodeBytes(codePage, line).text) >= ClearLikeness;
}

// Whether `line`, read in Shift-JIS, is clearly a line of EUC text instead: its EUC
// reading is Japanese (kana and kanji alone), clearly likelier text, with half-width
// katakana weighed by their spelling.
bool eucLine(QByteArrayView line)
{
    if (std::all_of(line.begin(), line.end(), [](char byte) { return uchar(byte) < 0x80; }) || eucReadsControls(line)
        || !platform::readsEveryByte(platform::CodePage::EucJp, line))
        return false;
    const QString euc = platform::decodeBytes(platform::CodePage::EucJp, line).text;
    if (!WrittenInJapanese(euc))
        return false;
    const QString sjis = platform::decodeBytes(platform::CodePage::Cp932, line).text;
    return TextLikeness(euc, Weighing::ShiftJisAgainstEuc) - TextLikeness(sjis, Weighing::ShiftJisAgainstEuc)
           >= ClearLikeness;
}

// What speaks against a part of a text as a text of one code, the strongest first.
enum class Against { Nothing, Utf8Line, EucLine, Controls };

// What speaks against `part`, lines that end behind an LF or at the end of the text, read
// in Shift-JIS where `sjis`, else in EUC.
Against againstPart(QByteArrayView part, bool sjis)
{
    if (sjis ? sjisReadsControls(part) : eucReadsControls(part))
        return Against::Controls;
    const platform::CodePage codePage = sjis ? platform::CodePage::Cp932 : platform::CodePage::EucJp;
    for (qsizetype start = 0; start < part.size();) {
        qsizetype end = part.indexOf('\n', start);
        if (end < 0)
            end = part.size();
        const QByteArrayView line = part.sliced(start, end - start);
        if (utf8Line(line, codePage))
            return Against::Utf8Line;
        if (sjis && eucLine(line))
            return Against::EucLine;
        start = end + 1;
    }
    return Against::Nothing;
}

} // namespace

QString DoubtOfOneCode(QByteArrayView bytes, const QString &code)
{
    const bool sjis = code == u"SJIS";
    if (!sjis && code != u"EUC")
        return {};
    // A large text is walked in parts cut behind an LF, which ends a character in
    // Shift-JIS and EUC alike, on several threads at once.
    std::vector<std::future<Against>> parts;
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.size() - start > 2 * PartBytes ? bytes.indexOf('\n', start + PartBytes) + 1 : 0;
        if (end <= 0)
            end = bytes.size();
        const QByteArrayView part = bytes.sliced(start, end - start);
        parts.push_back(std::async(end < bytes.size() || !parts.empty() ? std::launch::async : std::launch::deferred,
                                   [part, sjis] { return againstPart(part, sjis); }));
        start = end;
    }
    Against against = Against::Nothing;
    for (std::future<Against> &part : parts)
        against = std::max(against, part.get());
    switch (against) {
    case Against::Controls:
        return code + QStringLiteral("で読むと制御文字になるバイトがあります");
    case Against::Utf8Line:
        return code + QStringLiteral("の行とUTF8の行があります");
    case Against::EucLine:
        return code + QStringLiteral("の行とEUCの行があります");
    case Against::Nothing:
        break;
    }
    return {};
}

} // namespace common
