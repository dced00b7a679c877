#include "common/katakana_spelling.h"

#include <gtest/gtest.h>

#include <QString>

namespace common {
namespace {

// Words that the table was not made from: katakana words above 0, the bytes of EUC words
// read as half-width katakana below.
TEST(KatakanaWordEvidence, TellsKatakanaWordsFromEucBytes)
{
    const struct
    {
        const char16_t *run;
        bool katakana;
    } cases[] = {
        {u"ﾏｲﾅｽ", true},  {u"ｻｲｽﾞ", true}, {u"ﾒﾆｭｰ", true}, {u"ﾌﾟﾘﾝﾀ", true}, {u"ｷｬﾝｾﾙ", true},
        {u"ﾎﾞｰｯ", true},  {u"ｿｷﾊｹ", false}, // 新聞
        {u"ｵｭﾏｿ", false}, // 記録
        {u"ｿﾆﾈﾍ", false}, // 親藩
        {u"ｵ｡ﾇｽ", false}, // 機能
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.run).toStdString());
        EXPECT_EQ(KatakanaWordEvidence(QStringView(c.run)) > 0, c.katakana) << KatakanaWordEvidence(QStringView(c.run));
    }
}

} // namespace
} // namespace common
