#!/usr/bin/env python3
# Writes the table of common/katakana_spelling.cpp: how much more likely each pair of
# neighbouring half-width katakana is in a katakana word than in the bytes of an EUC-JP
# word read as Shift-JIS. Made from the IPA dictionary of MeCab (Debian package
# mecab-ipadic, /usr/share/mecab/dic/ipadic/*.csv, EUC-JP), which no test or benchmark
# of the judge uses, and from every other of its words only (sorted, the first, third,
# ...), so that the rest can tell how the table does on words it was not made from:
# - katakana words: the entries written in katakana alone, in half-width forms;
# - EUC words: the entries of kanji and kana of up to eight characters whose EUC-JP
#   bytes all lie in 0xA1 to 0xDF, read as Shift-JIS half-width katakana.
# Each cell is round(2 × ln(P_katakana / P_euc)) of the pair, clamped to -8 to 7 and
# written as a hex digit of the value + 8; the probabilities of a character behind
# another (or behind the start, or of the end behind a character) are counted with
# 0.5 added to every pair. The EUC side counts apart the pairs whose second character
# stands at an odd place of the run (the first byte of an EUC character) and those at an
# even place: two tables, odd first.
#
# Run after `apt-get install mecab-ipadic`; with --held-out it prints instead the other
# half of the words, one a line behind the code they are written in (SJIS or EUC), to
# measure the judge on.
import math, sys, collections

from half_width_katakana import HALF, katakana_and_short_words

EDGE = 0
INDEX = {c: i + 1 for i, c in enumerate(HALF)}
SIZE = len(HALF) + 1

katakana, short = katakana_and_short_words()
euc = {b.decode('cp932') for b in short.values() if all(0xA1 <= x <= 0xDF for x in b)}
half = sys.argv[1:2] == ['--held-out']
katakana = sorted(katakana)[1 if half else 0::2]
euc = sorted(euc)[1 if half else 0::2]
if half:
    for w in katakana:
        print('SJIS\t' + w)
    for w in euc:
        print('EUC\t' + w.encode('cp932').decode('euc-jp'))
    sys.exit()


def pairs(word):
    s = [EDGE] + [INDEX[c] for c in word] + [EDGE]
    return [(s[i - 1], s[i], i % 2) for i in range(1, len(s))]


def probabilities(words, by_place):
    counts = collections.Counter()
    totals = collections.Counter()
    for w in words:
        for a, b, place in pairs(w):
            key = place if by_place else 0
            counts[(key, a, b)] += 1
            totals[(key, a)] += 1
    return lambda place, a, b: (counts[(place if by_place else 0, a, b)] + 0.5) / (
        totals[(place if by_place else 0, a)] + 0.5 * SIZE)


p_katakana = probabilities(katakana, False)
p_euc = probabilities(euc, True)
for place in (1, 0):
    for a in range(SIZE):
        row = ''
        for b in range(SIZE):
            value = round(2 * math.log(p_katakana(place, a, b) / p_euc(place, a, b)))
            row += '0123456789abcdef'[max(-8, min(7, value)) + 8]
        print('    "' + row + '"')
    print()
