#include "common/common_module.h"

#include "common/saved_error.h"
#include "common/settings_values.h"
#include "platform/own_file.h"
#include "platform/program_folder.h"
#include "platform/profile.h"
#include "platform/user_dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace common {

// Written by ApplyStartupRequest; ShowMsg and ReportSavedErr act on BatchMode, and ReportSavedErr
// sets BatchFailed in batch runs.
bool BatchMode = false;
qint16 BatchKind = 0;
QString BatchOutputPath;
QString BatchCsvSeparator = QStringLiteral(",");
CommandLineOptionSlots CommandLineOptions;
bool BatchFailed = false;

QString GetIniValue(const QString &section, const QString &key, const QString &defaultValue,
                    const QString &iniFile)
{
    return platform::readProfileString(section, key, defaultValue, iniFile);
}

QString UnusedFileMessage(const QString &lead, const QString &path)
{
    // An empty problem means the file can be used and nothing is said.
    const QString problem = platform::openOwnFile(path).problem;
    if (problem.isEmpty())
        return QString();
    return platform::refusalMessage(lead, path, problem);
}

QString SettingsFileRefusal(const QString &iniFile)
{
    QString message = UnusedFileMessage(QStringLiteral("設定ファイルを使用しません。既定の設定で起動します。"), iniFile);
    // An earlier version kept the settings beside the programs; where that folder no
    // longer serves, the file there is named, with why, rather than dropped in silence.
    const QString programs = platform::executableFolder();
    const QFileInfo used(iniFile);
    const QString old = programs + u'/' + used.fileName();
    // The second notice needs the settings file outside the program folder, a same-named file in
    // that folder and a problem with the folder; it follows any first notice after a blank line.
    if (used.absolutePath() != programs && QFileInfo::exists(old)) {
        const QString problem = platform::programFolderProblem(programs);
        if (!problem.isEmpty())
            message += (message.isEmpty() ? QString() : QStringLiteral("\r\n\r\n"))
                       + platform::refusalMessage(QStringLiteral("プログラムのフォルダにある設定ファイルを使用しません。設定は次のファイルに保存します : ")
                                                      + iniFile,
                                                  old, problem);
    }
    return message;
}

bool WriteIniValue(const QString &section, const QString &key, const QString &value, const QString &iniFile)
{
    return platform::writeProfileString(section, key, value, iniFile);
}

void WriteSetting(const QString &section, const QString &key, const QString &value, const QString &iniFile)
{
    // Failure 75 names the file, section and key; WriteSettingOrReport turns it into a report.
    if (!WriteIniValue(section, key, value, iniFile))
        throw Failure(75, QCoreApplication::applicationName(),
                      QStringLiteral("設定ファイルに書き込めません。 ") + iniFile + QStringLiteral(" [") + section
                          + QStringLiteral("] ") + key);
}

bool WriteSettingOrReport(const QString &section, const QString &key, const QString &value, const QString &iniFile,
                          const QString &procedure)
{
    // Any exception, not only Failure, is saved and reported, so callers see just false.
    try {
        WriteSetting(section, key, value, iniFile);
        return true;
    } catch (...) {
        SaveErr();
        ReportSavedErr(procedure);
        return false;
    }
}

qint32 ReadIniNumber(const QString &section, const QString &key, qint32 defaultValue, const QString &iniFile)
{
    return LeadingInteger(GetIniValue(section, key, QString::number(defaultValue), iniFile), defaultValue);
}

int ReadIniChoice(const QString &section, const QString &key, int first, int last, int defaultValue,
                  const QString &iniFile)
{
    const std::optional<qint32> value = StrictInteger(GetIniValue(section, key, QString::number(defaultValue), iniFile));
    // Out-of-range values fall back instead of being clamped: with range 0 to 2 and default 1, "3"
    // gives 1.
    return value && *value >= first && *value <= last ? *value : defaultValue;
}

bool ReadIniFlag(const QString &section, const QString &key, bool defaultValue, const QString &iniFile)
{
    return ReadFlag(GetIniValue(section, key, FlagText(defaultValue), iniFile));
}

quint32 ReadIniColor(const QString &section, const QString &key, quint32 defaultValue, const QString &iniFile)
{
    return ReadColor(GetIniValue(section, key, ColorText(defaultValue), iniFile), defaultValue);
}

QStringList ReadHistoryItems(const QString &iniFile)
{
    constexpr int HistorySlots = 10;
    QStringList items;
    for (int i = 0; i < HistorySlots; ++i) {
        // A missing key reads as "NONE", so the first gap ends the list and later items are never
        // read.
        const QString item = GetIniValue(QStringLiteral("HISTORY"), QStringLiteral("Item%1").arg(i),
                                         QStringLiteral("NONE"), iniFile);
        if (item == u"NONE")
            break;
        items.append(item);
    }
    return items;
}

namespace {

// The button part of a message-box style, without its icon and default-button flags.
constexpr int ButtonStyleMask = 0x0F;

} // namespace

int ShowMsg(const QString &prompt, int buttons, const QString &title, const QString &, int, int batchDefault)
{
    // A non-zero batchDefault replaces the automatic answer, which is returned in a batch run and
    // when the dialog throws.
    int answer = platform::automaticAnswer(buttons);
    if (batchDefault != 0)
        answer = batchDefault;
    if (BatchMode) {
        // A notice tells what happened; a question the run answers by itself tells nothing.
        if ((buttons & ButtonStyleMask) == platform::MessageStyle::OkOnly)
            platform::writeMessageToStandardError(prompt);
        return answer;
    }
    try {
        return platform::dialogs().messageBox(prompt, buttons, title);
    } catch (...) {
        return answer;
    }
}

namespace {

// The length of the "scheme://" that `address` starts with ("ftp://", "https://", "file://":
// a letter followed by letters, digits, "+", "-" and "."), -1 when it starts with none.
qsizetype schemeEndOf(const QString &address)
{
    qsizetype index = 0;
    while (index < address.size()) {
        const char16_t c = address[index].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!letter && !(index > 0 && other))
            break;
        ++index;
    }
    return index > 0 && QStringView(address).sliced(index).startsWith(u"://") ? index + 3 : -1;
}

} // namespace

std::optional<PasswordSpan> PasswordSpanOf(const QString &address, qsizetype schemeEnd)
{
    const qsizetype hostEnd = address.indexOf(u'/', schemeEnd);
    const qsizetype colon = address.indexOf(u':', schemeEnd);
    const qsizetype at = address.lastIndexOf(u'@', hostEnd < 0 ? -1 : hostEnd);
    if (colon >= 0 && colon < at)
        return PasswordSpan{colon, at};
    if (colon < 0 || hostEnd < 0 || colon > hostEnd)
        return std::nullopt;
    // No "@" before the first "/": a password may hold the "/", unless digits alone stand
    // between the ":" and the "/", a port.
    const QStringView beforeSlash = QStringView(address).sliced(colon + 1, hostEnd - colon - 1);
    if (std::all_of(beforeSlash.cbegin(), beforeSlash.cend(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    const qsizetype firstAt = address.indexOf(u'@', hostEnd);
    if (firstAt < 0)
        return std::nullopt;
    const qsizetype nextSlash = address.indexOf(u'/', firstAt);
    return PasswordSpan{colon, address.lastIndexOf(u'@', nextSlash < 0 ? -1 : nextSlash)};
}

QString PasswordHidden(const QString &path)
{
    QString shown = path;
    const qsizetype schemeEnd = schemeEndOf(shown);
    if (schemeEnd > 0) {
        // Four stars replace a password of any length, which hides its length too.
        if (const std::optional<PasswordSpan> span = PasswordSpanOf(shown, schemeEnd))
            shown.replace(span->colon + 1, span->at - span->colon - 1, QStringLiteral("****"));
    }
    return shown;
}

QString PrintablePath(const QString &path)
{
    // Masking comes first, so no password character reaches the escaped text.
    return platform::escapeControlCharacters(PasswordHidden(path));
}

QString HistoryItemLabel(const QString &item)
{
    QStringList paths = item.split(u'\t');
    // Each tab-separated path is masked alone, and "&" is doubled so a Qt label shows it instead
    // of taking it as a shortcut marker.
    for (QString &path : paths)
        path = PasswordHidden(path).replace(u'&', QStringLiteral("&&"));
    return paths.join(u'\t');
}

void ReportSavedErr(const QString &procedure)
{
    // The failure is recorded before the message, which ShowMsg answers by itself in a batch run.
    if (BatchMode)
        BatchFailed = true;
    ShowMsg(SystemErrorText(procedure), 0, QString());
}

void ShowSavedErr(const QString &procedure)
{
    // Unlike ReportSavedErr, this shows the dialog in every mode, without marking BatchFailed or
    // catching a dialog failure.
    platform::dialogs().messageBox(SystemErrorText(procedure), platform::MessageStyle::OkOnly, QString());
}

} // namespace common
