#pragma once

#include <QStringView>

namespace common {

// How much likelier the kanji and kana of `text`, an EUC-JP reading, are those of words
// than what the bytes of katakana words in half-width Shift-JIS make read as EUC-JP: the
// log of the ratio of how often each stands in words to how often those bytes make it, in
// half nats, summed over the characters whose two EUC-JP bytes lie in 0xA1 to 0xDF (which
// Shift-JIS reads as two half-width katakana); every other character counts 0. Above 0
// where the kanji are those that words are written with (発酵, 循環), below 0 where they
// are those that katakana bytes make (ｶｰﾆｰ reads 彊動).
int KanjiWordEvidence(QStringView text);

// Whether words hold the kanji `first` right before the kanji `second` (発 before 酵),
// as far as a dictionary of some 300,000 words tells, for the kanji whose two EUC-JP
// bytes lie in 0xA1 to 0xDF; false for any other character.
bool KanjiPairOfWords(QChar first, QChar second);

} // namespace common
