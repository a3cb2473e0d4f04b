/*
 * Turns a filter expression into a column and a value to compare with, and writes the text form of
 * such an expression.
 */
#include "RowFilter.h"

#include <QRegularExpression>

std::optional<RowFilter> RowFilter::parse(const QString& expression)
{
    if (expression.trimmed().isEmpty())
        return RowFilter{};

    static const QRegularExpression integerForm(
        QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*([+-]?\d+)\s*$)"));
    static const QRegularExpression textForm(
        QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*'((?:[^']|'')*)'\s*$)"));

    if (const auto match = integerForm.match(expression); match.hasMatch()) {
        bool ok = false;
        const qint64 number = match.captured(2).toLongLong(&ok);
        // Digits that do not fit qint64 refuse the whole expression.
        if (!ok)
            return std::nullopt;
        return RowFilter{Kind::IntegerEquals, match.captured(1), number, {}};
    }
    if (const auto match = textForm.match(expression); match.hasMatch()) {
        QString text = match.captured(2);
        // The pattern admits quotes inside the text only in pairs, so 'O''Brien' yields O'Brien.
        text.replace(QLatin1String("''"), QLatin1String("'"));
        return RowFilter{Kind::TextEquals, match.captured(1), 0, text};
    }
    return std::nullopt;
}

// `parse` reads the result back to the same text if the column is a plain name of letters, digits
// and underscores.
QString RowFilter::textEquals(const QString& column, const QString& text)
{
    QString escaped = text;
    escaped.replace('\'', QLatin1String("''"));
    return column + "='" + escaped + "'";
}
