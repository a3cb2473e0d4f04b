#include "QueryTableModel.h"

#include "Dialogs.h"
#include "database/DbError.h"
#include "database/Query.h"

QueryTableModel::QueryTableModel(Query& query, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), m_query(query), m_columns(std::move(columns))
{
    resetRows();
    connect(&m_query, &Query::rowsReset, this, &QueryTableModel::resetRows);
    connect(&m_query, &Query::rowsAboutToBeAdded, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(&m_query, &Query::rowsAdded, this, [this] {
        endInsertRows();
        setReadFailed(false);
    });
    connect(&m_query, &Query::rowsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows({}, first, last); });
    connect(&m_query, &Query::rowsRemoved, this, &QueryTableModel::endRemoveRows);
    connect(&m_query, &Query::rowsReread, this, [this](int first, int last) {
        emit dataChanged(index(first, 0), index(last, columnCount() - 1), {Qt::DisplayRole});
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
    m_resultColumns.assign(m_columns.size(), -1);
    if (m_query.isOpen())
        for (int c = 0; c < m_columns.size(); ++c)
            m_resultColumns[c] = m_query.columnIndex(m_columns[c].field);
    endResetModel();
    setReadFailed(false);
}

void QueryTableModel::setReadFailed(bool failed)
{
    if (m_readFailed == failed)
        return;
    m_readFailed = failed;
    emit readFailedChanged(failed);
}

int QueryTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_query.rowCount();
}

int QueryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueryTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_query.rowCount())
        return {};
    const int column = m_resultColumns[index.column()];
    if (column < 0)
        return {};
    // Painting cannot stop for an error box: a row the database fails to give is blank.
    try {
        return m_query.text(index.row(), column);
    } catch (const DbError&) {
        // Told once the painting that met it is over, since it changes what the view shows.
        auto* self = const_cast<QueryTableModel*>(this);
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
    return !parent.isValid() && m_query.canFetchMore();
}

void QueryTableModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        return;
    try {
        m_query.fetchMore();
    } catch (const DbError& error) {
        Dialogs::error(error);
    }
}

Qt::ItemFlags QueryTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
