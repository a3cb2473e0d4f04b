#pragma once

#include "database/PendingFile.h"

#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

class CsvWriter;
class XlsxWriter;

// A table saved as CSV or as a spreadsheet (.xlsx), as its file name's suffix says. The
// file is readable by its owner only from the start (it may hold personal data) and
// appears under its name only once it is complete: one dropped uncommitted leaves an
// existing file as it was. Failures throw std::runtime_error with the reason.
class TableFile
{
public:
    enum class Format { Csv, Xlsx };

    // The save dialog's filter, CSV first.
    static const QString kFilters;
    // `fileName` with the suffix of the chosen filter in place of the other type's
    // (or added), so that the filter decides the type.
    static QString nameForFilter(const QString& fileName, const QString& selectedFilter);
    static Format formatOf(const QString& fileName);

    explicit TableFile(const QString& fileName);
    ~TableFile();

    void writeHeader(const QStringList& names);
    void writeRow(const QVariantList& fields);

    // Stops at the first failed write instead of at the end of the table.
    void check() const;
    // Refuses at once a table of at least `rows` rows below its header that the file
    // cannot hold (a spreadsheet's sheet), instead of after writing as many as it holds.
    void expectRows(qint64 rows) const;
    // Gives the complete file its name, in place of an existing one (the user chose to
    // replace it when he picked the name).
    void commit();

private:
    [[noreturn]] void fail(const QString& reason) const;

    PendingFile m_file;
    std::unique_ptr<CsvWriter> m_csv;
    std::unique_ptr<XlsxWriter> m_xlsx;
};
