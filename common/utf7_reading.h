#pragma once

#include <QByteArrayView>

namespace common {

// How the UTF-7 reading of a text of ASCII bytes stands against its reading as ASCII.
//
// In a UTF-7 text every "+" opens a base64 run ("+-" being the plus sign), and an encoder
// writes there the bits of characters beyond ASCII: base64 digits of mixed case, or digits
// among letters. In an ASCII text a "+" stands before words and numbers, and "a+abs-c",
// "see +foo-bar" or "2965+62+83-512" are also well-formed runs whose UTF-7 reading is a
// kanji or two where the text had a word. A run counts for UTF-7 only where its digits
// look like no word (not a word in small letters, not a capitalised word, not a number)
// and it decodes to text (no control character, no ASCII letter or digit, nothing that
// ShowsNoText finds); one of capitals only may be either (an abbreviation such as "API").
enum class Utf7Standing {
    // Not UTF-7: no run counts for it, runs that look like words stand beside none that
    // counts, or UTF-7 does not read every byte (a lone "+", a run whose bits make no whole
    // character, a byte that UTF-7 never writes as itself).
    Ascii,
    // UTF-7: runs that count for it, hardly any that look like words beside them (one in
    // five at most), and a reading that looks like text (TextLikeness above 0).
    Utf7,
    // Runs that count for UTF-7, but beside words, or with a reading that does not clearly
    // look like text: neither reading is clearly the text. UTF-7 is the likelier.
    Utf7InDoubt,
    // Runs of capitals only, or as many words as runs that count for UTF-7: neither reading
    // is clearly the text, and ASCII is the likelier.
    AsciiInDoubt,
};

// Weighs every run of `bytes`, which are all ASCII. A run cut off by the end of the bytes
// is left out: a caller may pass the first block of a longer text.
Utf7Standing WeighUtf7Reading(QByteArrayView bytes);

} // namespace common
