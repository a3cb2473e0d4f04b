#include "Query.h"

#include "Database.h"
#include "DbError.h"
#include "Fetch.h"
#include "RowRequest.h"

#include <QSqlQuery>
#include <algorithm>
#include <limits>

namespace {

using Row = RowPages::Row;
constexpr int kPageRows = RowPages::kPageRows;

// The reading rules of every cell: NULL reads as "", 0 or false.
QString cellText(const QVariant& cell)
{
    if (cell.isNull())
        return {};
    switch (cell.typeId()) {
    case QMetaType::Bool:
        return cell.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QByteArray:
        return QString::fromUtf8(cell.toByteArray());
    default:
        return cell.toString();
    }
}

qint64 cellInteger(const QVariant& cell)
{
    if (cell.isNull())
        return 0;
    bool ok = false;
    const qint64 number = cell.toLongLong(&ok);
    return ok ? number : 0;
}

bool cellFlag(const QVariant& cell)
{
    if (cell.isNull())
        return false;
    if (cell.typeId() == QMetaType::Bool)
        return cell.toBool();
    // A flag that arrives as text: PostgreSQL writes "true"/"false" (or "t"/"f").
    if (cell.typeId() == QMetaType::QString) {
        const QString text = cell.toString();
        if (text.startsWith('t', Qt::CaseInsensitive))
            return true;
        if (text.startsWith('f', Qt::CaseInsensitive))
            return false;
    }
    return cellInteger(cell) != 0;
}

const QVariant* cellOf(const Row* row, int column)
{
    return row && column >= 0 && column < row->size() ? &(*row)[column] : nullptr;
}

} // namespace

Query::Query(QObject* parent) : QObject(parent) {}

Query::~Query() = default;

void Query::setStatement(const Statement& statement)
{
    close();
    m_statement = statement;
    m_columns.clear();
}

void Query::setReading(Reading mode, const QString& orderKey)
{
    m_reading = mode;
    m_orderKey = orderKey;
}

void Query::setFiltered(bool on)
{
    m_filtered = on;
    if (m_open)
        reopen();
}

void Query::setFilterIgnoresCase(bool ignoreCase)
{
    m_filterCase = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (m_open)
        reopen();
}

void Query::setFilter(const QString& expression)
{
    const std::optional<RowFilter> parsed = RowFilter::parse(expression);
    if (!parsed)
        throw DbError("Unsupported filter expression: " + expression);
    m_filterText = expression;
    m_filter = *parsed;
    if (m_open)
        reopen();
}

void Query::open()
{
    if (m_open)
        return;
    if (m_statement.isEmpty())
        throw DbError("The query has no statement.");
    reopen();
}

// Reads the first rows under the current statement, filter and order; on failure
// the query is closed.
void Query::reopen()
{
    try {
        readFirstRows();
    } catch (...) {
        m_open = true; // so that close() resets everything and tells the views
        close();
        throw;
    }
    m_open = true;
    m_position = 0;
    m_eof = m_known == 0;
    emit rowsReset();
    emit changed();
}

RowRequest Query::request() const
{
    RowRequest request;
    request.base = m_statement;
    const bool filtering = m_filtered && m_filter.kind != RowFilter::Kind::All;
    if (!filtering && m_orderKey.isEmpty())
        return request;
    if (m_columns.isEmpty())
        Fetch::rows(request.columns(), &m_columns);
    if (Database::engine() == Engine::Postgres)
        request.columnNames = RowRequest::distinctNames(m_columns);
    if (filtering) {
        request.filterColumn = resultColumn(m_filter.column);
        if (request.filterColumn.isEmpty())
            throw DbError("Unknown column in filter expression: " + m_filterText);
        if (m_filter.kind == RowFilter::Kind::IntegerEquals) {
            request.filterValue = m_filter.number;
        } else {
            request.filterValue = m_filter.text;
            request.filterIgnoresCase = m_filterCase == Qt::CaseInsensitive;
        }
    }
    if (!m_orderKey.isEmpty()) {
        request.orderKey = resultColumn(m_orderKey);
        if (request.orderKey.isEmpty())
            throw DbError("Unknown column " + m_orderKey);
    }
    return request;
}

QString Query::resultColumn(const QString& name) const
{
    const int index = columnIndex(name);
    return index < 0 ? QString() : m_columns[index];
}

void Query::readFirstRows()
{
    m_pages.clear();
    m_known = 0;
    m_complete = true;
    const RowRequest request = this->request();
    if (m_reading == Reading::Whole) {
        QList<Row> rows = Fetch::rows(request.rows(0, -1), &m_columns);
        m_known = int(std::min<qsizetype>(rows.size(), std::numeric_limits<int>::max()));
        for (int page = 0; RowPages::firstRowOf(page) < m_known; ++page)
            m_pages.store(page, rows.mid(RowPages::firstRowOf(page), kPageRows), 0);
        return;
    }
    // One row past the page tells whether there are more.
    QList<Row> rows = Fetch::rows(request.rows(0, kPageRows + 1), &m_columns);
    m_complete = rows.size() <= kPageRows;
    if (!m_complete)
        rows.removeLast();
    m_known = int(rows.size());
    m_pages.store(0, std::move(rows), 0);
}

void Query::fetchMore()
{
    if (canFetchMore())
        readMore();
}

void Query::readMore()
{
    // While the end is unknown every page read is full, so the next one starts here.
    const int from = m_known;
    QList<Row> rows = Fetch::rows(request().rows(from, kPageRows + 1));
    const bool complete = rows.size() <= kPageRows;
    if (!complete)
        rows.removeLast();
    const int added = int(rows.size());
    if (added > 0)
        m_pages.store(RowPages::pageOf(from), std::move(rows), m_position);
    grow(from + added, complete);
}

void Query::countRows()
{
    const QList<Row> rows = Fetch::rows(request().count());
    const qint64 counted = rows.isEmpty() ? 0 : cellInteger(rows.first().value(0));
    // A list longer than a view can address shows its first rows.
    const int total = int(std::clamp<qint64>(counted, 0, std::numeric_limits<int>::max()));
    grow(std::max(total, m_known), true);
}

void Query::grow(int known, bool complete)
{
    if (known > m_known) {
        emit rowsAboutToBeAdded(m_known, known - 1);
        m_known = known;
        m_complete = complete;
        emit rowsAdded();
    } else {
        m_complete = complete;
    }
}

const RowPages::Row* Query::row(int index) const
{
    if (index < 0 || index >= m_known)
        return nullptr;
    if (const Row* held = m_pages.row(index))
        return held;
    const int page = RowPages::pageOf(index);
    const int from = RowPages::firstRowOf(page);
    const int count = std::min(kPageRows, m_known - from);
    const RowRequest request = this->request();
    QList<Row> rows;
    if (m_complete && !request.orderKey.isEmpty() && from > m_known / 2) {
        // Near the end of a counted list, reading backwards from its end is shorter.
        rows = Fetch::rows(request.rowsFromEnd(m_known - (from + count), count));
        std::reverse(rows.begin(), rows.end());
    } else {
        rows = Fetch::rows(request.rows(from, count));
    }
    m_pages.store(page, std::move(rows), m_position);
    // Rows that another desk deleted meanwhile are missing and read as empty.
    return m_pages.row(index);
}

void Query::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_pages.clear();
    m_known = 0;
    m_complete = true;
    m_position = 0;
    m_eof = true;
    emit rowsReset();
}

void Query::execute()
{
    runWithoutRows().finish();
}

qint64 Query::insert()
{
    // Asked only after an insert: PostgreSQL answers with the session's last
    // generated key and fails (ending an open transaction) when there is none.
    QSqlQuery& query = runWithoutRows();
    const QVariant key = query.lastInsertId();
    query.finish();
    if (!key.isValid())
        throw DbError("The database gave no key for the new row.");
    return key.toLongLong();
}

QSqlQuery& Query::runWithoutRows()
{
    if (m_statement.isEmpty())
        throw DbError("The query has no statement.");
    close();
    QSqlQuery& query = Fetch::run(m_statement);
    m_rowsAffected = query.numRowsAffected();
    return query;
}

void Query::first()
{
    m_position = 0;
    m_eof = m_known == 0;
    emit changed();
}

void Query::next()
{
    if (m_position + 1 >= m_known && !m_complete && m_open)
        readMore();
    if (m_position + 1 < m_known) {
        ++m_position;
        emit changed();
    } else {
        m_eof = true;
    }
}

void Query::last()
{
    if (!m_complete && m_open)
        countRows();
    m_position = std::max(0, m_known - 1);
    m_eof = m_known == 0;
    emit changed();
}

void Query::seek(int row)
{
    if (row < 0 || row >= m_known || row == m_position)
        return;
    m_position = row;
    m_eof = false;
    emit changed();
}

int Query::columnIndex(const QString& name) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int Query::column(const QString& name) const
{
    if (!m_open)
        return -1;
    const int index = columnIndex(name);
    if (index < 0)
        throw DbError("Unknown column " + name);
    return index;
}

qint64 Query::readInt(const QString& name) const
{
    const QVariant* cell = cellOf(row(m_position), column(name));
    return cell ? cellInteger(*cell) : 0;
}

QString Query::readText(const QString& name) const
{
    const QVariant* cell = cellOf(row(m_position), column(name));
    return cell ? cellText(*cell) : QString();
}

bool Query::readBool(const QString& name) const
{
    const QVariant* cell = cellOf(row(m_position), column(name));
    return cell ? cellFlag(*cell) : false;
}

QString Query::text(int row, int column) const
{
    const QVariant* cell = cellOf(this->row(row), column);
    return cell ? cellText(*cell) : QString();
}

bool Query::flag(int row, int column) const
{
    const QVariant* cell = cellOf(this->row(row), column);
    return cell ? cellFlag(*cell) : false;
}
