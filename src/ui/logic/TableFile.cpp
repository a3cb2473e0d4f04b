#include "TableFile.h"

#include "CsvWriter.h"
#include "XlsxWriter.h"

#include <QDir>
#include <stdexcept>

namespace {

const QString kCsvSuffix = QStringLiteral(".csv");
const QString kXlsxSuffix = QStringLiteral(".xlsx");

} // namespace

const QString TableFile::kFilters = QStringLiteral("CSV files (*.csv);;Excel workbooks (*.xlsx)");

QString TableFile::nameForFilter(const QString& fileName, const QString& selectedFilter)
{
    const bool xlsx = selectedFilter.contains("*" + kXlsxSuffix);
    const QString& wanted = xlsx ? kXlsxSuffix : kCsvSuffix;
    const QString& other = xlsx ? kCsvSuffix : kXlsxSuffix;
    if (fileName.endsWith(wanted, Qt::CaseInsensitive))
        return fileName;
    if (fileName.endsWith(other, Qt::CaseInsensitive))
        return fileName.chopped(other.size()) + wanted;
    return fileName + wanted;
}

TableFile::Format TableFile::formatOf(const QString& fileName)
{
    return fileName.endsWith(kXlsxSuffix, Qt::CaseInsensitive) ? Format::Xlsx : Format::Csv;
}

TableFile::TableFile(const QString& fileName) : m_file(fileName)
{
    if (!m_file.open())
        fail(m_file.errorString());
    if (formatOf(fileName) == Format::Csv) {
        m_csv = std::make_unique<CsvWriter>(m_file.device());
        return;
    }
    // libxlsxwriter writes the file by its path, into the one already made private.
    m_file.close();
    m_xlsx = std::make_unique<XlsxWriter>(m_file.path());
}

TableFile::~TableFile() = default;

void TableFile::writeHeader(const QStringList& names)
{
    if (m_csv)
        m_csv->writeHeader(names);
    else
        m_xlsx->writeHeader(names);
}

void TableFile::writeRow(const QVariantList& fields)
{
    if (m_csv)
        m_csv->writeRow(fields);
    else
        m_xlsx->writeRow(fields);
}

void TableFile::check() const
{
    if (m_csv && !m_csv->ok())
        fail(m_file.errorString());
    if (m_xlsx && !m_xlsx->ok())
        fail(m_xlsx->errorString());
}

void TableFile::expectRows(qint64 rows) const
{
    if (m_xlsx && !XlsxWriter::holds(rows))
        fail(XlsxWriter::tooManyRows());
}

void TableFile::commit()
{
    check();
    if (m_xlsx) {
        if (!m_xlsx->close())
            fail(m_xlsx->errorString());
        // Open again, so that committing puts it on the disk before it takes the name.
        if (!m_file.open())
            fail(m_file.errorString());
    }
    if (!m_file.commit(true))
        fail(m_file.errorString());
}

void TableFile::fail(const QString& reason) const
{
    throw std::runtime_error(
        QString("Cannot save %1: %2").arg(QDir::toNativeSeparators(m_file.target()), reason).toStdString());
}
