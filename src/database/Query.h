#pragma once

#include "ResultSet.h"
#include "RowFilter.h"
#include "Statement.h"

#include <QObject>
#include <QVariant>
#include <memory>
#include <optional>
#include <span>

// A query on the program's database: one statement, its result set while open, a
// current row with an end flag, and an optional client-side filter. Moving and
// refiltering work on the rows read at opening and never touch the database, with
// one exception: a query opened under an integer filter ("id = 5") reads only the
// rows that can pass it, so the database uses its keys instead of handing over a
// whole table, and a later change of that filter reads the statement again. A query
// whose filter has once been changed while open follows another list's rows; it
// reads every row at each opening, so that following never touches the database.
// Every failure throws DbError.
class Query : public QObject
{
    Q_OBJECT

public:
    explicit Query(QObject* parent = nullptr);
    ~Query() override;

    // Replaces the statement; an open result set is closed first.
    void setStatement(const Statement& statement);
    const Statement& statement() const { return m_statement; }

    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }
    void setFilterIgnoresCase(bool ignoreCase);
    // Replaces the filter expression; applies at once to an open result set.
    void setFilter(const QString& expression);
    QString filter() const { return m_filterText; }

    // Runs the statement and makes its first row current. Does nothing when open.
    void open();
    void close();
    bool isOpen() const { return bool(m_rows); }

    // Runs a statement that returns no rows.
    void execute();
    // The key the database generated for the last insert run by `execute`.
    qint64 lastInsertId() const { return m_lastInsertId; }

    void first();
    void next();
    void last();
    void seek(int row); // row within the filtered rows
    bool eof() const { return m_eof; }
    int position() const { return m_position; }
    int rowCount() const;

    // Reads of the current row; NULL or no row reads 0, "" or false. An unknown
    // column of an open result set throws DbError.
    qint64 readInt(const QString& column) const;
    QString readText(const QString& column) const;
    bool readBool(const QString& column) const;

    // Access by position for views over the filtered rows.
    const ResultSet* resultSet() const { return m_rows.get(); }
    int sourceRow(int row) const { return m_all ? row : int(m_view[row]); }

signals:
    // The row set changed: opened, closed or refiltered. Emitted before `changed`.
    void rowsReset();
    // The result set was opened, refiltered or moved (the current row may differ).
    void changed();

private:
    struct Narrowing {
        QString column;
        qint64 value;
    };
    std::optional<Narrowing> integerFilter() const;
    void readRows();
    void refilter();
    void applyFilter();
    int currentSourceRow() const;
    int column(const QString& name) const;

    Statement m_statement;
    bool m_filtered = false;
    Qt::CaseSensitivity m_filterCase = Qt::CaseSensitive;
    QString m_filterText;
    RowFilter m_filter;

    std::unique_ptr<ResultSet> m_rows;
    std::optional<Narrowing> m_readUnder; // the integer filter the rows were read under
    bool m_linked = false;                // the filter has been changed while open
    bool m_all = true;
    std::span<const quint32> m_view;
    int m_position = 0;
    bool m_eof = true;
    qint64 m_lastInsertId = 0;
};
