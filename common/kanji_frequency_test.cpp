#include "common/kanji_frequency.h"

#include <gtest/gtest.h>

#include <QString>

namespace common {
namespace {

// Words that the table was not made from: words of kanji above 0, the EUC readings of
// katakana words in half-width Shift-JIS below.
TEST(KanjiWordEvidence, TellsWordsFromKatakanaBytes)
{
    const struct
    {
        const char16_t *text;
        bool word;
    } cases[] = {
        {u"家屋", true}, {u"思想家", true}, {u"産学", true},
        {u"三跨", false}, // ｻｰｸﾙ
        {u"舗電", false}, // ﾊﾞﾅﾅ
        {u"折掛", false}, // ﾀﾞｳﾝ
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(KanjiWordEvidence(QStringView(c.text)) > 0, c.word) << KanjiWordEvidence(QStringView(c.text));
    }
}

// Pairs of kanji that words of the dictionary have side by side, read back from the
// table's encoding, first, middle and last; the EUC readings of katakana words, which no
// word has; kana. How far the table knows words beyond that dictionary is measured by
// bench/code_judge_bench on another one.
TEST(KanjiPairOfWords, HoldsPairsOfWords)
{
    const struct
    {
        const char16_t *pair;
        bool ofWords;
    } cases[] = {
        {u"亜欧", true}, {u"晴信", true}, {u"烟田", true}, {u"平均", true}, {u"通勤", true},
        {u"三跨", false}, // ｻｰｸﾙ
        {u"舗電", false}, // ﾊﾞﾅﾅ
        {u"折掛", false}, // ﾀﾞｳﾝ
        {u"いえ", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.pair).toStdString());
        EXPECT_EQ(KanjiPairOfWords(QChar(c.pair[0]), QChar(c.pair[1])), c.ofWords);
    }
}

} // namespace
} // namespace common
