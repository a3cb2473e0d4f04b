#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QSqlQuery;

// The rows of an opened statement, held in memory column by column in a compact
// form (UTF-8 text, numbers in decimal), with equality indexes built on demand so
// that refiltering a large result set never rescans it.
class ResultSet
{
public:
    enum class Kind : quint8 { Null, Integer, Real, Text };

    explicit ResultSet(const QStringList& columnNames);

    // Reads every row of an executed query. Throws DbError.
    static std::unique_ptr<ResultSet> read(QSqlQuery& query);

    // Filling, cell by cell and row by row: used by the readers.
    void append(int column, Kind kind, std::string_view bytes);
    void endRow() { ++m_rowCount; }

    int rowCount() const { return m_rowCount; }
    int columnCount() const { return int(m_columns.size()); }
    QString columnName(int column) const { return m_columns[column].name; }

    // Case-insensitive; of duplicate names the first column wins. -1 when absent.
    int columnIndex(const QString& name) const;

    Kind kind(int row, int column) const { return Kind(m_columns[column].kinds[row]); }
    bool isNull(int row, int column) const { return kind(row, column) == Kind::Null; }
    QString text(int row, int column) const;     // numbers in decimal; NULL is ""
    qint64 integer(int row, int column) const;   // NULL or not a number is 0
    bool boolean(int row, int column) const;     // NULL is false
    QVariant value(int row, int column) const;   // typed; NULL is an invalid QVariant

    // Rows (ascending) whose cell equals the value. Indexes are built on first use.
    std::span<const quint32> rowsWithInteger(int column, qint64 value) const;
    std::span<const quint32> rowsWithText(int column, const QString& value, Qt::CaseSensitivity cs) const;

private:
    // The bytes of one column's cells, in blocks that never move: growing adds a block
    // and copies nothing, so reading a large result set needs no more than its size.
    // A cell never straddles two blocks; one too large for a block gets its own.
    class CellPool
    {
    public:
        // Stores a cell after the last one; returns the offset at which it ends.
        quint32 append(std::string_view bytes);
        // The cell that ends at `end`, the cell before it ending at `previousEnd`.
        std::string_view cell(quint32 previousEnd, quint32 end) const;

    private:
        struct Block {
            quint32 start; // offset of the block's first byte
            quint32 size;
            std::unique_ptr<char[]> bytes;
        };
        std::vector<Block> m_blocks;
        quint32 m_end = 0;
    };
    // Cells by row; a deque grows without moving what it holds.
    struct Column {
        QString name;
        std::deque<quint8> kinds;
        std::deque<quint32> ends; // end offset of each cell in `pool`
        CellPool pool;
    };
    struct IntegerIndex {
        std::vector<qint64> keys; // sorted
        std::vector<quint32> rows; // row of each key, ascending within equal keys
    };
    using TextIndex = std::map<QString, std::vector<quint32>>;

    std::string_view raw(int row, int column) const;

    std::vector<Column> m_columns;
    int m_rowCount = 0;
    mutable std::map<int, IntegerIndex> m_integerIndexes;
    mutable std::map<std::pair<int, int>, TextIndex> m_textIndexes;
};
