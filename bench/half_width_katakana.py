# Half-width katakana forms of words, and the words of the IPA dictionary of MeCab, for the
# table generators beside this file.
import glob, re, unicodedata

DIC = '/usr/share/mecab/dic/ipadic/*.csv'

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


def dictionary_words():
    """Each entry's word of the dictionary (Debian package mecab-ipadic), in file order."""
    for path in glob.glob(DIC):
        for line in open(path, encoding='euc-jp', errors='replace'):
            yield line.split(',')[0]


def is_katakana_word(word):
    return re.fullmatch('[\u30A1-\u30FA\u30FC]+', word) is not None
