#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

struct lxw_workbook;
struct lxw_worksheet;

// Writes rows to a workbook of one sheet (.xlsx) through libxlsxwriter, streamed row by
// row in its constant-memory mode, so memory stays flat whatever the number of rows.
//
// Numbers are numbers and booleans booleans; every other value is a text cell, which a
// spreadsheet shows as it is and never evaluates, even when it looks like a formula, a
// date or a number. The header row stays in view (frozen) and each column is as wide as
// its heading. The file is written to `path` when the writer is closed.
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

private:
    void writeCell(int column, const QVariant& value);

    lxw_workbook* m_workbook;
    lxw_worksheet* m_sheet;
    quint32 m_row = 0;
    int m_error = 0; // the first lxw_error met
};
