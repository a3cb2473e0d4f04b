#pragma once

#include "RowFilter.h"
#include "RowPages.h"
#include "Statement.h"

#include <QObject>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

struct RowRequest;

// A query on the program's database: one statement, its result set while open, a
// current row with an end flag, and an optional filter.
//
// The database does the work: the filter, the order and the rows wanted travel
// into the statement that is run, so a query reads what is shown, never a whole
// table. A changed filter reads the rows that pass it afresh, by key when the
// filter names one. How much is read is chosen before opening (`setReading`):
// every row at once, or pages of rows as they are reached. Every failure throws
// DbError and leaves the query closed.
class Query : public QObject
{
    Q_OBJECT

public:
    enum class Reading {
        Whole, // every row at opening: small lists and lists walked to their end
        Pages, // the rows on screen, more as they are reached; the end is counted only when asked for
    };

    explicit Query(QObject* parent = nullptr);
    ~Query() override;

    // Replaces the statement; an open result set is closed first.
    void setStatement(const Statement& statement);
    const Statement& statement() const { return m_statement; }

    // How the rows are read from the next opening on. `orderKey` names a column that
    // orders the rows for paging (a list without an order of its own); empty keeps
    // the statement's order.
    void setReading(Reading mode, const QString& orderKey = {});
    Reading reading() const { return m_reading; }

    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }
    void setFilterIgnoresCase(bool ignoreCase);
    // Replaces the filter expression; applies at once to an open result set.
    void setFilter(const QString& expression);
    QString filter() const { return m_filterText; }

    // Runs the statement and makes its first row current. Does nothing when open.
    void open();
    void close();
    bool isOpen() const { return m_open; }

    // Runs a statement that returns no rows.
    void execute();
    // Runs an insert and returns the key the database generated for its row, read
    // on this connection, so another desk's insert at the same moment never mixes in.
    qint64 insert();
    // The rows that the last `execute` or `insert` wrote or deleted.
    int rowsAffected() const { return m_rowsAffected; }

    void first();
    void next();
    void last();
    void seek(int row);
    bool eof() const { return m_eof; }
    int position() const { return m_position; }

    // The rows known so far: all of them once the end has been reached.
    int rowCount() const { return m_known; }
    bool canFetchMore() const { return m_open && !m_complete; }
    // Reads the next page past the known rows.
    void fetchMore();

    // Reads of the current row; NULL or no row reads 0, "" or false. An unknown
    // column of an open result set throws DbError.
    qint64 readInt(const QString& column) const;
    QString readText(const QString& column) const;
    bool readBool(const QString& column) const;

    // Access by position for views: the column's index (-1 when absent) and a cell as
    // text. A row that is not held is read from the database.
    int columnIndex(const QString& name) const;
    QString text(int row, int column) const;
    bool flag(int row, int column) const;

    // What the query asks of the database: its statement with the filter and the order
    // it is read under, for a reader that walks the whole list on its own (an export).
    RowRequest request() const;
    // A column of the result as the database names it (PostgreSQL folds plain names to
    // lower case), known once the query has been opened; empty when there is none.
    QString resultColumn(const QString& name) const;

signals:
    // The row set changed: opened, closed or refiltered. Emitted before `changed`.
    void rowsReset();
    // More rows became known (at the end): rows first..last are about to appear.
    void rowsAboutToBeAdded(int first, int last);
    void rowsAdded();
    // The result set was opened, refiltered or moved (the current row may differ).
    void changed();

private:
    QSqlQuery& runWithoutRows();
    void reopen();
    void readFirstRows();
    void readMore();
    void countRows();
    const RowPages::Row* row(int index) const;
    int column(const QString& name) const;
    void grow(int known, bool complete);

    Statement m_statement;
    Reading m_reading = Reading::Pages;
    QString m_orderKey;
    bool m_filtered = false;
    Qt::CaseSensitivity m_filterCase = Qt::CaseSensitive;
    QString m_filterText;
    RowFilter m_filter;

    bool m_open = false;
    mutable QStringList m_columns; // of the statement's result, kept until the statement changes
    mutable RowPages m_pages;
    int m_known = 0;
    bool m_complete = true;
    int m_position = 0;
    bool m_eof = true;
    int m_rowsAffected = 0;
};
