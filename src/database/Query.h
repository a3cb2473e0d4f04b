#pragma once

#include "Fetch.h"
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
// every row at once, pages of rows as they are reached, or the keys of the rows as
// they are reached and the rows of a page by their keys. Every failure throws
// DbError and leaves the query closed.
//
// Pages are read by the order key, never by position, so that another desk adding
// or removing rows meanwhile never makes a walk show a row twice or pass one by: a
// walk (next, a key press in a grid) reads each page after the last key of the page
// before it, or before the first key of the page after it when it goes up. A page
// reached without a neighbour read (a jump into the middle) starts at the key that
// the pages read around it suggest; the walks from it are walks again, and a page
// held from another read is read again when a walk reaches it from its neighbour.
class Query : public QObject
{
    Q_OBJECT

public:
    enum class Reading {
        Whole, // every row at opening: small lists and lists walked to their end
        // The rows on screen, more as they are reached, in pages by the order key; the
        // end is counted only when asked for. Without an order key: Whole.
        Pages,
        // The order keys of the rows (integers, which may repeat) a stretch at a time as
        // they are reached, the rows of a page by their keys: a list that stays the rows
        // it found (search results). A row shows as it stands when it is read; one that
        // is gone is left out. Without an order key: Whole.
        Keys,
    };

    // Keys counted at opening when reading by keys: a limit lets the database stop early
    // where an index gives the rows in key order, and where it must sort them all anyway
    // a search's rows are mostly counted at once, so that moves seldom run it again.
    static constexpr int kKeysAtOpening = 16 * RowPages::kPageRows;

    explicit Query(QObject* parent = nullptr);
    ~Query() override;

    // Replaces the statement; an open result set is closed first.
    void setStatement(const Statement& statement);
    const Statement& statement() const { return m_statement; }

    // How the rows are read from the next opening on. `orderKey` names the column that
    // orders the rows and pages them (distinct values for Pages); a result without it
    // (a query that also runs other statements) is read whole, in the statement's order.
    void setReading(Reading mode, const QString& orderKey = {});
    Reading reading() const { return m_reading; }

    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }
    void setFilterIgnoresCase(bool ignoreCase);
    // How the views of an open result set learn of a new filter: its row set replaced
    // (`rowsReset`), or its places read again where they stand, with places added or
    // removed at the end, so that a view keeps its state and repaints what it shows (a
    // list that follows another list's current row).
    enum class Refilter { Reset, InPlace };
    // Replaces the filter expression; applies at once to an open result set, whose
    // first row becomes current.
    void setFilter(const QString& expression, Refilter refilter = Refilter::Reset);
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
    // Moves on as a walk (see prepareMove); on the last row of a list read by key it
    // first looks for rows added after it.
    void next();
    // The end as it stands now: counted afresh when read by key, its page read backwards.
    void last();
    void seek(int row);
    // Makes ready a move from the current row to `row`, a few pages at most (a key
    // press): the pages passed are read from their neighbours, so each row between
    // shows once. Returns the row to move to, which differs from `row` when the walk
    // found rows gone (left out) or the list's start moved (the rows are then counted
    // afresh from the first one, and the current row keeps its record).
    int prepareMove(int row);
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
    // text. A row that is not held is read from the database, on the connection as it
    // is: painting never waits for a reconnection.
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
    // Rows first..last are about to go: the list turned out shorter, or they are gone.
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved();
    // Rows first..last were read again and may show other records now.
    void rowsReread(int first, int last);
    // The result set was opened, refiltered or moved (the current row may differ).
    void changed();

private:
    using Row = RowPages::Row;
    using Connect = Fetch::Connect;

    QSqlQuery& runWithoutRows();
    void reopen();
    void rereadInPlace();
    void readFirstRowsOrClose();
    void readFirstRows();
    void readMore();
    Reading effectiveReading() const;
    bool byKey() const { return effectiveReading() == Reading::Pages; }
    const Row* row(int index, Connect connect) const;
    int column(const QString& name) const;
    int pageSize(int page) const;
    QVariant keyOf(const Row& row) const;

    // Reading a page: from its neighbours, on its own, or by its keys.
    void readPage(int page, Connect connect) const;
    int readAfter(int page, const QVariant& lastKey, Connect connect) const;
    int readBefore(int page, const QVariant& firstKey, Connect connect) const;
    void readEstimated(int page, Connect connect) const;
    void readByKeys(int page, Connect connect) const;
    void readMoreKeys(qint64 rows);
    void readNextKeys(qint64 rows);

    // Walking: a page read from its neighbour, and what that says of the list's ends.
    bool isWhole(int page) const;
    void readForward(int page);
    bool stepBackward(int page);
    int restartFromTop(int row);
    int leaveOutMissing(int row);
    void setKnown(int known, bool complete);
    void reread(int page);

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
    int m_keyColumn = -1; // of the order key in the open result; -1: read whole
    QList<qint64> m_keys; // Keys: the key of every row known, in order
    QVariant m_keysAfter; // Keys: the last key whose rows have all been counted; null: none yet
    int m_known = 0;
    bool m_complete = true;
    int m_position = 0;
    bool m_eof = true;
    int m_rowsAffected = 0;
};
