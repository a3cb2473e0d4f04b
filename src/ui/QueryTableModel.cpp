/*
 * Maps a sliding window of a query's rows onto model rows: model row r is query row m_first + r.
 * The query's signals drive growth, removal and resets, while calls from the view read cells and
 * ask for further pages. Each change of m_rows sits between a begin and an end call of the base
 * model, so views can adjust their indexes. Changes the query announces in two signals are worked
 * out at the first and take effect at the second.
 */
#include "QueryTableModel.h"

#include "Dialogs.h"
#include "database/DbError.h"
#include "database/Query.h"

#include <algorithm>
#include <cstdlib>

QueryTableModel::QueryTableModel(Query& query, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), m_query(query), m_columns(std::move(columns))
{
    resetRows();
    connect(&m_query, &Query::rowsReset, this, &QueryTableModel::resetRows);
    // The query adds rows at its end only: those that fit in the window join it.
    connect(&m_query, &Query::rowsAboutToBeAdded, this, [this](int, int last) {
        // With m_first 0, 100 rows held and a window of 150, a page ending at row 199 inserts only
        // rows 100 to 149.
        const int rows = std::min(last + 1 - m_first, m_windowRows);
        if (rows > m_rows) {
            beginInsertRows({}, m_rows, rows - 1);
            m_rowsAfterChange = rows;
        }
    });
    connect(&m_query, &Query::rowsAdded, this, [this] {
        // A value of -1 means that no insertion was begun, as with a full window, so none may be
        // ended.
        if (m_rowsAfterChange >= 0) {
            m_rows = std::exchange(m_rowsAfterChange, -1);
            endInsertRows();
        }
        setReadFailed(false);
    });
    connect(&m_query, &Query::rowsAboutToBeRemoved, this, &QueryTableModel::queryRowsAboutToBeRemoved);
    connect(&m_query, &Query::rowsRemoved, this, &QueryTableModel::queryRowsRemoved);
    connect(&m_query, &Query::rowsReread, this, [this](int first, int last) {
        const auto [top, bottom] = shown(first, last);
        if (top <= bottom)
            emit dataChanged(index(top, 0), index(bottom, columnCount() - 1), {Qt::DisplayRole});
        setReadFailed(false);
    });
}

QStringList QueryTableModel::fields() const
{
    QStringList result;
    for (const Column& c : m_columns)
        result << c.field;
    return result;
}

void QueryTableModel::resetRows()
{
    beginResetModel();
    m_first = 0;
    m_rows = std::min(m_query.rowCount(), m_windowRows);
    // Columns keep -1 while the query is closed, and data() then returns nothing for them.
    m_resultColumns.assign(m_columns.size(), -1);
    if (m_query.isOpen())
        for (int c = 0; c < m_columns.size(); ++c)
            m_resultColumns[c] = m_query.columnIndex(m_columns[c].field);
    endResetModel();
    setReadFailed(false);
}

void QueryTableModel::setWindowRows(int rows)
{
    m_windowRows = std::max(1, rows);
    resetRows();
}

std::pair<int, int> QueryTableModel::shown(int first, int last) const
{
    // With m_first 100 and 50 rows, query rows 90 to 120 become 0 to 20. A range outside the
    // window gives top > bottom, which callers take as empty.
    return {std::max(first - m_first, 0), std::min(last - m_first, m_rows - 1)};
}

// Removing query rows 20 to 119 with m_first 100 drops 80 rows before the window, so it will start
// at 20, and model rows 0 to 19 go.
void QueryTableModel::queryRowsAboutToBeRemoved(int first, int last)
{
    // Rows gone before the window move its rows up with the rest of the list.
    m_firstAfterChange = m_first - std::max(0, std::min(last, m_first - 1) - first + 1);
    const auto [top, bottom] = shown(first, last);
    if (top <= bottom) {
        beginRemoveRows({}, top, bottom);
        m_rowsAfterChange = m_rows - (bottom - top + 1);
    }
}

void QueryTableModel::queryRowsRemoved()
{
    // When all the removed rows lie before the window, this changes alone: the model's rows still
    // show the same query rows.
    m_first = m_firstAfterChange;
    if (m_rowsAfterChange >= 0) {
        m_rows = std::exchange(m_rowsAfterChange, -1);
        endRemoveRows();
    }
    // A list that turned out shorter than where the window stood shows its end.
    if (m_rows == 0 && m_first > 0)
        moveWindowTo(m_query.rowCount() - m_windowRows);
    // Rows after the window fill the places that the removal left free.
    fitEnd();
}

void QueryTableModel::fitEnd()
{
    const int rows = std::clamp(m_query.rowCount() - m_first, 0, m_windowRows);
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
}

void QueryTableModel::showQueryRow(int queryRow)
{
    if (queryRow < 0 || queryRow >= m_query.rowCount() || (queryRow >= m_first && queryRow < m_first + m_rows))
        return;
    // With a window of 100, row 500 of 1000 moves the start to 450.
    moveWindowTo(queryRow - m_windowRows / 2);
}

void QueryTableModel::moveWindowTo(int first)
{
    // For 300 rows and a window of 100 the start stays within 0 to 200; a list shorter than the
    // window starts at 0.
    first = std::clamp(first, 0, std::max(0, m_query.rowCount() - m_windowRows));
    const int by = first - m_first;
    if (by == 0)
        return;
    // The old and new windows share no row, so there is nothing for a view to keep and a reset
    // will do.
    if (std::abs(by) >= m_rows) {
        beginResetModel();
        m_first = first;
        m_rows = std::clamp(m_query.rowCount() - first, 0, m_windowRows);
        endResetModel();
        return;
    }
    // Moving from 0 to 50 with 100 rows removes the first 50; fitEnd() then appends the next ones.
    if (by > 0) {
        beginRemoveRows({}, 0, by - 1);
        m_first = first;
        m_rows -= by;
        endRemoveRows();
    } else {
        // Room at the end first, so that the view never holds more than a window.
        const int over = m_rows - by - m_windowRows;
        // Moving back from 50 to 0 with a full window of 100 gives over = 100 + 50 - 100 = 50, so
        // the last 50 rows go before 50 are inserted in front.
        if (over > 0) {
            beginRemoveRows({}, m_rows - over, m_rows - 1);
            m_rows -= over;
            endRemoveRows();
        }
        beginInsertRows({}, 0, -by - 1);
        m_first = first;
        m_rows -= by;
        endInsertRows();
    }
    fitEnd();
}

bool QueryTableModel::rowsAfterWindow() const
{
    return m_first + m_rows < m_query.rowCount() || m_query.canFetchMore();
}

void QueryTableModel::setReadFailed(bool failed)
{
    // Several unreadable cells may each queue a call; repeats with the same state emit nothing.
    if (m_readFailed == failed)
        return;
    m_readFailed = failed;
    emit readFailedChanged(failed);
}

int QueryTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int QueryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueryTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows)
        return {};
    const int column = m_resultColumns[index.column()];
    if (column < 0)
        return {};
    // Painting cannot stop for an error box: a row the database fails to give is blank.
    try {
        return m_query.text(m_first + index.row(), column);
    } catch (const DbError&) {
        // Told once the painting that met it is over, since it changes what the view shows.
        auto* self = const_cast<QueryTableModel*>(this);
        // The model is the call's context, so a call still queued when the model is destroyed is
        // dropped.
        QMetaObject::invokeMethod(self, [self] { self->setReadFailed(true); }, Qt::QueuedConnection);
        return {};
    }
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows have no titles; the grid's row marker stands beside them.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= m_columns.size())
        return {};
    return m_columns[section].title;
}

bool QueryTableModel::canFetchMore(const QModelIndex& parent) const
{
    // A full window shows no more rows; the grid moves it instead.
    return !parent.isValid() && m_rows < m_windowRows && m_query.canFetchMore();
}

void QueryTableModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        return;
    try {
        // New rows enter the model through the handlers of the query's signals, not here.
        m_query.fetchMore();
    } catch (const DbError& error) {
        Dialogs::error(error);
    }
}

Qt::ItemFlags QueryTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
