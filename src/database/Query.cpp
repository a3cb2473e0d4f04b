#include "Query.h"

#include "Database.h"
#include "DbError.h"
#include "SqliteFunctions.h"
#include "SqliteReader.h"

#include <QSqlQuery>

namespace {

QSqlQuery prepared(const Statement& statement)
{
    QSqlQuery query(Database::connection());
    query.setForwardOnly(true);
    if (!query.prepare(statement.text))
        throw DbError::fromSql(query.lastError());
    for (const QVariant& value : statement.values)
        query.addBindValue(value);
    if (!query.exec())
        throw DbError::fromSql(query.lastError());
    return query;
}

} // namespace

Query::Query(QObject* parent) : QObject(parent) {}

Query::~Query() = default;

void Query::setStatement(const Statement& statement)
{
    close();
    m_statement = statement;
}

void Query::setFiltered(bool on)
{
    m_filtered = on;
    if (isOpen())
        refilter();
}

void Query::setFilterIgnoresCase(bool ignoreCase)
{
    m_filterCase = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (isOpen())
        refilter();
}

void Query::setFilter(const QString& expression)
{
    const std::optional<RowFilter> parsed = RowFilter::parse(expression);
    if (!parsed)
        throw DbError("Unsupported filter expression: " + expression);
    m_filterText = expression;
    m_filter = *parsed;
    if (isOpen())
        refilter();
}

void Query::open()
{
    if (isOpen())
        return;
    if (m_statement.isEmpty())
        throw DbError("The query has no statement.");
    readRows();
    applyFilter();
}

std::optional<Query::Narrowing> Query::integerFilter() const
{
    if (!m_filtered || m_filter.kind != RowFilter::Kind::IntegerEquals)
        return std::nullopt;
    return Narrowing{m_filter.column, m_filter.number};
}

void Query::readRows()
{
    std::unique_ptr<ResultSet> rows;
    const std::optional<Narrowing> filter = integerFilter();
    std::optional<Narrowing> readUnder;
    if (sqlite3* db = sqliteHandle(Database::connection())) {
        if (filter && !m_linked && (rows = SqliteReader::readWhereEquals(db, m_statement, filter->column,
                                                                         filter->value)))
            readUnder = filter;
        if (!rows)
            rows = SqliteReader::read(db, m_statement);
    }
    if (!rows) {
        QSqlQuery query = prepared(m_statement);
        rows = ResultSet::read(query);
    }
    m_rows = std::move(rows);
    m_readUnder = readUnder;
}

void Query::refilter()
{
    m_linked = true;
    const std::optional<Narrowing> filter = integerFilter();
    const bool sameRows = !m_readUnder || (filter && filter->value == m_readUnder->value &&
                                           filter->column.compare(m_readUnder->column, Qt::CaseInsensitive) == 0);
    if (!sameRows) {
        try {
            readRows();
        } catch (...) {
            close();
            throw;
        }
    }
    applyFilter();
}

void Query::close()
{
    if (!m_rows)
        return;
    m_rows.reset();
    m_readUnder.reset();
    m_all = true;
    m_view = {};
    m_position = 0;
    m_eof = true;
    emit rowsReset();
}

void Query::execute()
{
    if (m_statement.isEmpty())
        throw DbError("The query has no statement.");
    close();
    QSqlQuery query = prepared(m_statement);
    m_lastInsertId = query.lastInsertId().toLongLong();
}

void Query::applyFilter()
{
    m_all = true;
    m_view = {};
    if (m_filtered && m_filter.kind != RowFilter::Kind::All) {
        const int col = m_rows->columnIndex(m_filter.column);
        if (col < 0)
            throw DbError("Unknown column in filter expression: " + m_filterText);
        m_all = false;
        m_view = m_filter.kind == RowFilter::Kind::IntegerEquals
                     ? m_rows->rowsWithInteger(col, m_filter.number)
                     : m_rows->rowsWithText(col, m_filter.text, m_filterCase);
    }
    m_position = 0;
    m_eof = rowCount() == 0;
    emit rowsReset();
    emit changed();
}

int Query::rowCount() const
{
    if (!m_rows)
        return 0;
    return m_all ? m_rows->rowCount() : int(m_view.size());
}

void Query::first()
{
    m_position = 0;
    m_eof = rowCount() == 0;
    emit changed();
}

void Query::next()
{
    if (m_position + 1 < rowCount()) {
        ++m_position;
        emit changed();
    } else {
        m_eof = true;
    }
}

void Query::last()
{
    m_position = std::max(0, rowCount() - 1);
    m_eof = rowCount() == 0;
    emit changed();
}

void Query::seek(int row)
{
    if (row < 0 || row >= rowCount() || row == m_position)
        return;
    m_position = row;
    m_eof = false;
    emit changed();
}

int Query::currentSourceRow() const
{
    if (rowCount() == 0)
        return -1;
    return sourceRow(m_position);
}

int Query::column(const QString& name) const
{
    if (!m_rows)
        return -1;
    const int index = m_rows->columnIndex(name);
    if (index < 0)
        throw DbError("Unknown column " + name);
    return index;
}

qint64 Query::readInt(const QString& name) const
{
    const int col = column(name);
    const int row = currentSourceRow();
    return row < 0 ? 0 : m_rows->integer(row, col);
}

QString Query::readText(const QString& name) const
{
    const int col = column(name);
    const int row = currentSourceRow();
    return row < 0 ? QString() : m_rows->text(row, col);
}

bool Query::readBool(const QString& name) const
{
    const int col = column(name);
    const int row = currentSourceRow();
    return row < 0 ? false : m_rows->boolean(row, col);
}
