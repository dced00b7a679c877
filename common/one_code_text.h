#pragma once

#include <QByteArrayView>
#include <QString>

namespace common {

// Why `bytes`, which the judge reads in `code`, are no certain text of that one code for a
// write, in words for the list of refused files; empty where nothing speaks against it.
// Only Shift-JIS ("SJIS") and EUC ("EUC") readings are weighed:
// - a reading that makes a byte a control character beyond ASCII (U+0080 to U+009F) is
//   no text in that code: the bytes of Shift-JIS kana read so in EUC;
// - a line that is valid UTF-8 with two characters beyond ASCII or more, whose UTF-8
//   reading is text (ShowsNoText) and clearly likelier text than the reading in `code`,
//   is a line of UTF-8 text: a file whose lines are in two codes is no one code's text,
//   and a rewrite in either code would turn the other's lines into other characters.
// Where `behindJudged`, the code the judge put first did not read the bytes and they
// were read in `code` behind it: a line of one such character tells it then.
// The walk takes each line's bytes once and decodes only lines that are UTF-8 throughout,
// which Shift-JIS and EUC lines seldom are.
QString DoubtOfOneCode(QByteArrayView bytes, const QString &code, bool behindJudged = false);

} // namespace common
