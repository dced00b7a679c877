/*
 * Decodes the program's arguments, splits a command-line text into tokens, reads tokens into a
 * StartupRequest and stores that request's batch values program-wide. Nothing ParseCommandLine
 * reads takes effect until ApplyStartupRequest runs.
 */
#include "common/command_line.h"

#include "common/ftp_password_handover.h"
#include "platform/byte_text.h"

#include <QFile>

namespace common {

ProgramArguments ReadProgramArguments(int argc, const char *const *argv)
{
    ProgramArguments read;
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        QString text = QFile::decodeName(bytes);
        // Only the first argument that fails the round trip is named, but every argument is still
        // appended, so positions match argv.
        if (read.refusal.isEmpty() && QFile::encodeName(text) != bytes)
            read.refusal = QStringLiteral("コマンドラインの引数 %1 には文字として読めないバイト (\\xNN で示したもの) "
                                          "があるため、別の名前を指すことのないよう何もせずに終了します。"
                                          "ファイルやフォルダは UTF-8 の名前で指定してください。")
                               .arg(platform::ShownBytes(bytes));
        read.arguments.append(std::move(text));
    }
    return read;
}

QStringList TokenizeCommandLine(const QString &commandLine)
{
    qsizetype begin = 0;
    qsizetype end = commandLine.size();
    while (begin < end && commandLine[begin] == u' ')
        ++begin;
    while (end > begin && commandLine[end - 1] == u' ')
        --end;

    QStringList tokens;
    // index counts unquoted blanks, and a token is created only when a character arrives;
    // lastFilled lets the final resize drop trailing empty slots. "a  b" gives "a", "", "b", while
    // a "" gives just "a".
    qsizetype index = 0;
    qsizetype lastFilled = -1;
    bool quoted = false;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = commandLine[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u' ' && !quoted) {
            ++index;
        } else {
            while (tokens.size() <= index)
                tokens.append(QString());
            tokens[index].append(c);
            lastFilled = index;
        }
    }
    tokens.resize(lastFilled + 1);
    return tokens;
}

StartupRequest ParseCommandLine(const QStringList &tokens)
{
    StartupRequest request;
    // An empty token still sets its path; only a missing token leaves the optional empty.
    for (int side = 0; side < 2 && side < tokens.size(); ++side)
        request.paths[side] = tokens[side];

    bool sawX = false;
    for (qsizetype i = 2; i < tokens.size(); ++i) {
        const QString &token = tokens[i];
        const QString upper = token.toUpper();
        auto &option = request.options;
        if (const std::optional<QString> passwordFile = PasswordFileOf(token)) {
            request.passwordFile = *passwordFile;
        } else if (upper == u"-ND") {
            option[0] = true;
            option[2] = true;
            option[3] = false;
        } else if (upper == u"-X") {
            sawX = true;
        } else if (upper == u"-NF") {
            option[2] = false;
        } else if (upper == u"-NT") {
            option[2] = true;
        } else if (upper == u"-DF") {
            option[3] = false;
        } else if (upper == u"-DT") {
            option[3] = true;
        } else if (upper == u"-AF") {
            option[4] = false;
        } else if (upper == u"-AT") {
            option[4] = true;
        } else if (upper.startsWith(u"-PT")) {
            option[5] = token.mid(3);
        } else if (upper.startsWith(u"-PF")) {
            option[6] = token.mid(3);
        } else if (upper.startsWith(u"-E") || upper.startsWith(u"-C") || upper.startsWith(u"-H")) {
            // The switch is matched upper-cased but its value is cut from the token as typed:
            // "-eOut.csv" gives kind 1 and path "Out.csv".
            request.batchOutputPath = token.mid(2);
            request.batchKind = upper.startsWith(u"-E") ? 1 : upper.startsWith(u"-C") ? 2 : 3;
            request.batchMode = true;
        } else if (upper.startsWith(u"-STAB")) {
            // -STAB must be tested before the plain -S branch, which would take "TAB" as the
            // separator; "-S;" gives ";".
            request.batchCsvSeparator = QStringLiteral("\t");
        } else if (upper.startsWith(u"-S")) {
            request.batchCsvSeparator = token.mid(2);
        }
    }

    if (request.batchMode) {
        auto &option = request.options;
        // Only slots that no switch set get defaults, so "-AF" keeps slot 4 false. Slot 1 is set
        // from sawX only here, so -X has no effect outside a batch run.
        const QVariant defaults[7] = {QVariant(), QVariant(), false, false, true, QString(), QString()};
        for (int slot = 2; slot <= 6; ++slot)
            if (option[slot].isNull())
                option[slot] = defaults[slot];
        option[1] = sawX;
    }
    return request;
}

void ApplyStartupRequest(const StartupRequest &request)
{
    // Paths and the password file are not stored here.
    BatchMode = request.batchMode;
    BatchKind = request.batchKind;
    BatchOutputPath = request.batchOutputPath;
    BatchCsvSeparator = request.batchCsvSeparator;
    CommandLineOptions = request.options;
}

} // namespace common
