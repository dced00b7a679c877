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


def katakana_and_short_words():
    """The dictionary's words written in katakana alone, in half-width forms (a set), and
    its words of kanji and kana of up to eight characters that EUC-JP can write, with
    their EUC-JP bytes (a dict)."""
    katakana, short = set(), {}
    for word in dictionary_words():
        if re.fullmatch('[\u30A1-\u30FA\u30FC]+', word):
            h = half_width(word)
            if h:
                katakana.add(h)
        elif re.fullmatch('[\u4E00-\u9FFF\u3041-\u3093\u30A1-\u30F6\u30FC]{1,8}', word):
            try:
                short[word] = word.encode('euc-jp')
            except UnicodeEncodeError:
                pass
    return katakana, short
