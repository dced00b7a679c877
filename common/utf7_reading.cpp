#include "common/utf7_reading.h"

#include "common/text_likeness.h"
#include "platform/byte_blocks.h"
#include "platform/code_page.h"

#include <QString>

#include <algorithm>

namespace common {

namespace {

// What a closed run of base64 digits is in a text.
enum class RunKind {
    Word,     // digits an ASCII text has behind a "+", or bits that decode to no text
    Unsure,   // capitals of one character (an abbreviation?), or text that looks like none
    Encoded,  // mixed case or digits among letters, decoding to text
};

// The characters that a reading is weighed on, from a little before the first one beyond
// ASCII: enough for a text to show what it is.
constexpr qsizetype LikenessWindow = 4096;
constexpr qsizetype LikenessBefore = 64;
// What the characters of a run must look like text each, in TextLikeness, for the run to
// count for UTF-7: a kana counts 3, a common kanji 2, an accented letter within a word 3.
// Behind the first few characters of a run, which bits of a word may make, each further
// one needs less: junk of many characters looks like no text at all.
constexpr double ClearLikenessPerCharacter = 1.5;
constexpr qsizetype ShortRun = 4;
constexpr double ClearLikenessPerFurtherCharacter = 1.0;
// The bytes of ASCII text on each side of a run that it is weighed with.
constexpr qsizetype RunContext = 8;

// Decodes the base64 `digits` of a run into `units`: false where UTF-7 reads no such
// run (platform::decodeUtf7Digits) or it holds no character.
bool decodeRun(QByteArrayView digits, QString &units)
{
    units.resize(digits.size() * 3 / 8 + 1);
    char16_t *end = reinterpret_cast<char16_t *>(units.data());
    const bool decoded = platform::decodeUtf7Digits(digits, end);
    units.resize(decoded ? end - reinterpret_cast<const char16_t *>(units.constData()) : 0);
    return decoded && !units.isEmpty();
}

// Whether decoded units are characters that a UTF-7 encoder writes in a run and a text
// holds: no control character, no ASCII letter or digit (an encoder writes those as
// themselves), no noncharacter, nothing that ShowsNoText finds.
bool unitsAreText(QStringView units)
{
    for (const QChar unit : units) {
        const char16_t value = unit.unicode();
        const bool control = (value < 0x20 && value != u'\t' && value != u'\n' && value != u'\r')
                             || (value >= 0x7F && value < 0xA0);
        if (control || (value < 0x80 && unit.isLetterOrNumber()) || unit.isNonCharacter())
            return false;
    }
    return !ShowsNoText(units);
}

// Whether base64 `digits` are spelt as a word in small letters or a number ("+" and "/"
// among its figures, as in 62+83+86).
bool spellsWord(QByteArrayView digits)
{
    const auto all = [digits](auto rule) { return std::all_of(digits.begin(), digits.end(), rule); };
    return all([](char digit) { return digit >= 'a' && digit <= 'z'; })
           || all([](char digit) { return (digit >= '0' && digit <= '9') || digit == '+' || digit == '/'; });
}

// Whether base64 `digits` are spelt as a name in a program is: letters alone, a small
// one last, no two capitals side by side (intToStr, TestObject).
bool spellsName(QByteArrayView digits)
{
    bool capitalBefore = false;
    for (const char digit : digits) {
        const bool capital = digit >= 'A' && digit <= 'Z';
        if (!(capital || (digit >= 'a' && digit <= 'z')) || (capital && capitalBefore))
            return false;
        capitalBefore = capital;
    }
    return !capitalBefore;
}

// Whether the base64 bytes of `token`, which stand right before a "+", are a piece of a
// base64 string (AAAAEvJp6D+zaQ) rather than a word before a character that UTF-7
// encodes (caf+AOk, Compress+AOk, PDF+MG4-, utf8): eight or more, small letters among
// capitals or figures, spelt as no name.
bool pieceOfBase64(QByteArrayView token)
{
    return token.size() >= 8 && std::any_of(token.begin(), token.end(), [](char byte) { return byte >= 'a' && byte <= 'z'; })
           && !spellsWord(token) && !spellsName(token);
}

// The kind of the run of base64 `digits` that decode to `units`, behind the base64 bytes
// `token`; `reading` is the run's reading with a few bytes of the ASCII text on each side.
// Only a run that looks like no word and whose characters look like text, each as much as
// a kana or a common kanji, counts for UTF-7: the bits of a word make characters that
// look like some text often enough. A name spelt as in a program (intToStr) and a
// character in capitals (+API-) may be either.
RunKind kindOf(QByteArrayView token, QByteArrayView digits, QStringView units, QStringView reading)
{
    if (spellsWord(digits) || pieceOfBase64(token) || !unitsAreText(units))
        return RunKind::Word;
    const bool capitals = std::all_of(digits.begin(), digits.end(), [](char digit) { return digit >= 'A' && digit <= 'Z'; });
    if (spellsName(digits) || (capitals && units.size() == 1))
        return RunKind::Unsure;
    const qsizetype characters = units.size() - std::count_if(units.begin(), units.end(), [](QChar unit) { return unit.isLowSurrogate(); });
    const double likeness = std::max(TextLikeness(units), TextLikeness(reading));
    const double clear = ClearLikenessPerCharacter * double(std::min<qsizetype>(characters, ShortRun))
                         + ClearLikenessPerFurtherCharacter * double(std::max<qsizetype>(characters - ShortRun, 0));
    return likeness >= clear ? RunKind::Encoded : RunKind::Unsure;
}

// TextLikeness of `text` from a little before its first character beyond ASCII.
double likenessOf(QStringView text)
{
    const auto beyondAscii = std::find_if(text.begin(), text.end(), [](QChar unit) { return unit.unicode() >= 0x80; });
    const qsizetype from = std::max<qsizetype>(beyondAscii - text.begin() - LikenessBefore, 0);
    return TextLikeness(text.sliced(from, std::min(text.size() - from, LikenessWindow)));
}

} // namespace

Utf7Standing WeighUtf7Reading(QByteArrayView bytes)
{
    // Characters in runs that count for UTF-7, and runs that count against it or neither.
    qsizetype encoded = 0;
    qsizetype unsure = 0;
    qsizetype words = 0;
    // The bytes up to the last run that the end of the bytes does not cut off.
    qsizetype whole = bytes.size();
    // Where the ASCII text behind the last run starts.
    qsizetype text = 0;
    QString units;
    for (qsizetype plus = bytes.indexOf('+'); plus >= 0; plus = bytes.indexOf('+', text)) {
        qsizetype end = plus + 1;
        while (end < bytes.size() && platform::isBase64(uchar(bytes[end])))
            ++end;
        if (end == bytes.size()) {
            whole = plus;
            break;
        }
        const QByteArrayView digits = bytes.sliced(plus + 1, end - plus - 1);
        const bool dash = bytes[end] == '-';
        // A lone "+" is no UTF-7, nor is a run of bits that make no whole character.
        if ((digits.isEmpty() && !dash) || (!digits.isEmpty() && !decodeRun(digits, units)))
            return Utf7Standing::Ascii;
        const qsizetype before = std::max(text, plus - RunContext);
        text = dash ? end + 1 : end;
        if (digits.isEmpty())
            continue;
        const qsizetype next = bytes.indexOf('+', text);
        const QByteArrayView after = bytes.sliced(text, std::min(next < 0 ? bytes.size() - text : next - text, RunContext));
        const QString reading = QString::fromLatin1(bytes.sliced(before, plus - before)) + units + QString::fromLatin1(after);
        qsizetype token = plus;
        while (token > 0 && platform::isBase64(uchar(bytes[token - 1])))
            --token;
        switch (kindOf(bytes.sliced(token, plus - token), digits, units, reading)) {
        case RunKind::Word:
            ++words;
            break;
        case RunKind::Unsure:
            ++unsure;
            break;
        case RunKind::Encoded:
            encoded += units.size();
            break;
        }
    }
    if (encoded == 0 && unsure == 0)
        return Utf7Standing::Ascii;
    const platform::DecodedText reading = platform::decodeBytes(platform::CodePage::Utf7, bytes.first(whole));
    if (reading.result != platform::CodeResult::Clean)
        return Utf7Standing::Ascii;
    if (encoded > 0 && 5 * words <= encoded && likenessOf(reading.text) > 0)
        return Utf7Standing::Utf7;
    return encoded > words + unsure ? Utf7Standing::Utf7InDoubt : Utf7Standing::AsciiInDoubt;
}

} // namespace common
