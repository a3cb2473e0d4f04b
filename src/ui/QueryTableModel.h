#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <utility>
#include <vector>

class Query;

// A read-only table over a query's rows: chosen columns under their titles. It
// resets only when the query's rows change, never on a move, and grows as the
// query reads more (scrolling to the end of the known rows asks for the next page).
// A row that cannot be read while painting (the connection is lost) shows empty,
// and the model says so (`readFailed`) until the query reads again.
//
// A view keeps a few bytes for every row of its model, so the model shows a window of
// at most `windowRows()` consecutive rows of the query, starting at `firstRow()`; it
// moves when asked to show a row outside it, and a list longer than the window costs
// the view no more than the window.
class QueryTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column {
        QString field;
        QString title;
    };

    QueryTableModel(Query& query, QList<Column> columns, QObject* parent = nullptr);

    static constexpr int kWindowRows = 1 << 20;

    Query& query() const { return m_query; }
    QStringList fields() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    int windowRows() const { return m_windowRows; }
    void setWindowRows(int rows);
    // The query's row shown as the model's first row.
    int firstRow() const { return m_first; }
    int queryRow(int row) const { return m_first + row; }
    // The model's row of a query's row; outside 0..rowCount()-1 when not in the window.
    int modelRow(int queryRow) const { return queryRow - m_first; }
    // Moves the window, when the row lies outside it, to put the row in its middle
    // (or as near as the ends of the list allow). Rows both windows hold stay rows of
    // the model, moved up or down, so a view keeps its current row among them.
    void showQueryRow(int queryRow);
    // Moves the window to start at `first` (kept within the list).
    void moveWindowTo(int first);
    // Whether the query has rows after the window, or may have.
    bool rowsAfterWindow() const;

    // Whether a row the view asked for could not be read.
    bool readFailed() const { return m_readFailed; }

signals:
    void readFailedChanged(bool failed);

private:
    void resetRows();
    void setReadFailed(bool failed);
    // The window's rows that the query's rows first..last (query rows) are, clipped.
    std::pair<int, int> shown(int first, int last) const;
    // Adds or removes rows at the window's end so that it holds as many query rows as it can.
    void fitEnd();
    void queryRowsAboutToBeRemoved(int first, int last);
    void queryRowsRemoved();

    Query& m_query;
    QList<Column> m_columns;
    std::vector<int> m_resultColumns; // column of each field in the result set, -1 when absent
    bool m_readFailed = false;
    int m_windowRows = kWindowRows;
    int m_first = 0; // the query's row shown first
    int m_rows = 0;  // rows in the window
    // A change of the query's rows under way, between its two signals.
    int m_rowsAfterChange = -1;
    int m_firstAfterChange = 0;
};
