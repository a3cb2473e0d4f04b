#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <vector>

class Query;

// A read-only table over a query's rows: chosen columns under their titles. It
// resets only when the query's rows change, never on a move, and grows as the
// query reads more (scrolling to the end of the known rows asks for the next page).
// A row that cannot be read while painting (the connection is lost) shows empty,
// and the model says so (`readFailed`) until the query reads again.
class QueryTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column {
        QString field;
        QString title;
    };

    QueryTableModel(Query& query, QList<Column> columns, QObject* parent = nullptr);

    Query& query() const { return m_query; }
    QStringList fields() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Whether a row the view asked for could not be read.
    bool readFailed() const { return m_readFailed; }

signals:
    void readFailedChanged(bool failed);

private:
    void resetRows();
    void setReadFailed(bool failed);

    Query& m_query;
    QList<Column> m_columns;
    std::vector<int> m_resultColumns; // column of each field in the result set, -1 when absent
    bool m_readFailed = false;
};
