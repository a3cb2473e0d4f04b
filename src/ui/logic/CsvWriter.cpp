#include "CsvWriter.h"

namespace {

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

bool looksLikeFormula(const QString& text)
{
    return !text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front());
}

} // namespace

CsvWriter::CsvWriter(QIODevice& device) : m_device(device)
{
    if (m_device.pos() == 0)
        m_ok = m_device.write("\xEF\xBB\xBF") == 3;
}

QString CsvWriter::field(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (isNumber(value))
        return value.toString();
    QString text = value.toString();
    if (looksLikeFormula(text))
        text.prepend('\'');
    static const QString special = QStringLiteral(",\"\r\n");
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return special.contains(c); }))
        return '"' + QString(text).replace('"', "\"\"") + '"';
    return text;
}

void CsvWriter::writeRow(const QVariantList& fields)
{
    QStringList line;
    line.reserve(fields.size());
    for (const QVariant& value : fields)
        line << field(value);
    const QByteArray bytes = (line.join(',') + "\r\n").toUtf8();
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
