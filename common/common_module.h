#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>

namespace common {

// Switches read from the command line, slots 0 to 6; a null QVariant means that the
// switch was not given. Slot 0 "-ND" (True), slot 1 "-X" (batch runs only), slot 2
// differences only, slot 3 compare contents, slot 4 list subfolder contents (Booleans),
// slot 5 include patterns, slot 6 exclude patterns (strings).
using CommandLineOptionSlots = std::array<QVariant, 7>;

// Program-wide values of the folder comparison program, set once at start before any
// window exists.
extern bool BatchMode;              // an output switch was given: the run is unattended
extern qint16 BatchKind;            // 1 Excel workbook, 2 CSV, 3 HTML
extern QString BatchOutputPath;     // output file of the unattended export
extern QString BatchCsvSeparator;   // separator of the unattended CSV export
extern CommandLineOptionSlots CommandLineOptions;

// True once an unattended run met a failure or a notice that means it did not do its
// work; the program then ends with a non-zero exit status.
extern bool BatchFailed;

// Reads one value of a settings file; the default when the key or the file is missing,
// "" when the key is present but empty, values cut at 1023 characters.
QString GetIniValue(const QString &section, const QString &key, const QString &defaultValue,
                    const QString &iniFile);

// A message that names the file `path`, which the program finds by a fixed name but does
// not use, and says why (platform::openOwnFile: a link, a FIFO, another user's file, one
// that others may write to); "" when the file is used or missing. `lead` tells what the
// program does without it.
QString UnusedFileMessage(const QString &lead, const QString &path);

// UnusedFileMessage for the settings file `iniFile`: the program starts with its defaults
// and leaves the file as it is. A settings file of the same name beside the programs,
// which is not used because that folder holds no settings (programFolderProblem), is
// named as well, with why.
QString SettingsFileRefusal(const QString &iniFile);

// Writes one value of a settings file at once; false when it could not be written.
bool WriteIniValue(const QString &section, const QString &key, const QString &value, const QString &iniFile);

// Writes one value of a settings file at once; throws Failure 75 naming the file, the
// section and the key when it cannot be written.
void WriteSetting(const QString &section, const QString &key, const QString &value, const QString &iniFile);

// Writes one value of a settings file at once; when it cannot be written, reports the
// failure as WriteSetting describes it under `procedure` (ReportSavedErr) and returns
// false, so that the command that wrote it can go on.
bool WriteSettingOrReport(const QString &section, const QString &key, const QString &value, const QString &iniFile,
                          const QString &procedure);

// A whole number read by its leading digits; `defaultValue` when the text has none.
qint32 ReadIniNumber(const QString &section, const QString &key, qint32 defaultValue, const QString &iniFile);

// A value that must be one of first..last as the text stands; `defaultValue` otherwise.
int ReadIniChoice(const QString &section, const QString &key, int first, int last, int defaultValue,
                  const QString &iniFile);

// A menu option as ReadFlag reads it; `defaultValue` when the key or the file is missing.
bool ReadIniFlag(const QString &section, const QString &key, bool defaultValue, const QString &iniFile);

// A colour as ReadColor reads it; `defaultValue` when the key or the file is missing or
// the text has no leading hexadecimal digits.
quint32 ReadIniColor(const QString &section, const QString &key, quint32 defaultValue, const QString &iniFile);

// The history of past comparisons, [HISTORY] Item0 upwards up to the first "NONE" (a
// missing key counts as "NONE"), at most ten items.
QStringList ReadHistoryItems(const QString &iniFile);

// The message-box wrapper. Returns the answer code (1 OK, 2 Cancel, 6 Yes, 7 No, ...).
// Outside a batch run it asks the user through the installed dialogs. In a batch run it
// shows nothing: a notice (an OK-only box) goes to standard error, a question is answered
// without a word, with `batchDefault` when that is not 0, else the automatic answer of
// `buttons` (OK for 0 and 1, Cancel for 5, Yes for 3 and 4, 0 for anything else).
int ShowMsg(const QString &prompt, int buttons = 0, const QString &title = QString(),
            const QString &helpFile = QString(), int helpContext = 0, int batchDefault = 0);

// Where the password of an address "scheme://user:password@host/..." lies: the ":" before
// it and the "@" after it, `schemeEnd` being the length of its "scheme://". The ":" is the
// first one after the scheme. The "@" is the last one before the first "/" after the
// scheme; when there is none, the password holds that "/" (unless only digits, a port,
// stand between the ":" and it) and the "@" is the last one before the "/" that follows
// the next "@". Nothing when there is no such "@", or no ":" before it.
struct PasswordSpan
{
    qsizetype colon;
    qsizetype at;
};
std::optional<PasswordSpan> PasswordSpanOf(const QString &address, qsizetype schemeEnd);

// `path` with the password of a "scheme://user:password@host" address of any scheme
// ("ftp://", "https://", "file://", ...; PasswordSpanOf) shown as "****", as every
// message, caption, menu, report and export names it; any other path as it is.
QString PasswordHidden(const QString &path);

// A path as messages name it: PasswordHidden, with control characters written out
// (platform::escapeControlCharacters), so that a name never breaks a message's line.
QString PrintablePath(const QString &path);

// The menu text of a history item (paths joined by TAB): each path PasswordHidden, and
// "&" doubled so that a path shows no mnemonic.
QString HistoryItemLabel(const QString &item);

// Reports the failure held by SavedErr() as "システムエラー : " + procedure + CR LF +
// description in an OK-only box with an empty title; in a batch run it also marks the
// run as failed.
void ReportSavedErr(const QString &procedure);

// Shows SystemErrorText(procedure) in an OK-only box with an empty title straight through
// the installed dialogs: the text viewer's report, which knows no batch run.
void ShowSavedErr(const QString &procedure);

} // namespace common
