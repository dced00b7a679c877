/*
 * Converts between bytes and QString so that bytes that are not valid UTF-8 survive a round trip,
 * and renders bytes for messages. Utf8SequenceLength is the shared check: TextOfBytes and
 * ShownBytes walk the bytes with it, copy each valid run in one fromUtf8 call and handle each
 * rejected byte alone. BytesOfText undoes TextOfBytes by turning the escape surrogates back into
 * bytes.
 */
#include "platform/byte_text.h"

namespace platform {

namespace {

// A rejected byte is always 0x80 or above, since ASCII is valid, so escapes land in U+DC80 to
// U+DCFF; for example 0xFF becomes U+DCFF.
constexpr char16_t EscapeBase = 0xDC00;

} // namespace

qsizetype Utf8SequenceLength(QByteArrayView bytes)
{
    // Reads bytes[at] unchecked, so callers must pass a non-empty view.
    const auto byte = [&bytes](qsizetype at) { return static_cast<unsigned char>(bytes[at]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    qsizetype length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 and F0 raise the second byte's floor to refuse overlong forms; ED caps it to refuse
        // surrogates, F4 to stay at or below U+10FFFF.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The size test comes first, so a cut sequence such as E3 81 returns 0 without reading past
    // the end.
    if (bytes.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (qsizetype at = 2; at < length; ++at) {
        if (byte(at) < 0x80 || byte(at) > 0xBF)
            return 0;
    }
    return length;
}

QString TextOfBytes(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype runStart = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = Utf8SequenceLength(bytes.sliced(at));
        if (length > 0) {
            at += length;
            continue;
        }
        text += QString::fromUtf8(bytes.sliced(runStart, at - runStart));
        text += QChar(char16_t(EscapeBase + static_cast<unsigned char>(bytes[at])));
        runStart = ++at;
    }
    text += QString::fromUtf8(bytes.sliced(runStart));
    return text;
}

QByteArray BytesOfText(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype runStart = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at].unicode();
        // A unit in the escape range right behind a high surrogate is the second half of a real
        // pair, not a byte.
        const bool escaped = unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF
                             && (at == 0 || !text[at - 1].isHighSurrogate());
        if (!escaped)
            continue;
        bytes += text.sliced(runStart, at - runStart).toUtf8();
        bytes += char(unit - EscapeBase);
        runStart = at + 1;
    }
    bytes += text.sliced(runStart).toUtf8();
    return bytes;
}

QString ShownBytes(QByteArrayView bytes)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(bytes.size());
    qsizetype start = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const unsigned char byte = static_cast<unsigned char>(bytes[at]);
        const qsizetype length = Utf8SequenceLength(bytes.sliced(at));
        // Valid control characters are still shown as hex: TAB gives "\x09".
        if (length > 0 && byte >= 0x20 && byte != 0x7F) {
            at += length;
            continue;
        }
        text += QString::fromUtf8(bytes.sliced(start, at - start));
        text += u"\\x";
        text += QLatin1Char(hexDigits[byte >> 4]);
        text += QLatin1Char(hexDigits[byte & 0xF]);
        start = ++at;
    }
    text += QString::fromUtf8(bytes.sliced(start));
    return text;
}

bool IsDecimalNumber(QByteArrayView text)
{
    // Eighteen nines stays below 2^63, so any accepted text fits a signed 64-bit integer.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace platform
