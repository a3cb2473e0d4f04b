#pragma once

#include "QueryTableModel.h"

#include <QTableView>
#include <initializer_list>

class QLabel;

// A read-only grid that shows a query and follows it both ways: choosing a row
// (mouse, keys, selectRow) makes it the query's current row, and a move of the
// query selects its row. Whole rows are selected; nothing is edited. The row
// marker (a triangle in the vertical header) stands beside the current row.
// A move costs the same whatever the number of rows, and so does what the grid
// holds: a list longer than a window of rows is shown a window at a time, which
// moves with the current row and at the ends of the scroll bar. When rows cannot be read
// while painting (the connection is lost), a line over the grid's foot says that
// the list shows what it had read.
class QueryGrid : public QTableView
{
    Q_OBJECT

public:
    // `label` is the grid's accessible name (its visible label, or what it lists).
    QueryGrid(QWidget* parent, const char* name, const QString& label, Query& query,
              QList<QueryTableModel::Column> columns);

    QueryTableModel* queryModel() const { return m_model; }

    static const QString kReadFailedText;

    void setTitlesVisible(bool visible);
    void setRowMarkerVisible(bool visible);
    // Column widths for about the given number of characters each; the last column
    // takes the spare width.
    void setColumnChars(std::initializer_list<int> chars);
    // Minimum height that shows the title row and `rows` rows.
    void setVisibleRows(int rows);
    // The most rows the grid holds at a time (QueryTableModel::kWindowRows unless set).
    void setWindowRows(int rows);

protected:
    // Ctrl+End reaches the query's last row, not the last one read so far; moving
    // down past the rows read reads the next page.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void resizeEvent(QResizeEvent* event) override;
    void verticalScrollbarValueChanged(int value) override;

private:
    void followRowCount(int oldCount, int newCount);
    void followQuery();
    void moveQuery(const QModelIndex& current);
    void placeReadFailedLine();
    int pageRows() const;

    QueryTableModel* m_model;
    QLabel* m_readFailedLine;
    bool m_rowsAppended = false; // the rows being inserted go after the last one
};
