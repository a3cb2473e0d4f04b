#include "CsvWriter.h"

#include "CellKinds.h"

namespace {

bool looksLikeFormula(const QString& text)
{
    return !text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front());
}

bool needsQuotes(const QString& text)
{
    for (const QChar c : text)
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    return false;
}

// Appends the field of `value` to `line`: exports write millions of fields, so the
// text is copied once, into the line itself.
void appendField(QString& line, const QVariant& value)
{
    if (value.isNull())
        return;
    if (isNumberCell(value)) {
        line += value.toString();
        return;
    }
    if (isFlagCell(value)) {
        line += value.toBool() ? QLatin1String("TRUE") : QLatin1String("FALSE");
        return;
    }
    const QString text = value.toString();
    const bool quoted = needsQuotes(text);
    if (quoted)
        line += u'"';
    if (looksLikeFormula(text))
        line += u'\'';
    if (quoted && text.contains(u'"'))
        line += QString(text).replace(u'"', QLatin1String("\"\""));
    else
        line += text;
    if (quoted)
        line += u'"';
}

} // namespace

CsvWriter::CsvWriter(QIODevice& device) : m_device(device)
{
    if (m_device.pos() == 0)
        m_ok = m_device.write("\xEF\xBB\xBF") == 3;
}

QString CsvWriter::field(const QVariant& value)
{
    QString text;
    appendField(text, value);
    return text;
}

void CsvWriter::writeRow(const QVariantList& fields)
{
    m_line.clear();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            m_line += u',';
        appendField(m_line, fields[i]);
    }
    m_line += QLatin1String("\r\n");
    const QByteArray bytes = m_line.toUtf8();
    if (m_ok && m_device.write(bytes) != bytes.size())
        m_ok = false;
}

void CsvWriter::writeHeader(const QStringList& names)
{
    QVariantList fields;
    for (const QString& name : names)
        fields << name;
    writeRow(fields);
}
