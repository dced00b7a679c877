/*
 * Chooses the line end a code dialog starts with, and converts a compared file's bytes from one
 * code to another. The conversion checks both code names, decodes the bytes, sets every line end,
 * and encodes the text. The first failing step becomes a refusal with empty bytes.
 */
#include "textcompare/editing/code_conversion.h"

#include "common/non_code_class.h"
#include "textcompare/editing/text_codes.h"

#include <optional>

namespace textcompare {

QString PresetLineEnd(QStringView text)
{
    const bool cr = text.contains(u'\r');
    const bool lf = text.contains(u'\n');
    if (cr && !lf)
        return QStringLiteral("\r");
    if (lf && !cr)
        return QStringLiteral("\n");
    return QStringLiteral("\r\n");
}

ConvertedFile ConvertFileCode(QByteArrayView bytes, const QString &fromCode, const QString &toCode,
                              const QString &lineEnd)
{
    if (!WritableCodeNames().contains(fromCode))
        return {{}, QStringLiteral("変換できない文字コードです : ") + fromCode};
    if (!WritableCodeNames().contains(toCode))
        return {{}, QStringLiteral("変換できない文字コードです : ") + toCode};
    std::optional<QString> text = DecodeFromFile(fromCode, bytes);
    if (!text)
        return {{}, QStringLiteral("変換前の文字コード(%1)で読めないデータがあります").arg(fromCode)};
    // Line ends are set on the decoded text, so the CR and LF written are the target code's own
    // forms.
    std::optional<QByteArray> converted = EncodeForFile(toCode, common::NonCodeClass::ChangeLineEnds(*text, lineEnd));
    if (!converted)
        return {{}, QStringLiteral("変換後の文字コード(%1)で表せない文字があります").arg(toCode)};
    // An empty file decodes and encodes to empty bytes, so it lands here. For example, an empty
    // SJIS file converted to UNICODE is left alone.
    if (*converted == bytes)
        return {{}, QStringLiteral("既に変換後の文字コード(%1)と改行コードのため書き換えませんでした。　").arg(toCode), true};
    return {std::move(*converted), {}};
}

} // namespace textcompare
