#!/usr/bin/env python3
# Writes the table of common/kanji_frequency.cpp: how much more often each kanji and kana
# whose EUC-JP bytes both lie in 0xA1 to 0xDF stands in a word than the bytes of a
# katakana word in half-width Shift-JIS make it, read as EUC-JP. Made from the IPA
# dictionary of MeCab (Debian package mecab-ipadic, /usr/share/mecab/dic/ipadic/*.csv,
# EUC-JP), which no test or benchmark of the judge uses, from the same half of its words
# as bench/make_katakana_spelling.py (sorted, the first, third, ...), so that the words its
# --held-out prints tell how both tables do on words they were not made from:
# - words: the entries of kanji and kana of up to eight characters; those whose bytes
#   all lie in 0xA1 to 0xDF and the others, each sorted and halved on their own;
# - katakana words: the entries written in katakana alone, in half-width forms, their
#   Shift-JIS bytes read two by two from the first as EUC-JP characters.
# Each cell is round(2 × ln(P_word / P_katakana)) of the character, clamped to -8 to 7
# and written as a hex digit of the value + 8, with 0.5 added to every count. Rows: the
# JIS rows 4 (hiragana), 5 (katakana) and 16 to 63 (kanji); columns: cells 1 to 63.
#
# Then the pairs of neighbouring kanji of rows 16 to 63, cells 1 to 63, in every word of
# kanji and kana of up to eight characters (both halves): each kanji numbered
# (row - 16) × 63 + cell - 1, each pair first × 3024 + second, sorted; written as the
# gaps between them (the first from 0), each gap in digits of five bits, lowest first, a
# digit being the character '0' + the bits, + 32 where more digits of the gap follow.
#
# Run after `apt-get install mecab-ipadic`.
import math, collections

from half_width_katakana import katakana_and_short_words

ROWS = [4, 5] + list(range(16, 64))
CELLS = range(1, 64)


def euc_bytes(word):
    try:
        return word.encode('euc-jp')
    except UnicodeEncodeError:
        return None


katakana, short = katakana_and_short_words()
ambiguous, others = set(), set()
for word, b in short.items():
    (ambiguous if all(0xA1 <= x <= 0xDF for x in b) else others).add(word)
katakana = sorted(katakana)[0::2]
words = sorted(ambiguous)[0::2] + sorted(others)[0::2]
# The pairs are a list of what words hold, not a weight: the more words it knows, the
# fewer words of kanji it takes for the bytes of katakana; they come from every word.
every_word = sorted(ambiguous | others)


def cell_of(pair):
    return (pair[0] - 0xA0, pair[1] - 0xA0)


in_words = collections.Counter()
for word in words:
    for character in word:
        in_words[cell_of(euc_bytes(character))] += 1
from_katakana = collections.Counter()
for word in katakana:
    b = word.encode('cp932')
    for at in range(0, len(b) - 1, 2):
        from_katakana[cell_of(b[at:at + 2])] += 1
size = len(ROWS) * len(CELLS)
words_total = sum(in_words[(r, c)] for r in ROWS for c in CELLS) + 0.5 * size
katakana_total = sum(from_katakana[(r, c)] for r in ROWS for c in CELLS) + 0.5 * size
print('frequency:')
for row in ROWS:
    line = ''
    for cell in CELLS:
        ratio = ((in_words[(row, cell)] + 0.5) / words_total) / ((from_katakana[(row, cell)] + 0.5) / katakana_total)
        line += '0123456789abcdef'[max(-8, min(7, round(2 * math.log(ratio)))) + 8]
    print('    "' + line + '", // row %d' % row)

KANJI_ROWS = range(16, 64)


def kanji_number(character):
    row, cell = cell_of(euc_bytes(character))
    return (row - 16) * 63 + cell - 1 if row in KANJI_ROWS and cell in CELLS else None


pairs = set()
for word in every_word:
    numbers = [kanji_number(c) if '\u4E00' <= c <= '\u9FFF' else None for c in word]
    for first, second in zip(numbers, numbers[1:]):
        if first is not None and second is not None:
            pairs.add(first * 3024 + second)
digits = ''
before = 0
for pair in sorted(pairs):
    gap = pair - before
    before = pair
    while True:
        more = gap >= 32
        digits += chr(ord('0') + (gap & 31) + (32 if more else 0))
        gap >>= 5
        if not more:
            break
print('pairs:')
for at in range(0, len(digits), 100):
    print('    "' + digits[at:at + 100].replace('\\', '\\\\').replace('"', '\\"').replace('?', '\\?') + '"')
