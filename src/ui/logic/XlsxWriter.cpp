#include "XlsxWriter.h"

#include "CellKinds.h"

#include <QRegularExpression>
#include <algorithm>
#include <utility>
#include <xlsxwriter.h>

namespace {

// Spreadsheets read _xHHHH_ in a text cell as the character HHHH: libxlsxwriter writes
// control characters so. A text that holds such a sequence itself keeps it when its
// underscore is written as _x005F_.
QByteArray cellText(const QString& text)
{
    static const QRegularExpression escapeLike(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    if (!text.contains(QLatin1String("_x")))
        return text.toUtf8();
    return QString(text).replace(escapeLike, QStringLiteral("_x005F_")).toUtf8();
}

// Column widths are in characters of the default font; a little room for the
// header's margin.
double widthOf(const QString& heading)
{
    return std::max(8.43, heading.size() + 2.0);
}

} // namespace

XlsxWriter::XlsxWriter(const QString& path)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    m_workbook = workbook_new_opt(path.toLocal8Bit().constData(), &options);
    m_sheet = m_workbook ? workbook_add_worksheet(m_workbook, nullptr) : nullptr;
    if (!m_sheet)
        m_error = LXW_ERROR_MEMORY_MALLOC_FAILED;
}

XlsxWriter::~XlsxWriter()
{
    // A writer dropped unclosed writes its file all the same (its owner drops it):
    // libxlsxwriter frees a workbook's temporary file only when closing it.
    if (m_workbook)
        workbook_close(m_workbook);
}

void XlsxWriter::writeHeader(const QStringList& names)
{
    if (!ok())
        return;
    for (int c = 0; c < names.size(); ++c)
        worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), widthOf(names[c]), nullptr);
    worksheet_freeze_panes(m_sheet, 1, 0);
    QVariantList fields;
    for (const QString& name : names)
        fields << name;
    writeRow(fields);
}

void XlsxWriter::writeRow(const QVariantList& fields)
{
    if (!ok())
        return;
    for (int c = 0; c < fields.size() && ok(); ++c)
        writeCell(c, fields[c]);
    ++m_row;
}

void XlsxWriter::writeCell(int column, const QVariant& value)
{
    if (value.isNull())
        return;
    const lxw_col_t col = lxw_col_t(column);
    lxw_error error = LXW_NO_ERROR;
    if (isNumberCell(value)) {
        error = worksheet_write_number(m_sheet, m_row, col, value.toDouble(), nullptr);
    } else if (isFlagCell(value)) {
        error = worksheet_write_boolean(m_sheet, m_row, col, value.toBool(), nullptr);
    } else if (const QString text = value.toString(); !text.isEmpty()) {
        error = worksheet_write_string(m_sheet, m_row, col, cellText(text).constData(), nullptr);
    }
    if (error != LXW_NO_ERROR)
        m_error = error;
}

bool XlsxWriter::close()
{
    lxw_workbook* workbook = std::exchange(m_workbook, nullptr);
    if (!workbook)
        return false;
    const lxw_error error = workbook_close(workbook);
    if (ok() && error != LXW_NO_ERROR)
        m_error = error;
    return ok();
}

bool XlsxWriter::ok() const
{
    return m_error == LXW_NO_ERROR;
}

QString XlsxWriter::errorString() const
{
    if (m_error == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
        return QStringLiteral("the list has more rows than a spreadsheet holds (%1)").arg(LXW_ROW_MAX);
    return QString::fromUtf8(lxw_strerror(lxw_error(m_error)));
}
