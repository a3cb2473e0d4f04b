#pragma once

#include <QString>
#include <QStringEncoder>
#include <QStringList>
#include <QVariant>
#include <memory>

// Writes rows to a workbook of one sheet (.xlsx) through libxlsxwriter, streamed row by
// row in its constant-memory mode, so memory stays flat whatever the number of rows.
//
// Numbers are numbers and booleans booleans; every other value is a text cell, which a
// spreadsheet shows as it is and never evaluates, even when it looks like a formula, a
// date or a number. The header row stays in view (frozen) and each column is as wide as
// its heading. The file is written to `path` when the writer is closed.
//
// The rows are taken apart here and written into the sheet by a thread of the writer's
// own, so that the caller reads its next rows meanwhile.
class XlsxWriter
{
public:
    explicit XlsxWriter(const QString& path);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    void writeHeader(const QStringList& names);
    void writeRow(const QVariantList& fields);

    // Writes the file; false (see errorString) when it could not, or an earlier row failed.
    bool close();

    // False once a row could not be written (a text too long for a cell, more rows than
    // a sheet holds).
    bool ok() const;
    QString errorString() const;

    // Whether a sheet has room for `rows` rows below its header, and why a list of more
    // cannot be written.
    static bool holds(qint64 rows);
    static QString tooManyRows();

private:
    class Sheet;
    struct Cells;

    void addCell(int column, const QVariant& value);
    void addText(int column, const QString& text);
    void endRow();
    void handOver();

    std::unique_ptr<Sheet> m_sheet;
    std::unique_ptr<Cells> m_cells; // not yet handed to the sheet
    QStringEncoder m_utf8;
    quint32 m_row = 0;
};
