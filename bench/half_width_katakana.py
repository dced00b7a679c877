# Half-width katakana forms of words, for the table generators beside this file.
import unicodedata

HALF = [chr(c) for c in range(0xFF61, 0xFFA0)]  # ｡ to ﾟ

full_to_half = {unicodedata.normalize('NFKC', h): h for h in HALF[5:]}


def half_width(word):
    """The word in half-width katakana forms; None where it holds any other character."""
    out = ''
    for c in word:
        if c in full_to_half:
            out += full_to_half[c]
            continue
        d = unicodedata.normalize('NFD', c)
        if len(d) == 2 and d[0] in full_to_half and d[1] in '\u3099\u309a':
            out += full_to_half[d[0]] + ('ﾞ' if d[1] == '\u3099' else 'ﾟ')
        elif c == 'ヴ':
            out += 'ｳﾞ'
        else:
            return None
    return out
