#include "common/one_code_text.h"

#include "common/judge_code.h"
#include "common/kanji_frequency.h"
#include "common/katakana_spelling.h"
#include "common/text_likeness.h"
#include "platform/byte_text.h"
#include "platform/code_page.h"

#include <algorithm>
#include <future>
#include <optional>
#include <vector>

namespace common {

namespace {

// The likeness by which a line's UTF-8 reading must lead its reading in the judged code
// (TextLikeness counts about 2 for a character typical of a text).
constexpr double ClearLikeness = 1.0;
// The parts of a large text whose lines are walked at once, cut behind the first LF from
// this many bytes on.
constexpr qsizetype PartBytes = qsizetype(4) << 20;

// How many characters beyond ASCII `line` holds as UTF-8; -1 where it is not UTF-8
// throughout (a sequence cut off by its end included).
int utf8CharactersBeyondAscii(QByteArrayView line)
{
    int characters = 0;
    for (qsizetype index = 0; index < line.size();) {
        if (uchar(line[index]) < 0x80) {
            ++index;
            continue;
        }
        const qsizetype length = platform::Utf8SequenceLength(line.sliced(index));
        if (length == 0)
            return -1;
        ++characters;
        index += length;
    }
    return characters;
}

// Whether `line` holds a byte beyond ASCII.
bool beyondAscii(QByteArrayView line)
{
    return std::any_of(line.begin(), line.end(), [](char byte) { return uchar(byte) >= 0x80; });
}

// Calls `visit` with each line of `bytes` (cut behind each LF, the last one at their
// end) until it returns true; whether it did.
template<typename Visit>
bool anyLine(QByteArrayView bytes, const Visit &visit)
{
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        if (visit(bytes.sliced(start, end - start)))
            return true;
        start = end + 1;
    }
    return false;
}

// How a line's reading in another code stands against its reading in the judged code.
enum class OtherReading {
    // The other code does not read the line, or reads it as no text.
    None,
    // The other code reads it as text, less likely than the judged code's reading.
    Text,
    // The other code reads it as text at least as likely, not clearly likelier.
    Even,
    // The other code's reading is clearly likelier text.
    Clear,
};

OtherReading weigh(double otherLikeness, double ownLikeness)
{
    return otherLikeness - ownLikeness >= ClearLikeness ? OtherReading::Clear
           : otherLikeness >= ownLikeness              ? OtherReading::Even
                                                       : OtherReading::Text;
}

// Whether the other code reads a line as text, not clearly likelier than the judged one.
bool readsAsText(OtherReading reading)
{
    return reading == OtherReading::Text || reading == OtherReading::Even;
}

// How `line`, read in `codePage`, stands against its UTF-8 reading, where that has a
// character beyond ASCII and is text.
OtherReading utf8Reading(QByteArrayView line, platform::CodePage codePage)
{
    if (utf8CharactersBeyondAscii(line) < 1)
        return OtherReading::None;
    const QString utf8 = platform::decodeBytes(platform::CodePage::Utf8, line).text;
    if (ShowsNoText(utf8))
        return OtherReading::None;
    const double utf8Likeness = TextLikeness(utf8);
    return utf8Likeness > 0 ? weigh(utf8Likeness, TextLikeness(platform::decodeBytes(codePage, line).text))
                            : OtherReading::Text;
}

// Whether Shift-JIS reads a half-width katakana (a byte of 0xA1 to 0xDF alone) in `line`.
bool readsHalfWidthKatakana(QByteArrayView line)
{
    for (qsizetype index = 0; index < line.size(); ++index) {
        const auto byte = uchar(line[index]);
        if (byte >= 0xA1 && byte <= 0xDF)
            return true;
        if ((byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0)
            ++index;
    }
    return false;
}

// Whether every byte of `line` beyond ASCII is one that Shift-JIS reads as a half-width
// katakana (0xA1 to 0xDF).
bool sjisReadsHalfWidthOnly(QByteArrayView line)
{
    return std::all_of(line.begin(), line.end(),
                       [](char byte) { return uchar(byte) < 0x80 || (uchar(byte) >= 0xA1 && uchar(byte) <= 0xDF); });
}

// How far each run of half-width katakana of a line must lean to a katakana word rather
// than to the bytes of an EUC word (KatakanaWordEvidence, in half nats) for the line to
// be clearly one of Shift-JIS half-width katakana. Many names and words lean by more
// (ﾀﾅｶ 9, ﾄｳｷｮｳﾄ 13), not all (ｽｽﾞｷ 1); the half-width readings of short EUC lines lean
// by a few points at most (ｦﾁｦﾂｦﾃ from αβγ 3, ｸｰ from 鍵 2), mostly against (ｱｦ from 右).
constexpr int KatakanaEvidenceOfALine = 8;

// How far the kanji of a line's reading may lean to those of words (KanjiWordEvidence, in
// half nats) for its other reading, half-width katakana, to be taken. Short EUC words and
// phrases lean by -4 or more (課長 -4, 開始 -2, 品質 2); the EUC readings of half-width
// katakana names and words, by -6 or less (ｻｲﾄｳ reads 参蝶 -10, ﾄｳｷｮｳﾄ 蝶勲劃 -18).
constexpr int MostKanjiEvidenceBesideKatakana = -6;

// Whether `kanji`, the reading of a line whose other reading is half-width katakana, reads
// as kanji of words: they lean to those of words (KanjiWordEvidence) beyond what katakana
// bytes make, or two of them stand side by side as words have them (顧客).
bool kanjiOfWords(const QString &kanji)
{
    if (KanjiWordEvidence(kanji) > MostKanjiEvidenceBesideKatakana)
        return true;
    for (qsizetype index = 1; index < kanji.size(); ++index) {
        if (KanjiPairOfWords(kanji[index - 1], kanji[index]))
            return true;
    }
    return false;
}

// Whether every run of half-width katakana of `reading` is spelt clearly as a katakana
// word is.
bool spelledAsKatakanaWords(const QString &reading)
{
    for (qsizetype start = 0; start < reading.size();) {
        const auto halfWidth = [&reading](qsizetype at) {
            return reading[at].unicode() >= 0xFF61 && reading[at].unicode() <= 0xFF9F;
        };
        if (!halfWidth(start)) {
            ++start;
            continue;
        }
        qsizetype end = start;
        while (end < reading.size() && halfWidth(end))
            ++end;
        if (KatakanaWordEvidence(QStringView(reading).sliced(start, end - start)) < KatakanaEvidenceOfALine)
            return false;
        start = end;
    }
    return true;
}

// How `line`, read in Shift-JIS where `sjis`, else in EUC, stands against its reading in
// the other of the two, where that reads the line whole, with a character beyond ASCII
// and without a control character. Half-width katakana are weighed by their spelling.
OtherReading legacyReading(QByteArrayView line, bool sjis)
{
    if (!beyondAscii(line))
        return OtherReading::None;
    // Nearly every EUC line reads in Shift-JIS too, as half-width katakana and kanji: only
    // a line with an EUC half-width katakana or JIS X 0212 character (behind 0x8E or
    // 0x8F), which EUC texts seldom hold, is weighed. Those are the bytes of Shift-JIS
    // kanji of the rows that 0x8E and 0x8F lead.
    if (!sjis && !line.contains('\x8E') && !line.contains('\x8F'))
        return OtherReading::None;
    if (!ReadsWhole(line, !sjis))
        return OtherReading::None;
    const double sjisLikeness =
        TextLikeness(platform::decodeBytes(platform::CodePage::Cp932, line).text, Weighing::ShiftJisAgainstEuc);
    const double eucLikeness =
        TextLikeness(platform::decodeBytes(platform::CodePage::EucJp, line).text, Weighing::ShiftJisAgainstEuc);
    return sjis ? weigh(eucLikeness, sjisLikeness) : weigh(sjisLikeness, eucLikeness);
}

// What speaks against a part of a text as a text of one code, the strongest first.
enum class Against { Nothing, Utf8Line, EucLine, SjisLine, Controls };

// What a part of a text holds against its reading in one code.
struct PartLook
{
    Against against = Against::Nothing;
    // The lines that UTF-8 reads as text, not clearly likelier than the reading in the
    // judged code.
    std::vector<QByteArrayView> utf8TextLines;
    // The lines that the other of Shift-JIS and EUC reads as text, not clearly likelier.
    std::vector<QByteArrayView> legacyTextLines;
    // Of those, the lines whose other reading is at least as likely.
    std::vector<QByteArrayView> evenLegacyLines;
    // How many lines hold a byte beyond ASCII.
    qsizetype linesBeyondAscii = 0;
};

// What speaks against `part`, lines that end behind an LF or at the end of the text, read
// in Shift-JIS where `sjis`, else in EUC.
PartLook lookAtPart(QByteArrayView part, bool sjis)
{
    PartLook look;
    if (ReadsControls(part, sjis)) {
        look.against = Against::Controls;
        return look;
    }
    const platform::CodePage codePage = sjis ? platform::CodePage::Cp932 : platform::CodePage::EucJp;
    anyLine(part, [&](QByteArrayView line) {
        look.linesBeyondAscii += beyondAscii(line) ? 1 : 0;
        const OtherReading utf8 = utf8Reading(line, codePage);
        if (utf8 == OtherReading::Clear) {
            look.against = Against::Utf8Line;
            return true;
        }
        if (readsAsText(utf8))
            look.utf8TextLines.push_back(line);
        const OtherReading legacy = legacyReading(line, sjis);
        if (legacy == OtherReading::Clear) {
            look.against = sjis ? Against::EucLine : Against::SjisLine;
            return true;
        }
        if (readsAsText(legacy))
            look.legacyTextLines.push_back(line);
        if (legacy == OtherReading::Even)
            look.evenLegacyLines.push_back(line);
        return false;
    });
    return look;
}

// Whether `bytes` hold an escape sequence of JIS (ISO-2022-JP) that switches to or from
// its two-byte characters or half-width katakana: a line of JIS among lines of another
// code, which that code would carry over as ASCII bytes.
bool holdsJisEscape(QByteArrayView bytes)
{
    static const QByteArrayView escapes[] = {"\x1B$@", "\x1B$B", "\x1B$(D", "\x1B(B", "\x1B(J", "\x1B(I"};
    for (qsizetype at = bytes.indexOf('\x1B'); at >= 0; at = bytes.indexOf('\x1B', at + 1)) {
        const QByteArrayView rest = bytes.sliced(at);
        if (std::any_of(std::begin(escapes), std::end(escapes), [rest](QByteArrayView escape) { return rest.startsWith(escape); }))
            return true;
    }
    return false;
}

} // namespace

QString DoubtOfUtf8Lines(QByteArrayView bytes)
{
    qsizetype linesBeyondAscii = 0;
    QString doubt;
    anyLine(bytes, [&](QByteArrayView line) {
        if (!beyondAscii(line))
            return false;
        ++linesBeyondAscii;
        if (!doubt.isEmpty() || !TwoByteCharactersOutsideWords(line))
            return false;
        if (ReadsWhole(line, false) && !ShowsNoText(platform::decodeBytes(platform::CodePage::EucJp, line).text))
            doubt = QStringLiteral("UTF8とEUCのどちらでも読める行があります");
        else if (ReadsWhole(line, true) && !ShowsNoText(platform::decodeBytes(platform::CodePage::Cp932, line).text))
            doubt = QStringLiteral("UTF8とSJISのどちらでも読める行があります");
        return false;
    });
    // A text of that one line was judged as that line.
    return linesBeyondAscii > 1 ? doubt : QString();
}

QString DoubtOfOneCode(QByteArrayView bytes, const QString &code)
{
    if (code != u"JIS" && code != u"UNICODE" && holdsJisEscape(bytes))
        return code + QStringLiteral("の行とJISの行があります");
    const bool sjis = code == u"SJIS";
    if (!sjis && code != u"EUC")
        return {};
    // A large text is walked in parts cut behind an LF, which ends a character in
    // Shift-JIS and EUC alike, on several threads at once.
    std::vector<std::future<PartLook>> parts;
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.size() - start > 2 * PartBytes ? bytes.indexOf('\n', start + PartBytes) + 1 : 0;
        if (end <= 0)
            end = bytes.size();
        const QByteArrayView part = bytes.sliced(start, end - start);
        parts.push_back(std::async(end < bytes.size() || !parts.empty() ? std::launch::async : std::launch::deferred,
                                   [part, sjis] { return lookAtPart(part, sjis); }));
        start = end;
    }
    PartLook look;
    const auto append = [](std::vector<QByteArrayView> &lines, const std::vector<QByteArrayView> &more) {
        lines.insert(lines.end(), more.begin(), more.end());
    };
    for (std::future<PartLook> &part : parts) {
        const PartLook partLook = part.get();
        look.against = std::max(look.against, partLook.against);
        append(look.utf8TextLines, partLook.utf8TextLines);
        append(look.legacyTextLines, partLook.legacyTextLines);
        append(look.evenLegacyLines, partLook.evenLegacyLines);
        look.linesBeyondAscii += partLook.linesBeyondAscii;
    }
    const QString other = sjis ? QStringLiteral("EUC") : QStringLiteral("SJIS");
    switch (look.against) {
    case Against::Controls:
        return code + QStringLiteral("で読むと制御文字になるバイトがあります");
    case Against::Utf8Line:
        return code + QStringLiteral("の行とUTF8の行があります");
    case Against::EucLine:
    case Against::SjisLine:
        return code + QStringLiteral("の行と") + other + QStringLiteral("の行があります");
    case Against::Nothing:
        break;
    }
    // A text with one line beyond ASCII was judged as that line: the judge's word on the
    // whole stands for the line.
    if (look.linesBeyondAscii < 2)
        return {};
    const auto reading = [](platform::CodePage codePage, QByteArrayView line) {
        return platform::decodeBytes(codePage, line).text;
    };
    const auto judgedAlone = [](QByteArrayView line) { return JudgeText(line, false); };
    const auto leansToCode = [&](QByteArrayView line) { return judgedAlone(line).codes.constFirst() == code; };
    const QString inDoubt = code + QStringLiteral("と") + other + QStringLiteral("のどちらでも読める行があります");
    // A line that another code reads as text may be one of a second code. Where UTF-8
    // cannot read the whole text, or EUC the whole of a Shift-JIS text, the judge weighed
    // no reading of it whole in that code, and each such line must lean to the judged code
    // on its own: the judge, weighing it alone, names that code first. (Asking it to be
    // certain alone would refuse most lists of short words: a word alone is often in
    // doubt, and the rest of the text tells its code.)
    if (!look.utf8TextLines.empty() && utf8CharactersBeyondAscii(bytes) < 0
        && !std::all_of(look.utf8TextLines.begin(), look.utf8TextLines.end(), leansToCode))
        return code + QStringLiteral("とUTF8のどちらでも読める行があります");
    const bool otherReadsAll = ReadsWhole(bytes, !sjis);
    if (sjis && !otherReadsAll) {
        // Whether a line of the text that EUC cannot read holds a half-width katakana: the
        // text writes half-width katakana in lines of its own code. Looked for only where
        // a line asks it, seldom.
        std::optional<bool> halfWidthInOwnLines;
        const auto writesHalfWidth = [&] {
            if (!halfWidthInOwnLines) {
                halfWidthInOwnLines = anyLine(bytes, [](QByteArrayView line) {
                    return readsHalfWidthKatakana(line) && !ReadsWhole(line, false);
                });
            }
            return *halfWidthInOwnLines;
        };
        // A line of half-width katakana alone, which the judge, weighing it alone, mostly
        // takes for EUC kanji, is the text's own where the text writes half-width katakana
        // in lines that EUC cannot read (a list of half-width katakana names, some of whose
        // lines EUC reads); elsewhere it must be spelt clearly as katakana words are. Either
        // way, where the kanji of its EUC reading are those of words, it is no line of
        // katakana. Shift-JIS seldom writes a line of kanji led by 0x8E alone, which EUC
        // reads as half-width katakana, and the judge, weighing such a line alone, leans to
        // those kanji: such a line stays in doubt.
        const auto lineOfShiftJis = [&](QByteArrayView line) {
            if (sjisReadsHalfWidthOnly(line))
                return (writesHalfWidth() || spelledAsKatakanaWords(reading(platform::CodePage::Cp932, line)))
                       && !kanjiOfWords(reading(platform::CodePage::EucJp, line));
            return !EucHalfWidthOnly(line) && leansToCode(line);
        };
        if (!std::all_of(look.legacyTextLines.begin(), look.legacyTextLines.end(), lineOfShiftJis))
            return inDoubt;
    }
    // Where EUC reads the whole text too, the judge weighed the text whole; still, a line of
    // half-width katakana alone whose EUC reading is kanji of words is as likely a line of
    // EUC words among half-width katakana lines (顧客 reads ｸﾜｵﾒ).
    const auto eucWordsLine = [&](QByteArrayView line) {
        return sjisReadsHalfWidthOnly(line) && kanjiOfWords(reading(platform::CodePage::EucJp, line));
    };
    if (sjis && otherReadsAll && std::any_of(look.legacyTextLines.begin(), look.legacyTextLines.end(), eucWordsLine))
        return inDoubt;
    // In a text read in EUC, a line of EUC half-width katakana alone that Shift-JIS reads
    // whole may be one of Shift-JIS kanji of the row that 0x8E leads (車軸 reads ﾔｲ): it is
    // the text's own only where those kanji are not those of words and its katakana are
    // spelt clearly as katakana words are. (A line that holds EUC kanji too makes no such
    // Shift-JIS line: the judge weighed it with the text, and alone, nearly every EUC line
    // of half-width katakana leans to Shift-JIS.)
    const auto lineOfEuc = [&](QByteArrayView line) {
        return !EucHalfWidthOnly(line)
               || (KanjiWordEvidence(reading(platform::CodePage::Cp932, line)) <= MostKanjiEvidenceBesideKatakana
                   && spelledAsKatakanaWords(reading(platform::CodePage::EucJp, line)));
    };
    if (!sjis && !std::all_of(look.legacyTextLines.begin(), look.legacyTextLines.end(), lineOfEuc))
        return inDoubt;
    // Besides, a line whose reading in the other of Shift-JIS and EUC is at least as likely
    // is a line of that code where the judge, weighing it alone, is certain of that.
    const bool otherCertain = std::any_of(look.evenLegacyLines.begin(), look.evenLegacyLines.end(), [&](QByteArrayView line) {
        const CodeJudgement judgement = judgedAlone(line);
        return !judgement.inDoubt() && judgement.codes.constFirst() == other;
    });
    if (otherCertain)
        return code + QStringLiteral("の行と") + other + QStringLiteral("の行があります");
    return {};
}

} // namespace common
