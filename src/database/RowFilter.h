#pragma once

#include <QString>
#include <optional>

// A client-side filter expression: "Column = 12" (in its spellings "id = 5",
// "ID=5", "EmployeeID = 7") or "Column='text'". The empty expression keeps every row.
struct RowFilter {
    enum class Kind { All, IntegerEquals, TextEquals };

    Kind kind = Kind::All;
    QString column;
    qint64 number = 0;
    QString text;

    // Parses an expression; any other form is refused with nullopt, never read as "keep all".
    static std::optional<RowFilter> parse(const QString& expression);

    // The expression that selects rows whose column equals the text (quotes doubled).
    static QString textEquals(const QString& column, const QString& text);
};
