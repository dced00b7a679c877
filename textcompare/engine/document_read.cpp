/*
 * Turns Excel and Word documents into plain text for comparison. The first 8 bytes of the file
 * decide how it is read: a zip goes to the xlsx or docx readers, a compound file or other bytes go
 * to the legacy readers, and an empty or unopenable file fails with a reason. Legacy .xls sheets
 * are read with FreeXL in a child process that returns a marker byte and UTF-16 text. Legacy Word
 * text comes from antiword, whose output is recast into CR LF lines with table cells joined by
 * TAB. Either way, the cells pass through a SheetTextBuilder whose ExpansionBudget may stop the
 * read.
 */
#include "textcompare/engine/document_read.h"

#include "common/excel_writer.h"
#include "common/saved_error.h"
#include "common/settings_values.h"
#include "platform/antiword_text.h"
#include "platform/isolated_run.h"
#include "platform/regular_input.h"
#include "platform/xls_workbook.h"
#include "textcompare/engine/cell_text.h"
#include "textcompare/engine/document_limits.h"
#include "textcompare/engine/docx_read.h"
#include "textcompare/engine/sheet_text.h"
#include "textcompare/engine/xlsx_read.h"

#include <QFile>
#include <QStringList>

namespace textcompare {

namespace {

enum class Container { Zip, Compound, Other, Empty, Unreadable };

Container containerOf(const QString &path, QString &description)
{
    // A FIFO or a device at the name is not waited on, nor read.
    const platform::RegularInput input = platform::openRegularInput(path);
    QFile file;
    // A descriptor that openRegularInput refused carries its own problem text, which is preferred
    // over QFile's error.
    if (!input.descriptor.isOpen()
        || !file.open(input.descriptor.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        description = QStringLiteral("ファイルを開けません (")
                      + (input.problem.isEmpty() ? file.errorString() : input.problem) + u')';
        return Container::Unreadable;
    }
    const QByteArray head = file.read(8);
    // A file of zero bytes is reported as empty instead of being sent on to a reader.
    if (head.isEmpty()) {
        description = QStringLiteral("空のファイルです");
        return Container::Empty;
    }
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return Container::Zip;
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return Container::Compound;
    return Container::Other;
}

QString xlsCellText(const platform::XlsCell &cell, bool dates1904)
{
    switch (cell.kind) {
    case platform::XlsCell::Kind::Number:
        // A number counts as a date only by its format. The 1904 flag picks the workbook's date
        // system for the serial.
        return IsDateFormat(cell.formatIndex, cell.formatCode) ? SerialDateText(cell.number, dates1904)
                                                              : NumberText(cell.number);
    case platform::XlsCell::Kind::Date:
        return IsoDateText(cell.text);
    case platform::XlsCell::Kind::Boolean:
        return cell.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case platform::XlsCell::Kind::Text:
    case platform::XlsCell::Kind::Error:
        return cell.text;
    case platform::XlsCell::Kind::Empty:
        break;
    }
    return QString();
}

bool readXlsSheet(const QString &path, qint64 sheetNumber, SheetTextBuilder &builder, QString &description)
{
    platform::XlsWorkbook book;
    if (!book.open(path)) {
        description = QStringLiteral("ブックを読めません (") + book.errorString() + u')';
        return false;
    }
    if (sheetNumber < 1 || sheetNumber > book.sheetCount()) {
        description = QStringLiteral("シート番号 %1 のシートがありません (シート数 %2)").arg(sheetNumber).arg(book.sheetCount());
        return false;
    }
    if (!book.selectSheet(int(sheetNumber - 1))) {
        description = QStringLiteral("シートを読めません (") + book.errorString() + u')';
        return false;
    }
    // Rows and columns are 0-based in the workbook and 1-based for the builder. Rows stop once the
    // builder wants no more of them.
    for (quint32 row = 0; row < book.rows() && builder.wantsRow(qint64(row) + 1); ++row) {
        for (quint16 column = 0; column < book.columns(); ++column) {
            platform::XlsCell cell;
            if (!book.cell(row, column, cell)) {
                description = QStringLiteral("セルを読めません (%1)").arg(book.errorString());
                return false;
            }
            // A false from addCell means the expansion budget is used up, and its refusal text
            // becomes the reason.
            if (!builder.addCell(qint64(row) + 1, qint64(column) + 1, xlsCellText(cell, book.dates1904()))) {
                description = builder.budget().refusal();
                return false;
            }
        }
    }
    return true;
}

// readXlsSheet in a child process (platform::runIsolated): FreeXL, a C library, has read
// past its buffers on crafted files. A fault there, or a file that takes it past the
// child's memory or time, fails the read as a damaged workbook and leaves this process
// as it was; `keepGoing` saying no ends the child. The child hands back a marker byte and
// the text or the reason as UTF-16.
bool readXlsSheetIsolated(const QString &path, qint64 sheetNumber, SheetTextBuilder &builder, QString &text,
                          QString &description, const std::function<bool()> &keepGoing)
{
    platform::IsolationLimits limits;
    // UTF-16 takes 2 bytes per character, plus room for the marker and a reason. A limit of
    // 1,000,000 characters allows 2,008,192 bytes.
    limits.outputBytes = 2 * (builder.budget().limits().characters + 4096);
    limits.keepGoing = keepGoing;
    const platform::IsolatedOutcome outcome = platform::runIsolated(
        [&] {
            QString reason;
            const bool read = readXlsSheet(path, sheetNumber, builder, reason);
            const QString result = read ? builder.finish() : reason;
            // The marker 'T' precedes the sheet text and 'F' the reason, both as raw UTF-16 in
            // this machine's byte order.
            return (read ? QByteArray("T") : QByteArray("F"))
                   + QByteArray(reinterpret_cast<const char *>(result.utf16()), result.size() * 2);
        },
        limits);
    // A stop asked for by keepGoing passes its own text on, rather than being reported as a
    // damaged workbook.
    if (outcome.kind == platform::IsolatedOutcome::Kind::Stopped) {
        description = outcome.text;
        return false;
    }
    if (!outcome.ok() || outcome.output.isEmpty()) {
        description = QStringLiteral("ブックを読めません (壊れています: ") + outcome.text + u')';
        return false;
    }
    // The byte after the marker starts the UTF-16 text: 7 bytes of output give 3 characters.
    const QString result(reinterpret_cast<const QChar *>(outcome.output.constData() + 1), (outcome.output.size() - 1) / 2);
    if (outcome.output[0] != 'T') {
        description = result;
        return false;
    }
    text = result;
    return true;
}

// antiword's text with CR LF line ends: the empty line that it writes first is left out,
// and a table row ("|cell   |cell   |") becomes its cells, blanks at their ends cut,
// joined by TAB, an empty cell an empty field.
QString antiwordLines(const QString &output)
{
    QStringList lines = output.split(u'\n');
    // An empty last element comes from the final newline and is dropped. The empty first line that
    // antiword writes is dropped too.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    QString text;
    for (const QString &line : lines) {
        // "|ab  |c|" loses its outer bars, splits into "ab  " and "c", and becomes "ab\tc" once
        // trailing blanks are cut. Only blanks at a cell's end are removed.
        if (line.size() >= 2 && line.startsWith(u'|') && line.endsWith(u'|')) {
            QStringList cells = line.mid(1, line.size() - 2).split(u'|');
            for (QString &cell : cells) {
                qsizetype end = cell.size();
                while (end > 0 && cell[end - 1] == u' ')
                    --end;
                cell.truncate(end);
            }
            text += cells.join(u'\t');
        } else {
            text += line;
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

} // namespace

bool RdExcelValue(const QString &path, const QString &sheetNo, const QString &startCell, qint32 maxRows,
                  qint32 maxCols, QString &text, QString &description, const std::function<bool()> &keepGoing)
{
    text.clear();
    std::array<qint32, 4> start{};
    try {
        start = common::ParseRangeAddress(startCell);
    } catch (const common::Failure &failure) {
        description = failure.record().Description + QStringLiteral(" ") + startCell;
        return false;
    }
    // The sheet number is the leading integer of sheetNo. Numbers outside 1 to the sheet count are
    // refused later with the count.
    const qint64 sheetNumber = common::LeadingInteger(sheetNo, 0);
    const Container container = containerOf(path, description);
    if (container == Container::Empty || container == Container::Unreadable)
        return false;
    // A compound file, or any file that is not zip and not named .xlsx, is read as a legacy
    // workbook.
    const bool legacy = container == Container::Compound
                        || (container == Container::Other
                            && !path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive));
    // The child process of a legacy workbook must not run this process's hook: this
    // process asks it while it waits for the child.
    ExpansionBudget budget(DocumentLimits::forFile(path), legacy ? std::function<bool()>() : keepGoing);
    // The first two parsed address values are raised to at least 1. The last column is the start
    // plus maxCols − 1, computed in 64 bits: start 3 with 5 columns gives 7.
    SheetTextBuilder builder(std::max(start[0], 1), maxRows, std::max(start[1], 1),
                             qint64(std::max(start[1], 1)) + maxCols - 1, budget);
    // Only the legacy path passes keepGoing on, to the isolation that waits for the child.
    if (legacy)
        return readXlsSheetIsolated(path, sheetNumber, builder, text, description, keepGoing);
    if (!ReadXlsxSheet(path, sheetNumber, builder, description))
        return false;
    text = builder.finish();
    return true;
}

bool RdWordValue(const QString &path, QString &text, QString &description, const std::function<bool()> &keepGoing)
{
    text.clear();
    bool read = false;
    QString output;
    switch (containerOf(path, description)) {
    case Container::Zip:
        read = ReadDocxText(path, text, description, keepGoing);
        break;
    case Container::Compound:
    case Container::Other:
        // antiword reads compound files and any other non-zip bytes, within AntiwordSeconds.
        read = platform::antiwordText(path, output, description, platform::AntiwordSeconds, keepGoing);
        if (read)
            text = antiwordLines(output);
        break;
    case Container::Empty:
    case Container::Unreadable:
        break;
    }
    // A failed read may have left partial text, so it is cleared and the caller never sees half a
    // document.
    if (!read)
        text.clear();
    return read;
}

} // namespace textcompare
