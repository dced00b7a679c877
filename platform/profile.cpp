/*
 * Reads and writes keys of INI-style settings files while keeping every other line byte for byte.
 * readOwnFile supplies the bytes and parseProfile splits them into ProfileLine entries, which
 * findKey searches. A write edits those lines in place: it replaces a key line, inserts one after
 * the section's last non-blank line, or appends a new section. It then joins them again with the
 * file's own line end. Writers of one file take a lock named by lockNameFor and replace the file
 * whole.
 */
#include "platform/profile.h"

#include "platform/atomic_file.h"
#include "platform/byte_text.h"
#include "platform/held_folder.h"
#include "platform/lock_file.h"
#include "platform/own_file.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QList>

namespace platform {

namespace {

QByteArray trimmedBlanks(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.sliced(begin, end - begin).toByteArray();
}

// The stored name is decoded as UTF-8 and compared without regard to case against the wanted name
// with its surrounding white space trimmed, so 'dsp' finds '[DSP]' and ' RCCBAKUP' finds
// 'RccBakup'.
bool sameName(const QByteArray &stored, const QString &wanted)
{
    return QString::fromUtf8(stored).compare(wanted.trimmed(), Qt::CaseInsensitive) == 0;
}

// One line of a settings file as the parser sees it.
struct ProfileLine
{
    QByteArray bytes;    // the line without its line end
    bool isSection = false;
    QByteArray name;     // section name, or key name of a key line (empty when neither)
    QByteArray value;    // trimmed value of a key line
};

ProfileLine parseLine(const QByteArray &bytes)
{
    ProfileLine line;
    line.bytes = bytes;
    const QByteArray trimmed = trimmedBlanks(bytes);
    // A line starting with '[' after blanks is a section even without ']': '[DSP' names DSP, and
    // anything after the first ']' is dropped from the name.
    if (trimmed.startsWith('[')) {
        line.isSection = true;
        const qsizetype close = trimmed.indexOf(']');
        line.name = trimmedBlanks(QByteArrayView(trimmed).sliced(1, (close < 0 ? trimmed.size() : close) - 1));
        return line;
    }
    const qsizetype equals = trimmed.indexOf('=');
    // A key needs at least one byte before the first '='; '=no key' and lines without '=' keep an
    // empty name, are never found and are only copied back.
    if (equals > 0) {
        line.name = trimmedBlanks(QByteArrayView(trimmed).first(equals));
        line.value = trimmedBlanks(QByteArrayView(trimmed).sliced(equals + 1));
    }
    return line;
}

struct ProfileText
{
    QList<ProfileLine> lines;
    QByteArray lineEnd = "\n";
    bool endsWithLineEnd = true;
};

ProfileText parseProfile(const QByteArray &content)
{
    ProfileText text;
    if (content.isEmpty())
        return text;
    // The line end of the first line decides the one used for every line written back; a '\r' is
    // chopped from each line however the file mixes its ends.
    const qsizetype firstNewline = content.indexOf('\n');
    if (firstNewline > 0 && content[firstNewline - 1] == '\r')
        text.lineEnd = "\r\n";
    text.endsWithLineEnd = content.endsWith('\n');
    const QList<QByteArray> rawLines = content.split('\n');
    // A file ending in '\n' splits into a trailing empty piece that is no line; when that end is
    // absent, the unterminated last line is written back without a line end.
    const qsizetype count = text.endsWithLineEnd ? rawLines.size() - 1 : rawLines.size();
    text.lines.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray raw = rawLines[i];
        if (raw.endsWith('\r'))
            raw.chop(1);
        text.lines.append(parseLine(raw));
    }
    return text;
}

// Index of the first key line for (section, key), or -1.
qsizetype findKey(const ProfileText &text, const QString &section, const QString &key)
{
    bool inSection = false;
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const ProfileLine &line = text.lines[i];
        // Every header, repeated or not, switches inSection, so keys under a later '[dsp]' count
        // for DSP; lines before the first header belong to no section, and the first match shadows
        // later ones.
        if (line.isSection)
            inSection = sameName(line.name, section);
        else if (inSection && !line.name.isEmpty() && sameName(line.name, key))
            return i;
    }
    return -1;
}

// Index after which a new key of `section` goes: the last non-blank line of the first
// occurrence of the section; -1 when the section is missing.
qsizetype insertionPoint(const ProfileText &text, const QString &section)
{
    qsizetype header = -1;
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        if (text.lines[i].isSection && sameName(text.lines[i].name, section)) {
            header = i;
            break;
        }
    }
    if (header < 0)
        return -1;
    qsizetype last = header;
    // Blank lines after a section's last key stay after the new key, keeping the gap before the
    // next header.
    for (qsizetype i = header + 1; i < text.lines.size() && !text.lines[i].isSection; ++i) {
        if (!trimmedBlanks(text.lines[i].bytes).isEmpty())
            last = i;
    }
    return last;
}

QString cutValue(const QString &value)
{
    if (value.size() <= ProfileValueMaxLength)
        return value;
    qsizetype length = ProfileValueMaxLength;
    // Were the limit 4, 'abc' followed by a surrogate pair (5 units) would keep 'abc' rather than
    // end in half a pair.
    if (value[length - 1].isHighSurrogate())
        --length;
    return value.first(length);
}

QString lockNameFor(const QString &filePath)
{
    // By the folder's real name: every process reaches the same file through a descriptor
    // of its own, whose number differs.
    const QByteArray absolute = QFileInfo(withHeldFolderNames(filePath)).absoluteFilePath().toUtf8();
    return QStringLiteral("profile-")
           + QString::fromLatin1(QCryptographicHash::hash(absolute, QCryptographicHash::Sha1).toHex());
}

} // namespace

QString readProfileString(const QString &section, const QString &key, const QString &defaultValue,
                          const QString &filePath)
{
    const OwnFileContents file = readOwnFile(filePath);
    // A missing file has no problem and no bytes, so it parses to no lines and gives the default;
    // a refused file gives the default too.
    if (!file.problem.isEmpty())
        return defaultValue;
    const ProfileText text = parseProfile(file.bytes);
    const qsizetype index = findKey(text, section, key);
    if (index < 0)
        return defaultValue;
    return cutValue(TextOfBytes(text.lines[index].value));
}

bool writeProfileString(const QString &section, const QString &key, const QString &value,
                        const QString &filePath)
{
    return writeProfileStrings(section, {{key, value}}, filePath);
}

bool writeProfileStrings(const QString &section, const QList<std::pair<QString, QString>> &values,
                         const QString &filePath)
{
    if (section.contains(u'\n'))
        return false;
    for (const auto &[key, value] : values) {
        if (value.contains(u'\n') || value.contains(u'\r') || key.contains(u'\n'))
            return false;
    }
    // Locking before the read keeps another writer from changing the file between this read and
    // the replacement, which would lose that writer's keys.
    const std::optional<LockFile> guard = LockFile::lock(lockNameFor(filePath));
    if (!guard)
        return false;

    // A file that is not the user's own is left alone, not replaced.
    const OwnFileContents existing = readOwnFile(filePath);
    if (!existing.problem.isEmpty())
        return false;
    const QByteArray &content = existing.bytes;
    ProfileText text = parseProfile(content);
    qsizetype added = 0;
    for (const auto &[key, value] : values) {
        const QByteArray keyLine = key.trimmed().toUtf8() + '=' + BytesOfText(value.trimmed());
        added += keyLine.size() + 2;
        // Each key is looked up again in the edited lines, so a second key of a new section finds
        // the header the first one appended instead of adding another.
        const qsizetype keyIndex = findKey(text, section, key);
        if (keyIndex >= 0) {
            text.lines[keyIndex] = parseLine(keyLine);
            continue;
        }
        const qsizetype after = insertionPoint(text, section);
        if (after >= 0) {
            text.lines.insert(after + 1, parseLine(keyLine));
        } else {
            text.lines.append(parseLine('[' + section.trimmed().toUtf8() + ']'));
            text.lines.append(parseLine(keyLine));
        }
        // Any added line must be followed by a line end; replacing a line alone keeps the file's
        // own ending.
        text.endsWithLineEnd = true;
    }

    QByteArray output;
    output.reserve(content.size() + added + 64);
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        output += text.lines[i].bytes;
        if (i + 1 < text.lines.size() || text.endsWithLineEnd)
            output += text.lineEnd;
    }

    // Settings files can hold FTP passwords: a new one is for its owner's eyes only.
    return !writeWholeFile(filePath, output, PrivateFileMode);
}

} // namespace platform
