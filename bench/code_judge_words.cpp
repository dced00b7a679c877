// What the judge and a conversion with the code left to judging make of the words of a
// dictionary that no test of the judge uses: the headwords' candidates of the SKK
// dictionary (Debian package skkdic, installed by bench/setup_dictionaries.sh, EUC-JP),
// one word per text, in EUC, Shift-JIS and UTF-8, beside nkf's guess on the same files.
//
// Counters, in per cent of each set:
// - "EUC refused", "SJIS refused": a random sample of ordinary words converted to UTF8
//   and refused (in doubt or otherwise); "... wrong": converted to something else than
//   the word.
// - "EUC as UTF-8 shown", "SJIS as UTF-8 shown": of every word whose EUC (Shift-JIS)
//   bytes are also valid UTF-8, those the judge names in their code.
// - "UTF-8 shown": every word in UTF-8 that Shift-JIS or EUC reads too, named UTF8.
// - "SJIS half-width katakana": the katakana words of the sample in half-width forms, in
//   Shift-JIS, converted to UTF8: none may be converted as EUC kanji ("wrong"); "SJIS
//   half-width pieces": the same for every piece of two to four characters cut from them.
// - "wrong rewrites": every conversion of all the sets above (UTF-8 words converted to
//   SJIS) that wrote other characters than the word's; must be 0.
// - "nkf ...": nkf --guess on the same bytes, written to files.

#include "common/judge_code.h"
#include "common/non_code_class.h"
#include "foldercompare/operations/code_change.h"
#include "platform/code_page.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

const QString Dictionary = QStringLiteral("/usr/share/skk/SKK-JISYO.L");

// The candidates of the dictionary's entries, without their notes, of one to eight
// characters beyond ASCII that Shift-JIS writes.
QStringList dictionaryWords()
{
    QFile file(Dictionary);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    common::NonCodeClass codes;
    QSet<QString> words;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith(';'))
            continue;
        const QString text = codes.EUC_To_VbUnicode(line);
        if (!codes.lastConversionClean())
            continue;
        const QStringList parts = text.split(u'/');
        for (qsizetype index = 1; index < parts.size(); ++index) {
            const QString word = parts[index].section(u';', 0, 0);
            if (word.isEmpty() || word.size() > 8 || word.contains(u'(')
                || std::any_of(word.begin(), word.end(), [](QChar c) { return c.unicode() < 0x80; }))
                continue;
            if (platform::encodeText(platform::CodePage::Cp932, word).result == platform::CodeResult::Clean)
                words.insert(word);
        }
    }
    QStringList list(words.begin(), words.end());
    std::sort(list.begin(), list.end());
    return list;
}

// `word`, of katakana and the long mark alone, in half-width forms; empty when a
// character has none (ヮ, ヰ, ヱ, ヵ, ヶ).
QString halfWidthForm(const QString &word)
{
    static const QHash<QChar, QString> forms = [] {
        QHash<QChar, QString> built;
        for (char16_t half = 0xFF66; half <= 0xFF9D; ++half) {
            const QString full = QString(QChar(half)).normalized(QString::NormalizationForm_KC);
            built.insert(full[0], QString(QChar(half)));
            for (const auto &[mark, halfMark] : {std::pair{u'\u3099', u'\uFF9E'}, std::pair{u'\u309A', u'\uFF9F'}}) {
                const QString marked = (full + QChar(mark)).normalized(QString::NormalizationForm_C);
                if (marked.size() == 1)
                    built.insert(marked[0], QString(QChar(half)) + QChar(halfMark));
            }
        }
        return built;
    }();
    QString half;
    for (const QChar character : word) {
        const auto form = forms.constFind(character);
        if (form == forms.cend())
            return {};
        half += *form;
    }
    return half;
}

bool validUtf8(const QByteArray &bytes)
{
    return platform::decodeBytes(platform::CodePage::Utf8, bytes).result == platform::CodeResult::Clean;
}

struct Outcome
{
    qint64 total = 0;
    qint64 right = 0;
    qint64 refused = 0;
    qint64 wrong = 0;
    qint64 shownRight = 0;
    qint64 nkfRight = 0;
    int printed = 0;
    int printedShown = 0;

    double share(qint64 count) const { return total == 0 ? 0.0 : 100.0 * double(count) / double(total); }
};

// Judges and converts each of `words` written in `code` ("EUC", "SJIS" or "UTF8") to
// `target`, counting what came of it; nkf's guess is compared with `nkfName`.
Outcome measure(const QStringList &words, const QString &code, const QString &target, const char *nkfName,
                const char *title)
{
    const auto encode = [](const QString &name, const QString &text) {
        return name == u"EUC" ? platform::encodeText(platform::CodePage::EucJp, text).bytes
               : name == u"SJIS" ? platform::encodeText(platform::CodePage::Cp932, text).bytes
                                 : text.toUtf8();
    };
    Outcome outcome;
    QTemporaryDir folder;
    QStringList files;
    std::printf("%s:\n", title);
    for (const QString &word : words) {
        const QByteArray bytes = encode(code, word);
        const QString path = folder.filePath(QString::number(files.size()));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        files.append(path);
        ++outcome.total;
        const common::CodeJudgement judgement = common::JudgeText(bytes, true);
        outcome.shownRight += judgement.codes.constFirst() == code ? 1 : 0;
        if (judgement.codes.constFirst() != code && outcome.printedShown++ < 12) {
            const QString shown = common::NonCodeClass().ToVbUnicode(judgement.codes.constFirst(), bytes);
            std::printf("  shown %s as %s: %s\n", qPrintable(word), qPrintable(judgement.codes.constFirst()),
                        qPrintable(shown));
        }
        const foldercompare::operations::FileConversion conversion =
            foldercompare::operations::ConvertBytes(path, bytes, QString(), target, QStringLiteral("\n"), {});
        const QByteArray expected = encode(target, word);
        const bool right = conversion.ok ? conversion.bytes == expected : conversion.alreadyInTarget && bytes == expected;
        if (right) {
            ++outcome.right;
        } else if (conversion.ok) {
            ++outcome.wrong;
            std::printf("  WRONG %s read %s\n", qPrintable(word), qPrintable(judgement.codes.constFirst()));
        } else {
            ++outcome.refused;
            if (outcome.printed++ < 8)
                std::printf("  refused %s: %s\n", qPrintable(word), qPrintable(conversion.refusal));
        }
    }
    for (qsizetype start = 0; start < files.size(); start += 500) {
        QProcess nkf;
        nkf.start(QStringLiteral("nkf"), QStringList{QStringLiteral("--guess")} + files.mid(start, 500));
        nkf.waitForFinished(-1);
        for (const QByteArray &line : nkf.readAllStandardOutput().split('\n'))
            outcome.nkfRight += line.contains(QByteArray(": ") + nkfName) ? 1 : 0;
    }
    return outcome;
}

// Converts lists of `perList` words of `words`, one word a line, written in `code`, to
// UTF8, and prints how many were converted right, refused and converted wrong: a list of
// one code must not be refused for a line that another code reads too.
void measureLists(const QStringList &words, const QString &code, qsizetype perList, const char *title)
{
    const platform::CodePage codePage = code == u"EUC" ? platform::CodePage::EucJp : platform::CodePage::Cp932;
    qint64 right = 0, refused = 0, wrong = 0;
    for (qsizetype start = 0; start + perList <= words.size(); start += perList) {
        const QString text = words.mid(start, perList).join(u'\n') + u'\n';
        const QByteArray bytes = platform::encodeText(codePage, text).bytes;
        const foldercompare::operations::FileConversion conversion = foldercompare::operations::ConvertBytes(
            QStringLiteral("list.txt"), bytes, QString(), QStringLiteral("UTF8"), QStringLiteral("\n"), {});
        if (!conversion.ok && refused++ < 4)
            std::printf("  refused a list: %s\n", qPrintable(conversion.refusal));
        right += conversion.ok && conversion.bytes == text.toUtf8() ? 1 : 0;
        wrong += conversion.ok && conversion.bytes != text.toUtf8() ? 1 : 0;
    }
    std::printf("%-32s %6lld lists of %lld words: %lld right, %lld refused, %lld wrong\n", title, right + refused + wrong,
                perList, right, refused, wrong);
}

void BM_DictionaryWords(benchmark::State &state)
{
    const QStringList words = dictionaryWords();
    if (words.isEmpty()) {
        state.SkipWithError("no dictionary: run bench/setup_dictionaries.sh");
        return;
    }
    std::mt19937 random(2026);
    QStringList sample = words;
    std::shuffle(sample.begin(), sample.end(), random);
    QStringList halfWidth;
    for (const QString &word : std::as_const(sample)) {
        if (halfWidth.size() < 3000
            && std::all_of(word.begin(), word.end(), [](QChar c) { return (c >= u'ァ' && c <= u'ヴ') || c == u'ー'; }))
            halfWidth.append(halfWidthForm(word));
    }
    halfWidth.removeAll(QString());
    // Pieces of two to four half-width characters cut from inside those words, as a text
    // cut from a longer one holds them.
    QSet<QString> pieceSet;
    for (const QString &word : std::as_const(halfWidth)) {
        for (qsizetype length = 2; length <= 4; ++length) {
            for (qsizetype from = 0; from + length <= word.size(); ++from) {
                if (from > 0 || from + length < word.size())
                    pieceSet.insert(word.mid(from, length));
            }
        }
    }
    QStringList kanaPieces(pieceSet.begin(), pieceSet.end());
    std::sort(kanaPieces.begin(), kanaPieces.end());
    sample = sample.first(std::min<qsizetype>(3000, sample.size()));
    QStringList eucAsUtf8;
    QStringList sjisAsUtf8;
    QStringList utf8Both;
    for (const QString &word : words) {
        if (validUtf8(platform::encodeText(platform::CodePage::EucJp, word).bytes))
            eucAsUtf8.append(word);
        if (validUtf8(platform::encodeText(platform::CodePage::Cp932, word).bytes))
            sjisAsUtf8.append(word);
        const QByteArray utf8 = word.toUtf8();
        if (platform::readsEveryByte(platform::CodePage::Cp932, utf8) || platform::readsEveryByte(platform::CodePage::EucJp, utf8))
            utf8Both.append(word);
    }
    Outcome euc, sjis, euc8, sjis8, utf8, kana, pieces;
    for (auto _ : state) {
        euc = measure(sample, QStringLiteral("EUC"), QStringLiteral("UTF8"), "EUC-JP", "sample of words in EUC");
        sjis = measure(sample, QStringLiteral("SJIS"), QStringLiteral("UTF8"), "Shift_JIS", "sample of words in Shift-JIS");
        euc8 = measure(eucAsUtf8, QStringLiteral("EUC"), QStringLiteral("UTF8"), "EUC-JP", "EUC words valid as UTF-8");
        sjis8 = measure(sjisAsUtf8, QStringLiteral("SJIS"), QStringLiteral("UTF8"), "Shift_JIS",
                        "Shift-JIS words valid as UTF-8");
        kana = measure(halfWidth, QStringLiteral("SJIS"), QStringLiteral("UTF8"), "Shift_JIS",
                       "Shift-JIS half-width katakana words");
        pieces = measure(kanaPieces, QStringLiteral("SJIS"), QStringLiteral("UTF8"), "Shift_JIS",
                         "pieces cut from Shift-JIS half-width katakana words");
        utf8 = measure(utf8Both, QStringLiteral("UTF8"), QStringLiteral("SJIS"), "UTF-8",
                       "UTF-8 words that Shift-JIS or EUC reads");
    }
    const auto report = [&state](const char *name, const Outcome &outcome) {
        std::printf("%-32s %6lld words: shown right %7.3f %%, converted right %7.3f %%, refused %6.3f %%, wrong %lld;"
                    " nkf right %7.3f %%\n",
                    name, outcome.total, outcome.share(outcome.shownRight), outcome.share(outcome.right),
                    outcome.share(outcome.refused), outcome.wrong, outcome.share(outcome.nkfRight));
        state.counters[std::string(name) + " shown %"] = outcome.share(outcome.shownRight);
        state.counters[std::string(name) + " refused %"] = outcome.share(outcome.refused);
        state.counters[std::string(name) + " wrong"] = double(outcome.wrong);
        state.counters[std::string(name) + " nkf %"] = outcome.share(outcome.nkfRight);
    };
    report("EUC words", euc);
    report("SJIS words", sjis);
    report("EUC valid as UTF-8", euc8);
    report("SJIS valid as UTF-8", sjis8);
    report("UTF-8 read by both", utf8);
    report("SJIS half-width katakana", kana);
    report("SJIS half-width pieces", pieces);
    measureLists(sample, QStringLiteral("EUC"), 30, "EUC word lists");
    measureLists(sample, QStringLiteral("SJIS"), 30, "SJIS word lists");
}

BENCHMARK(BM_DictionaryWords)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
