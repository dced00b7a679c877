/*
 * Reads the README and each Markdown page of docs/ and reports what a reader would trip over:
 * links that lead nowhere, sentences longer than SentenceWordsMax words, and command lines that
 * fail. pageProblems is the one entry: splitPage first cuts a page into prose units, link targets,
 * heading anchors and command lines, then linkProblem, the sentence split and commandProblem check
 * each part. A Dirgleam or Linquell line is weighed by feeding each switch to that program's own
 * command-line reader, then by StartupRefusal, and an unattended line is run for real on small
 * sides in a temporary folder. The second test gives snippets that each hold one fault, and one
 * snippet that holds none.
 */
#include "common/command_line.h"
#include "common/startup_check.h"
#include "platform/testing/built_programs.h"
#include "platform/testing/print_to.h"
#include "platform/testing/temporary_folder.h"
#include "textcompare/engine/viewer_command_line.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace {

using platform::testing::TemporaryFolder;

// Longest sentence a page may hold, in words.
constexpr int SentenceWordsMax = 60;

// The README and the user's guide, as paths from the top of the source tree.
QStringList userPages()
{
    // Paths stay relative to the top of the source tree, so a problem names the page as a
    // maintainer knows it; name order keeps the runs in one order.
    QStringList pages{QStringLiteral("README.md")};
    const QDir guide(platform::testing::sourceFolder() + QStringLiteral("/docs"));
    for (const QString &name : guide.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        pages.append(QStringLiteral("docs/") + name);
    return pages;
}

// A page's text without its HTML comments (notes for maintainers, which readers never see).
QString withoutComments(QString text)
{
    // Non-greedy and across lines: "a<!--x-->b<!--y-->c" becomes "abc", where a greedy match would
    // also swallow "b".
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return text.remove(comment);
}

// The anchor that a heading gets on the usual Markdown hosts: lower-cased, without
// punctuation, blanks turned into "-".
QString headingAnchor(QString heading)
{
    // A link is replaced by its text through the first group; backticks, asterisks and underscores
    // match the other alternative, where that group is empty, so they vanish. Example: "Run
    // `Dirgleam` [now](x.md)!" becomes "run dirgleam now!", then "run-dirgleam-now" once the "!"
    // is removed.
    static const QRegularExpression markup(QStringLiteral("[`*_]|\\[([^\\]]*)\\]\\([^)]*\\)"));
    static const QRegularExpression punctuation(QStringLiteral("[^\\p{L}\\p{M}\\p{N}\\p{Pc} -]"));
    heading.replace(markup, QStringLiteral("\\1"));
    return heading.trimmed().toLower().remove(punctuation).replace(u' ', u'-');
}

// A page split as a reader meets it.
struct PageParts
{
    // Lines of shell code blocks, and code spans that start with one of our commands.
    QStringList commandLines;
    // Headings, paragraphs, list items and table cells, with code spans as one word each.
    QStringList prose;
    // Targets of links and images outside code.
    QStringList links;
    // Anchors of the page's own headings, where a repeated heading takes "-1", "-2" and so on.
    QSet<QString> anchors;
};

// First words that make a line a command; the script paths among them must also be executable
// files in the tree (commandProblem).
const QStringList &commandWords()
{
    static const QStringList words{
        QStringLiteral("./run.sh"),           QStringLiteral("./test.sh"),         QStringLiteral("./setup.sh"),
        QStringLiteral("bench/run.sh"),       QStringLiteral("build/bin/Dirgleam"), QStringLiteral("build/bin/Linquell"),
        QStringLiteral("build/bin/Zelquin"),
    };
    return words;
}

bool startsWithCommand(const QString &code)
{
    // Only the first blank-separated word counts, leading blanks skipped: "  ./test.sh -R Foo"
    // gives "./test.sh".
    return commandWords().contains(code.section(u' ', 0, 0, QString::SectionSkipEmpty));
}

// Takes the links and the command spans out of one unit of prose and leaves its words.
QString readProse(QString text, PageParts &parts)
{
    // Command spans are taken before spans are replaced, and each span becomes the single word
    // "code". This is why a long command counts as one word in a sentence, and why link syntax
    // inside code is never read as a link.
    static const QRegularExpression codeSpan(QStringLiteral("`([^`]*)`"));
    for (const QRegularExpressionMatch &span : codeSpan.globalMatch(text))
        if (startsWithCommand(span.captured(1)))
            parts.commandLines.append(span.captured(1));
    text.replace(codeSpan, QStringLiteral("code"));
    // Group 1 marks an image, group 2 is the text and group 3 the target. A target holding a blank
    // does not match, so it is neither collected nor checked.
    static const QRegularExpression link(QStringLiteral("(!?)\\[([^\\]]*)\\]\\(([^)\\s]*)\\)"));
    for (const QRegularExpressionMatch &found : link.globalMatch(text))
        parts.links.append(found.captured(3));
    // The link's text stays, so its words count toward the sentence.
    return text.replace(link, QStringLiteral("\\2"));
}

PageParts splitPage(const QString &page)
{
    static const QRegularExpression heading(QStringLiteral("^#{1,6}\\s+(.*)$"));
    static const QRegularExpression listItem(QStringLiteral("^\\s*([-*+]|\\d+\\.)\\s+(.*)$"));
    static const QRegularExpression tableRule(QStringLiteral("^\\|[-|: ]+\\|$"));
    // An unlabelled fence counts as shell; a fence of any other language gives no command lines at
    // all.
    static const QStringList shellFences{QString(), QStringLiteral("sh"), QStringLiteral("bash"),
                                         QStringLiteral("console")};
    PageParts parts;
    // How many headings so far gave each anchor, for the suffixes of repeats.
    QHash<QString, int> anchorUses;
    QString unit;
    // Closes the paragraph or list item being gathered; a unit of blanks alone is dropped.
    auto endUnit = [&] {
        if (!unit.trimmed().isEmpty())
            parts.prose.append(readProse(unit, parts));
        unit.clear();
    };
    std::optional<QString> fence;
    // True at the start, so an indented block on the page's first line is already code.
    bool previousBlank = true;
    bool inCodeBlock = false;
    for (const QString &line : withoutComments(page).split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QStringLiteral("```"))) {
            endUnit();
            // Any line of backticks toggles the fence: an opening one records the language after
            // the backticks, and the next one closes it whatever follows.
            fence = fence ? std::nullopt : std::optional<QString>(trimmed.mid(3).trimmed());
            continue;
        }
        if (fence) {
            // Blank lines inside a shell fence are skipped; each other line is one command line.
            if (shellFences.contains(*fence) && !trimmed.isEmpty())
                parts.commandLines.append(trimmed);
            continue;
        }
        const bool blank = trimmed.isEmpty();
        // An indented block after a blank line is code, as long as it goes on.
        inCodeBlock = !blank && line.startsWith(QStringLiteral("    ")) && (previousBlank || inCodeBlock);
        previousBlank = blank;
        // An indented code line also ends the prose unit before it, so that unit never swallows
        // the code.
        if (inCodeBlock) {
            endUnit();
            parts.commandLines.append(trimmed);
            continue;
        }
        if (blank) {
            endUnit();
        } else if (const QRegularExpressionMatch title = heading.match(line); title.hasMatch()) {
            endUnit();
            parts.prose.append(readProse(title.captured(1), parts));
            const QString anchor = headingAnchor(title.captured(1));
            // The count from before the increment picks the suffix: a first "Setup" gives "setup",
            // a second gives "setup-1".
            const int earlier = anchorUses[anchor]++;
            parts.anchors.insert(earlier == 0 ? anchor : anchor + u'-' + QString::number(earlier));
        } else if (trimmed.startsWith(u'|')) {
            endUnit();
            // The row of dashes under a table's head is skipped; every other row gives one prose
            // unit per cell.
            if (!tableRule.match(trimmed).hasMatch())
                for (const QString &cell : trimmed.split(u'|', Qt::SkipEmptyParts))
                    parts.prose.append(readProse(cell, parts));
        } else if (const QRegularExpressionMatch item = listItem.match(line); item.hasMatch()) {
            endUnit();
            // A list item starts a new unit, and the lines below it join that unit through the
            // last branch.
            unit = item.captured(2);
        } else {
            // Lines join with a blank. The leading blank of a paragraph's first line is harmless,
            // because words are later split with empty parts skipped.
            unit += u' ' + trimmed;
        }
    }
    // A page that ends without a blank line still hands over its last unit.
    endUnit();
    return parts;
}

// Splits a command line as a shell does: blanks separate words, quotes hold them
// together, and "#" after a blank starts a comment.
QStringList shellWords(const QString &line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (const QChar c : line) {
        // Inside quotes everything up to the matching quote belongs to the word; there are no
        // escapes, so a line with an unclosed quote keeps the rest of the line as one word.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            // A quote starts a word even if nothing is inside it, so '' gives an empty word.
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else if (c == u'#' && !inWord) {
            break;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

// What a program's command-line reader made of its arguments, as one text, so that two
// readings can be compared.
QString dirgleamReading(const QStringList &arguments)
{
    const common::StartupRequest request = common::ParseCommandLine(arguments);
    // Only these fields and the option slots go into the text, so two argument lists count as the
    // same exactly where all of them agree.
    QStringList parts{request.passwordFile, QString::number(request.batchMode), QString::number(request.batchKind),
                      request.batchOutputPath, request.batchCsvSeparator};
    for (const QVariant &slot : request.options)
        parts.append(slot.isNull() ? QStringLiteral("null") : slot.toString());
    return parts.join(u'|');
}

QString linquellReading(const QStringList &arguments)
{
    const textcompare::ViewerCommandLine line = textcompare::ParseViewerCommandLine(arguments);
    return QStringList{QString::number(line.noSame), QString::number(line.nomi), QString::number(line.saiteki),
                       line.codes[0], line.codes[1], QString::number(int(line.outputKind)), line.outputPath,
                       QString::number(line.batchMode), line.csvSeparator, line.passwordFile}
        .join(u'|');
}

// One of the two comparison programs as this check drives it.
struct Comparer
{
    QString name;
    std::function<QString(const QStringList &)> reading;
    // Whether the arguments ask for an unattended run.
    std::function<bool(const QStringList &)> unattended;
    // Writes the two sides of a run into `folder` and gives their paths.
    std::function<std::array<QString, 2>(const TemporaryFolder &folder)> sides;
};

const Comparer &dirgleam()
{
    static const Comparer comparer{
        QStringLiteral("Dirgleam"), dirgleamReading,
        [](const QStringList &arguments) { return common::ParseCommandLine(arguments).batchMode; },
        [](const TemporaryFolder &folder) {
            // The sides hold one file that is the same, one that changed and one that was added.
            folder.writeFile(QStringLiteral("old/same.txt"), "same\n");
            folder.writeFile(QStringLiteral("new/same.txt"), "same\n");
            folder.writeFile(QStringLiteral("old/changed.txt"), "one\n");
            folder.writeFile(QStringLiteral("new/changed.txt"), "two lines\nof text\n");
            folder.writeFile(QStringLiteral("new/added.txt"), "added\n");
            return std::array<QString, 2>{folder.filePath(QStringLiteral("old")), folder.filePath(QStringLiteral("new"))};
        }};
    return comparer;
}

const Comparer &linquell()
{
    static const Comparer comparer{
        QStringLiteral("Linquell"), linquellReading,
        [](const QStringList &arguments) { return textcompare::ParseViewerCommandLine(arguments).batchMode; },
        [](const TemporaryFolder &folder) {
            // Two files that differ only in their middle line.
            return std::array<QString, 2>{folder.writeFile(QStringLiteral("old.txt"), "same\none\nend\n"),
                                          folder.writeFile(QStringLiteral("new.txt"), "same\ntwo\nend\n")};
        }};
    return comparer;
}

// Runs an unattended comparison as the page writes it, on sides of its own and with its
// report in a folder of its own; the problem found, if any.
std::optional<QString> runUnattended(const Comparer &comparer, const QStringList &arguments)
{
    TemporaryFolder folder;
    const std::array<QString, 2> sides = comparer.sides(folder);
    QStringList run = arguments;
    // The page's own paths, such as /path/old, are replaced by the sides written here, so they
    // need not exist; an empty path is kept as it is.
    for (int side = 0; side < 2 && side < run.size(); ++side)
        if (!run[side].isEmpty())
            run[side] = sides[size_t(side)];
    // The output switch names the report; the last one given wins.
    QString report;
    for (qsizetype index = 2; index < run.size(); ++index) {
        // An argument that asks for an unattended run when it stands alone behind two paths is
        // taken as the output switch. Its first two characters stay, and its file name moves into
        // reports/: "-C/tmp/d.csv" becomes "-C<folder>/reports/d.csv".
        if (!comparer.unattended({QStringLiteral("a"), QStringLiteral("b"), run[index]}))
            continue;
        const QString named = QFileInfo(run[index].mid(2)).fileName();
        // A switch with no file name after it, such as "-E", leaves the report empty.
        report = named.isEmpty() ? QString() : folder.filePath(QStringLiteral("reports/") + named);
        run[index] = run[index].left(2) + report;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Settings go to a fresh folder inside the temporary folder, and the display variables are
    // removed, so the program starts with no display.
    environment.insert(QStringLiteral("DIRGLEAM_SUITE_FOLDER"), folder.makeFolder(QStringLiteral("settings")));
    for (const char *display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(display));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    process.start(platform::testing::builtProgramsFolder() + u'/' + comparer.name, run);
    // After two minutes the run counts as hung instead of blocking the test.
    if (!process.waitForFinished(120000))
        return QStringLiteral("the unattended run did not end");
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("the unattended run ended with status %1: %2").arg(process.exitCode()).arg(errors);
    // A report that was never written has size 0, so this one check covers both a missing report
    // and an empty one.
    if (report.isEmpty() || QFileInfo(report).size() == 0)
        return QStringLiteral("the unattended run wrote no report");
    return std::nullopt;
}

// The problem of a command line of Dirgleam or Linquell, if any: every switch is one the
// program's reader takes (it changes the reading, alone or in an unattended run), the
// start is one the program does not refuse, and an unattended run does its work.
std::optional<QString> comparerProblem(const Comparer &comparer, const QStringList &arguments)
{
    common::StartupShape shape{comparer.name, {}, comparer.unattended(arguments), true};
    // The first two words are taken as the paths as the page writes them: in "-Hx.html a b" that
    // gives "-Hx.html" and "a", which StartupRefusal refuses.
    for (int side = 0; side < 2 && side < arguments.size(); ++side)
        shape.paths[size_t(side)] = arguments[side];
    if (const std::optional<QString> refusal = common::StartupRefusal(shape))
        return comparer.name + QStringLiteral(" refuses to start: ") + *refusal;
    const QStringList paths{QStringLiteral("a"), QStringLiteral("b")};
    const QStringList unattended{QStringLiteral("-Hx.html")};
    for (qsizetype index = 2; index < arguments.size(); ++index) {
        const QString &word = arguments[index];
        // A switch counts as taken if adding it changes the reading, either alone or beside the
        // unattended switch "-Hx.html", since some switches matter only in an unattended run.
        // Example: "-Q" changes neither reading, so it is reported.
        if (comparer.reading(paths + QStringList{word}) == comparer.reading(paths)
            && comparer.reading(paths + QStringList{word} + unattended) == comparer.reading(paths + unattended))
            return QStringLiteral("%1 does not take the switch %2").arg(comparer.name, word);
    }
    // Only an unattended line is actually run; other lines are judged by their readings and
    // StartupRefusal alone.
    if (comparer.unattended(arguments))
        return runUnattended(comparer, arguments);
    return std::nullopt;
}

std::optional<QString> commandProblem(const QString &line)
{
    const QStringList words = shellWords(line);
    if (words.isEmpty())
        return std::nullopt;
    const QString command = words.first();
    const QStringList arguments = words.mid(1);
    // ./run.sh is checked as a Dirgleam command line.
    if (command == u"build/bin/Dirgleam" || command == u"./run.sh")
        return comparerProblem(dirgleam(), arguments);
    if (command == u"build/bin/Linquell")
        return comparerProblem(linquell(), arguments);
    if (command == u"build/bin/Zelquin")
        return arguments.isEmpty() ? std::nullopt : std::optional<QString>(QStringLiteral("Zelquin takes no arguments"));
    // Every other command word is a script of the tree that takes no arguments; any other first
    // word, such as "ls", is no command.
    if (commandWords().contains(command)) {
        if (!QFileInfo(platform::testing::sourceFolder() + u'/' + command).isExecutable())
            return command + QStringLiteral(" is no script of the tree");
        return arguments.isEmpty() ? std::nullopt : std::optional<QString>(command + QStringLiteral(" takes no arguments"));
    }
    return QStringLiteral("not a command of the programs or the tree");
}

// The problem of the link `target` on the page at `pagePath`, whose own headings give
// `ownAnchors`, if any.
std::optional<QString> linkProblem(const QString &pagePath, const QSet<QString> &ownAnchors, const QString &target)
{
    static const QRegularExpression scheme(QStringLiteral("^[a-z][a-z0-9+.-]*:"));
    // A target with a scheme, such as https: or mailto:, is left unchecked.
    if (scheme.match(target).hasMatch())
        return std::nullopt;
    // The target splits at its first "#": "docs/shared.md#the-trash" gives that file and
    // "the-trash", while "#top" gives no file and is checked against the page's own anchors.
    const QString file = target.section(u'#', 0, 0);
    const QString anchor = target.section(u'#', 1);
    if (file.isEmpty())
        return ownAnchors.contains(anchor) ? std::nullopt : std::optional<QString>(QStringLiteral("no such heading"));
    // A relative target resolves from the folder of the page that links to it.
    const QString path = QFileInfo(pagePath).dir().filePath(file);
    if (!QFileInfo::exists(path))
        return QStringLiteral("no such file");
    if (anchor.isEmpty())
        return std::nullopt;
    QFile linked(path);
    if (!path.endsWith(QStringLiteral(".md")) || !linked.open(QIODevice::ReadOnly))
        return QStringLiteral("an anchor into a page that has no headings");
    // The linked page is split the same way, so its anchors follow the same rules as the page's
    // own.
    if (!splitPage(QString::fromUtf8(linked.readAll())).anchors.contains(anchor))
        return QStringLiteral("no such heading");
    return std::nullopt;
}

// Everything a reader of the page `text` at `pagePath` would trip over.
QStringList pageProblems(const QString &pagePath, const QString &text)
{
    const PageParts parts = splitPage(text);
    QStringList problems;
    for (const QString &target : parts.links)
        if (const std::optional<QString> problem = linkProblem(pagePath, parts.anchors, target))
            problems.append(QStringLiteral("link %1: %2").arg(target, *problem));
    // A sentence ends at a blank after ".", "!" or "?", or at "。". Words are counted by blanks, so
    // 60 copies of "word " and "end." make 61, one over the limit.
    static const QRegularExpression sentenceEnd(QStringLiteral("(?<=[.!?])\\s+|。"));
    for (const QString &unit : parts.prose) {
        for (const QString &sentence : unit.split(sentenceEnd)) {
            const qsizetype words = sentence.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();
            if (words > SentenceWordsMax)
                problems.append(QStringLiteral("a sentence of %1 words: %2").arg(words).arg(sentence.trimmed()));
        }
    }
    for (const QString &line : parts.commandLines)
        if (const std::optional<QString> problem = commandProblem(line))
            problems.append(QStringLiteral("command line %1: %2").arg(line, *problem));
    return problems;
}

TEST(UserGuide, EveryPageHasLinksThatResolveShortSentencesAndCommandLinesThatWork)
{
    const QStringList pages = userPages();
    // A wrong source folder would leave only the README to check, so the guide must be found
    // first.
    ASSERT_TRUE(pages.contains(QStringLiteral("docs/dirgleam.md"))) << "the guide lies in docs/";
    for (const QString &page : pages) {
        SCOPED_TRACE(page.toStdString());
        const QString path = platform::testing::sourceFolder() + u'/' + page;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList problems = pageProblems(path, QString::fromUtf8(file.readAll()));
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
}

TEST(UserGuide, ChecksCatchWhatAReaderWouldTripOver)
{
    const QString longSentence = QStringLiteral("word ").repeated(SentenceWordsMax) + QStringLiteral("end.");
    const struct
    {
        const char *name;
        QString page;
        const char *problem;
    } cases[] = {
        {"a missing page", "See [the guide](docs/nowhere.md).", "link docs/nowhere.md: no such file"},
        {"a missing heading", "# Top\n\nSee [below](#bottom).", "link #bottom: no such heading"},
        {"a heading of another page", "See [it](docs/shared.md#no-such-part).", "no such heading"},
        {"a long sentence", longSentence, "a sentence of 61 words"},
        {"a long list item", "- " + longSentence, "a sentence of 61 words"},
        {"no command", "Run this:\n\n    ls -l\n", "not a command"},
        {"a switch no program takes", "```sh\nbuild/bin/Dirgleam a b -Q\n```", "does not take the switch -Q"},
        {"a switch in a code span", "Run `build/bin/Linquell a b -Z` now.", "does not take the switch -Z"},
        {"paths after the output switch", "    build/bin/Dirgleam -Hx.html a b\n", "refuses to start"},
        {"a code name no reader knows", "    build/bin/Linquell a.txt b.txt -M1FOO -Hx.html\n", "ended with status 1"},
        {"an output switch without a file", "    build/bin/Dirgleam a b -E\n", "ended with status 1"},
        {"arguments to Zelquin", "    build/bin/Zelquin now\n", "takes no arguments"},
        {"arguments to the tests", "    ./test.sh -R Foo\n", "takes no arguments"},
    };
    // The snippets stand at the top of the tree, so a target such as docs/shared.md resolves as it
    // would from the README.
    const QString path = platform::testing::sourceFolder() + QStringLiteral("/snippet.md");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList problems = pageProblems(path, c.page);
        // Each case must give exactly one problem, and that problem's text must contain the
        // expected words.
        ASSERT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
        EXPECT_TRUE(problems.first().contains(QString::fromUtf8(c.problem))) << problems.first().toStdString();
    }
    // A clean page gives no problems: an anchor to its own heading, an anchor into another page,
    // an image, a Linquell line with several switches, and a command line that ends in a comment.
    EXPECT_EQ(pageProblems(path, "# Top\n\nSee [top](#top), [the trash](docs/shared.md#the-trash) and the "
                                 "[screenshot](docs/dirgleam.png).\n\n"
                                 "    build/bin/Linquell old.txt new.txt -N -K -M1SJIS -M2EUC -STAB -C/tmp/d.csv\n"
                                 "    ./run.sh /path/old /path/new  # a comment\n"),
              QStringList());
}

} // namespace
