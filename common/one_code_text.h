#pragma once

#include <QByteArrayView>
#include <QString>

namespace common {

// Why `bytes`, which the judge reads in `code`, are no certain text of that one code for a
// write, in words for the list of refused files; empty where nothing speaks against it.
// Only Shift-JIS ("SJIS") and EUC ("EUC") readings are weighed:
// - a reading that makes a byte a control character beyond ASCII (U+0080 to U+009F) is
//   no text in that code: the bytes of Shift-JIS kana read so in EUC;
// - a line that is valid UTF-8 with a character beyond ASCII, whose UTF-8 reading is
//   text (ShowsNoText) and clearly likelier text than the reading in `code`, is a line
//   of UTF-8 text: a file whose lines are in two codes is no one code's text, and a
//   rewrite in either code would turn the other's lines into other characters;
// - so is, in a text read in Shift-JIS, a line whose EUC reading is text without
//   control characters and clearly likelier, and in a text read in EUC, a line with EUC
//   half-width katakana whose Shift-JIS reading is clearly likelier;
// - in a text that UTF-8 does not read whole, or a text read in Shift-JIS that EUC does
//   not read whole, a line that it reads as text may still be one of a second code: each
//   such line must lean to `code` on its own, the judge (JudgeText) naming `code` first
//   for it alone; and a line that the judge alone is sure is of the other of Shift-JIS
//   and EUC, where that reading is at least as likely, is one of a second code;
// - a JIS escape sequence among lines of another code is a line of JIS.
// The walk takes each line's bytes once and decodes only lines that the other code reads
// whole, which lines of the one code seldom are.
QString DoubtOfOneCode(QByteArrayView bytes, const QString &code);

// Why `bytes`, UTF-8 throughout and judged so, are no certain UTF-8 text for a write in
// another code: a line of one or two characters of two bytes each and no ASCII letter
// (Latin letters beyond ASCII, Greek, Cyrillic, signs) that EUC or Shift-JIS reads whole
// as text is as likely a line of that code, whose kanji make such bytes (丼 in EUC reads
// Ч), among the UTF-8 lines. Empty where there is no such line, or the text has no other
// line beyond ASCII (the judge weighed that line as the whole).
QString DoubtOfUtf8Lines(QByteArrayView bytes);

} // namespace common
