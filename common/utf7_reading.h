#pragma once

#include <QByteArrayView>

namespace common {

// How the UTF-7 reading of a text of ASCII bytes stands against its reading as ASCII.
//
// In a UTF-7 text every "+" opens a base64 run ("+-" being the plus sign), and an encoder
// writes there the bits of characters beyond ASCII: base64 digits of mixed case, or digits
// among letters. In an ASCII text a "+" stands before words and numbers, and "a+abs-c",
// "see +foo-bar" or "2965+62+83-512" are also well-formed runs whose UTF-7 reading is a
// kanji or two where the text had a word. A run counts against UTF-7 where its digits are
// a word in small letters, a number or a piece of a longer base64 string, or decode to no
// text (a control character, an ASCII letter or digit, what ShowsNoText finds); for UTF-7
// where they look like no word and decode to characters that each look like text about as
// much as a kana or a common kanji; else it may be either.
enum class Utf7Standing {
    // Not UTF-7: every run counts against it, or UTF-7 does not read every byte (a lone
    // "+", a run whose bits make no whole character, a byte that UTF-7 never writes as
    // itself).
    Ascii,
    // UTF-7: runs that count for it, beside a run that looks like a word for each five of
    // their characters at most, and a reading that looks like text (TextLikeness above 0).
    Utf7,
    // Runs that count for UTF-7, but beside more words, or with a reading that does not
    // clearly look like text: neither reading is clearly the text. UTF-7 is the likelier,
    // its runs having more characters than the others are runs.
    Utf7InDoubt,
    // Runs that may be either (one character in capitals, a name spelt as in a program,
    // characters that look only a little like text), or fewer characters of runs that
    // count for UTF-7 than runs that do not: neither reading is clearly the text, and
    // ASCII is the likelier.
    AsciiInDoubt,
};

// Weighs every run of `bytes`, which are all ASCII. A run cut off by the end of the bytes
// is left out: a caller may pass the first block of a longer text.
Utf7Standing WeighUtf7Reading(QByteArrayView bytes);

} // namespace common
