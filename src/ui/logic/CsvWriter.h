#pragma once

#include <QIODevice>
#include <QStringList>
#include <QVariant>

// Writes rows as CSV that spreadsheets open directly: RFC 4180 (CRLF line ends,
// fields with a comma, quote or line break quoted, quotes doubled), UTF-8 with a
// byte-order mark so that LibreOffice and Excel recognise the encoding.
//
// Texts that a spreadsheet would take for a formula (starting with =, +, -, @, a tab
// or a carriage return) get a leading apostrophe, so that a name typed at sign-up
// cannot run as a formula in the agency's spreadsheet. Numbers are written as numbers,
// booleans as TRUE and FALSE.
class CsvWriter
{
public:
    explicit CsvWriter(QIODevice& device);

    void writeRow(const QVariantList& fields);
    void writeHeader(const QStringList& names);

    // False once a write to the device failed.
    bool ok() const { return m_ok; }

    static QString field(const QVariant& value);

private:
    QIODevice& m_device;
    bool m_ok = true;
    QString m_line; // reused from row to row

};
