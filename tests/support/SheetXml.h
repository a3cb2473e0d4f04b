#pragma once

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>

// Reads back the first sheet of an .xlsx file as a spreadsheet would: its XML, taken out
// of the file with unzip.
namespace SheetXml {

struct Cell {
    QString type; // the t attribute: "inlineStr", "b", "s"; empty for a number
    QString value;
    bool formula = false;
};

// Spreadsheets read _xHHHH_ in a text as the character HHHH.
inline QString unescaped(const QString& text)
{
    static const QRegularExpression escape("_x([0-9A-Fa-f]{4})_");
    QString result;
    qsizetype from = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += text.mid(from, match.capturedStart() - from);
        result += QChar(char16_t(match.captured(1).toUShort(nullptr, 16)));
        from = match.capturedEnd();
    }
    return result + text.mid(from);
}

inline QByteArray sheetXml(const QString& path, const QString& member = "xl/worksheets/sheet1.xml")
{
    QProcess unzip;
    unzip.start("unzip", {"-p", path, member});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        qFatal("unzip -p %s %s failed: %s", qPrintable(path), qPrintable(member),
               unzip.readAllStandardError().constData());
    return unzip.readAllStandardOutput();
}

// The cells of the sheet by their reference ("A2").
inline QMap<QString, Cell> readSheet(const QString& path)
{
    QMap<QString, Cell> cells;
    QXmlStreamReader xml(sheetXml(path));
    QString ref;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"c") {
            ref = xml.attributes().value("r").toString();
            cells[ref].type = xml.attributes().value("t").toString();
        } else if (xml.name() == u"f") {
            cells[ref].formula = true;
        } else if (xml.name() == u"v" || xml.name() == u"t") {
            cells[ref].value = unescaped(xml.readElementText());
        }
    }
    if (xml.hasError())
        qFatal("The sheet is not well-formed XML: %s", qPrintable(xml.errorString()));
    return cells;
}

} // namespace SheetXml
