#include "Query.h"

#include "Database.h"
#include "DbError.h"
#include "Fetch.h"
#include "RowRequest.h"

#include <QHash>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Row = RowPages::Row;
using ReadFrom = RowPages::ReadFrom;
constexpr int kPageRows = RowPages::kPageRows;
// A move of more pages than this is a jump, not a walk: its pages are not read on the way.
constexpr int kWalkPages = 4;
static_assert(kPageRows <= RowRequest::kKeysPerStatement, "a page is read by its keys in one statement");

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

bool keyBefore(const QVariant& a, const QVariant& b)
{
    bool numberA = false;
    bool numberB = false;
    const qint64 x = a.toLongLong(&numberA);
    const qint64 y = b.toLongLong(&numberB);
    if (numberA && numberB)
        return x < y;
    return QVariant::compare(a, b) == QPartialOrdering::Less;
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

void Query::setFilter(const QString& expression, Refilter refilter)
{
    const std::optional<RowFilter> parsed = RowFilter::parse(expression);
    if (!parsed)
        throw DbError("Unsupported filter expression: " + expression);
    m_filterText = expression;
    m_filter = *parsed;
    if (!m_open)
        return;
    if (refilter == Refilter::InPlace)
        rereadInPlace();
    else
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

// Reads the first rows under the current statement, filter and order.
void Query::reopen()
{
    readFirstRowsOrClose();
    m_open = true;
    m_position = 0;
    m_eof = m_known == 0;
    emit rowsReset();
    emit changed();
}

// Reads the first rows of the open result set afresh (its statement and so its
// columns unchanged) and tells the views place by place: the places both row sets
// have are read again, the rest are added or removed at the end.
void Query::rereadInPlace()
{
    const int shown = m_known;
    readFirstRowsOrClose();
    const int found = m_known;
    m_known = shown;
    setKnown(found, m_complete);
    if (found > 0 && shown > 0)
        emit rowsReread(0, std::min(shown, found) - 1);
    // A view that lost its current row to the removal has moved the query meanwhile.
    m_position = 0;
    m_eof = m_known == 0;
    emit changed();
}

// On failure the query is closed.
void Query::readFirstRowsOrClose()
{
    try {
        readFirstRows();
    } catch (...) {
        m_open = true; // so that close() resets everything and tells the views
        close();
        // The names may be what failed (a table changed elsewhere): asked again next time.
        m_columns.clear();
        throw;
    }
}

Query::Reading Query::effectiveReading() const
{
    // Without an order key there is nothing to page by but the position, which rows
    // added or removed elsewhere shift: such a list is read whole.
    return m_keyColumn < 0 ? Reading::Whole : m_reading;
}

RowRequest Query::request() const
{
    RowRequest request;
    request.base = m_statement;
    const bool filtering = m_filtered && m_filter.kind != RowFilter::Kind::All;
    if (!filtering && m_orderKey.isEmpty())
        return request;
    if (m_columns.isEmpty())
        m_columns = Fetch::columns(request.columns());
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
    request.orderKey = resultColumn(m_orderKey);
    return request;
}

QString Query::resultColumn(const QString& name) const
{
    const int index = columnIndex(name);
    return index < 0 ? QString() : m_columns[index];
}

void Query::readFirstRows()
{
    m_pages = RowPages();
    m_keys.clear();
    m_known = 0;
    m_complete = true;
    m_position = 0;
    const RowRequest request = this->request();
    m_keyColumn = request.orderKey.isEmpty() ? -1 : columnIndex(request.orderKey);
    switch (effectiveReading()) {
    case Reading::Whole: {
        QList<Row> rows = Fetch::rows(request.all(), &m_columns);
        m_known = int(std::min<qsizetype>(rows.size(), std::numeric_limits<int>::max()));
        // Nothing could read a page again: every page stays.
        m_pages = RowPages(std::numeric_limits<int>::max());
        for (int page = 0; RowPages::firstRowOf(page) < m_known; ++page)
            m_pages.store(page, rows.mid(RowPages::firstRowOf(page), kPageRows), 0);
        return;
    }
    case Reading::Keys:
        m_keysAfter = QVariant();
        m_complete = false;
        readNextKeys(kKeysAtOpening);
        m_known = int(std::min<qsizetype>(m_keys.size(), std::numeric_limits<int>::max()));
        if (m_known > 0)
            readByKeys(0, Connect::IfLost);
        return;
    case Reading::Pages: {
        // One row past the page tells whether there are more.
        const int found = readAfter(0, {}, Connect::IfLost);
        m_known = std::min(found, kPageRows);
        m_complete = found <= kPageRows;
        return;
    }
    }
}

int Query::pageSize(int page) const
{
    return std::clamp(m_known - RowPages::firstRowOf(page), 0, kPageRows);
}

QVariant Query::keyOf(const Row& row) const
{
    return row.value(m_keyColumn);
}

// Reads `page` as the rows after `lastKey` (null: from the first row), one more than
// a page to tell whether the list goes on, and returns how many rows came.
int Query::readAfter(int page, const QVariant& lastKey, Connect connect) const
{
    QList<Row> rows = Fetch::rows(request().rowsAfter(lastKey, kPageRows + 1), nullptr, connect);
    const int found = int(rows.size());
    if (found > kPageRows)
        rows.removeLast();
    const RowPages::Bounds bounds{rows.isEmpty() ? lastKey : keyOf(rows.first()),
                                  rows.isEmpty() ? lastKey : keyOf(rows.last())};
    m_pages.store(page, std::move(rows), bounds, ReadFrom::Previous, m_position);
    return found;
}

// Reads `page` as the rows before `firstKey` (null: the last rows), one more than the
// page holds to tell whether rows come before it, and returns how many rows came. A
// page with fewer rows than places leaves the first places empty.
int Query::readBefore(int page, const QVariant& firstKey, Connect connect) const
{
    const int size = pageSize(page);
    QList<Row> rows = Fetch::rows(request().rowsBefore(firstKey, size + 1), nullptr, connect);
    const int found = int(rows.size());
    if (found > size)
        rows.removeLast();
    std::reverse(rows.begin(), rows.end());
    const RowPages::Bounds bounds{rows.isEmpty() ? firstKey : keyOf(rows.first()),
                                  rows.isEmpty() ? firstKey : keyOf(rows.last())};
    while (rows.size() < size)
        rows.prepend(Row());
    m_pages.store(page, std::move(rows), bounds, ReadFrom::Next, m_position);
    return found;
}

// A page with no neighbour read (a jump into the middle of a counted list): its rows
// start at the key that the nearest pages read on either side suggest, as if the keys
// between them were spread evenly. Its rows are the list's rows from that key on; a
// walk from it reads its neighbours from it.
void Query::readEstimated(int page, Connect connect) const
{
    const int below = m_pages.knownAtOrBelow(page);
    const int above = m_pages.knownAbove(page);
    QVariant start;
    if (below >= 0 && above >= 0) {
        bool lowIsNumber = false;
        bool highIsNumber = false;
        const double low = m_pages.bounds(below)->last.toDouble(&lowIsNumber);
        const double high = m_pages.bounds(above)->first.toDouble(&highIsNumber);
        const double lowRow = RowPages::firstRowOf(below) + kPageRows - 1;
        const double highRow = RowPages::firstRowOf(above);
        if (lowIsNumber && highIsNumber && highRow > lowRow)
            start = qint64(std::llround(low + (high - low) * (RowPages::firstRowOf(page) - lowRow) /
                                                  (highRow - lowRow)));
    }
    // Keys that are not numbers: the rows after the nearest page read before it.
    const RowRequest request = this->request();
    const int size = pageSize(page);
    const QVariant after = start.isNull() && below >= 0 ? m_pages.bounds(below)->last : QVariant();
    const Statement statement = start.isNull() ? request.rowsAfter(after, size) : request.rowsFrom(start, size);
    QList<Row> rows = Fetch::rows(statement, nullptr, connect);
    const QVariant anchor = start.isNull() ? after : start;
    const RowPages::Bounds bounds{rows.isEmpty() ? anchor : keyOf(rows.first()),
                                  rows.isEmpty() ? anchor : keyOf(rows.last())};
    m_pages.store(page, std::move(rows), bounds, ReadFrom::Itself, m_position);
}

// The rows of a page of a list read by its keys, each in the place of its key; a key
// whose row is gone leaves its place empty. A page held short, read before more keys
// were counted, keeps the rows it shows and reads those of the new keys.
void Query::readByKeys(int page, Connect connect) const
{
    QList<Row> rows = m_pages.rowsOf(page);
    const QList<qint64> keys = m_keys.mid(RowPages::firstRowOf(page) + rows.size(), kPageRows - rows.size());
    if (keys.isEmpty())
        return;
    QHash<qint64, Row> found;
    for (Row& row : Fetch::rows(request().rowsWithKeys({keys.begin(), keys.end()}), nullptr, connect))
        found.insert(keyOf(row).toLongLong(), std::move(row));
    for (const qint64 key : keys)
        rows << found.value(key);
    m_pages.store(page, std::move(rows), m_position);
}

// Appends the keys of about `rows` more rows, read after the last key counted whole.
// The last key's run of rows (one record listed several
// times) may go on past the limit, so it is left for the next read, which then finds
// all of it; a run longer than the read is read with a longer one. A short read is
// the list's end.
void Query::readNextKeys(qint64 rows)
{
    const RowRequest request = this->request();
    QList<qint64> keys;
    for (;; rows = std::min(rows, std::numeric_limits<qint64>::max() / 2) * 2) {
        keys.clear();
        // Streamed: reading to the end of millions of rows holds millions of numbers, no more.
        Fetch::forEach(request.keysAfter(m_keysAfter, rows),
                       [&keys](const Row& row) { keys << row.value(0).toLongLong(); });
        if (keys.size() < rows) {
            m_complete = true;
            break;
        }
        const qint64 cut = keys.last();
        while (!keys.isEmpty() && keys.last() == cut)
            keys.removeLast();
        if (!keys.isEmpty())
            break;
    }
    if (!keys.isEmpty())
        m_keysAfter = keys.last();
    m_keys += keys;
}

// Counts more rows of a list read by its keys and tells the views.
void Query::readMoreKeys(qint64 rows)
{
    const int before = m_known;
    readNextKeys(rows);
    // A last page that was not full is filled up before the views are told.
    if (before % kPageRows != 0 && m_pages.hasPage(RowPages::pageOf(before)))
        readByKeys(RowPages::pageOf(before), Connect::IfLost);
    setKnown(int(std::min<qsizetype>(m_keys.size(), std::numeric_limits<int>::max())), m_complete);
}

void Query::readPage(int page, Connect connect) const
{
    if (effectiveReading() == Reading::Keys) {
        readByKeys(page, connect);
        return;
    }
    // From the neighbour on the side the reader comes from, when it has been read.
    const bool fromBelow = RowPages::pageOf(m_position) > page;
    const RowPages::Bounds* previous = page > 0 ? m_pages.bounds(page - 1) : nullptr;
    const RowPages::Bounds* next = m_pages.bounds(page + 1);
    if (page == 0)
        readAfter(0, {}, connect);
    else if (previous && !(fromBelow && next))
        readAfter(page, previous->last, connect);
    else if (next)
        readBefore(page, next->first, connect);
    else if (m_complete && RowPages::firstRowOf(page) + pageSize(page) == m_known)
        readBefore(page, {}, connect);
    else
        readEstimated(page, connect);
}

void Query::fetchMore()
{
    if (canFetchMore())
        readMore();
}

void Query::readMore()
{
    if (effectiveReading() == Reading::Keys) {
        // Each stretch as long as all before it: a list walked to its end runs the
        // statement a few times, however long it is.
        readMoreKeys(std::max<qint64>(kKeysAtOpening, m_keys.size()));
        return;
    }
    if (!byKey())
        return;
    // The page after the last one known; a last page that is not full is read again,
    // as rows may have come after it.
    readForward(m_known % kPageRows == 0 ? RowPages::pageOf(m_known) : RowPages::pageOf(m_known - 1));
}

// Reads `page` after the page before it and takes what it found as the list's end
// when it ends there: rows that another desk removed or added before it shorten or
// lengthen the list.
void Query::readForward(int page)
{
    QVariant lastKey;
    if (page > 0) {
        if (!m_pages.bounds(page - 1))
            readPage(page - 1, Connect::IfLost);
        lastKey = m_pages.bounds(page - 1)->last;
    }
    const int found = readAfter(page, lastKey, Connect::IfLost);
    reread(page);
    const int end = RowPages::firstRowOf(page) + std::min(found, kPageRows);
    if (found <= kPageRows)
        setKnown(end, true);
    else if (end > m_known)
        setKnown(end, false);
}

// Reads the page before `page` from it; false when the rows before it do not fill the
// places above it exactly (the list's start moved).
bool Query::stepBackward(int page)
{
    const int previous = page - 1;
    if (m_pages.hasPage(previous) && m_pages.joined(previous) && isWhole(previous))
        return true;
    if (!m_pages.bounds(page))
        readPage(page, Connect::IfLost);
    const int found = readBefore(previous, m_pages.bounds(page)->first, Connect::IfLost);
    reread(previous);
    return previous == 0 ? found == pageSize(previous) : found > pageSize(previous);
}

bool Query::isWhole(int page) const
{
    const QList<Row> rows = m_pages.rowsOf(page);
    const int size = pageSize(page);
    if (rows.size() < size)
        return false;
    return std::none_of(rows.begin(), rows.begin() + size, [](const Row& row) { return row.isEmpty(); });
}

int Query::prepareMove(int target)
{
    if (!m_open || target == m_position || target < 0 || target >= m_known)
        return target;
    const Reading reading = effectiveReading();
    if (reading == Reading::Keys)
        return leaveOutMissing(target);
    const int from = RowPages::pageOf(m_position);
    const int to = RowPages::pageOf(target);
    if (reading != Reading::Pages || from == to || std::abs(to - from) > kWalkPages)
        return target;
    for (int page = from; page < to && target < m_known; ++page)
        if (!(m_pages.hasPage(page + 1) && m_pages.joined(page) && isWhole(page + 1)))
            readForward(page + 1);
    for (int page = from; page > to; --page)
        if (!stepBackward(page))
            return restartFromTop(target);
    return std::min(target, m_known - 1);
}

// The rows before the current one no longer fill the places above it: the list is
// read afresh from its first row down to the current row's key, which keeps its record
// at its new place. Returns the place of `row` counted the same way.
int Query::restartFromTop(int row)
{
    const Row* current = this->row(m_position, Connect::IfLost);
    const QVariant key = current && !current->isEmpty() ? keyOf(*current) : QVariant();
    m_pages.clear();
    int page = 0;
    int found = 0;
    do {
        found = readAfter(page, page == 0 ? QVariant() : m_pages.bounds(page - 1)->last, Connect::IfLost);
        ++page;
    } while (found > kPageRows && keyBefore(m_pages.bounds(page - 1)->last, key));
    m_known = RowPages::firstRowOf(page - 1) + std::min(found, kPageRows);
    m_complete = found <= kPageRows;
    int place = 0;
    while (place < m_known - 1 && keyBefore(keyOf(*m_pages.row(place)), key))
        ++place;
    const int moved = place - m_position;
    m_position = place;
    emit rowsReset();
    return std::clamp(row + moved, 0, std::max(0, m_known - 1));
}

// Reads the page of `row` in a list read by its keys and leaves out the rows of that
// page that are gone. Returns where `row` is then: the rows after it move up into its
// place, so their page (or more keys, at the end of those counted) is checked in turn.
int Query::leaveOutMissing(int row)
{
    for (;;) {
        const int page = RowPages::pageOf(row);
        if (!m_pages.hasPage(page))
            readByKeys(page, Connect::IfLost);
        const QList<Row> rows = m_pages.rowsOf(page);
        QList<int> gone;
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].isEmpty())
                gone << RowPages::firstRowOf(page) + i;
        if (gone.isEmpty())
            return row;
        // The places after them move up: their pages are read again by their keys.
        m_pages.dropFrom(page);
        for (auto place = gone.crbegin(); place != gone.crend(); ++place) {
            emit rowsAboutToBeRemoved(*place, *place);
            m_keys.removeAt(*place);
            --m_known;
            if (*place < m_position)
                --m_position;
            if (*place < row)
                --row;
            emit rowsRemoved();
        }
        if (row >= m_known && !m_complete)
            readMore();
        if (row >= m_known)
            return std::max(0, m_known - 1);
    }
}

void Query::setKnown(int known, bool complete)
{
    if (known > m_known) {
        emit rowsAboutToBeAdded(m_known, known - 1);
        m_known = known;
        m_complete = complete;
        emit rowsAdded();
    } else if (known < m_known) {
        emit rowsAboutToBeRemoved(known, m_known - 1);
        m_known = known;
        m_complete = complete;
        m_pages.dropFrom((known + kPageRows - 1) / kPageRows);
        m_position = std::clamp(m_position, 0, std::max(0, known - 1));
        emit rowsRemoved();
    } else {
        m_complete = complete;
    }
}

// Tells the views that the rows of `page` were read again.
void Query::reread(int page)
{
    const int first = RowPages::firstRowOf(page);
    const int last = std::min(m_known, first + kPageRows) - 1;
    if (last >= first)
        emit rowsReread(first, last);
}

const RowPages::Row* Query::row(int index, Connect connect) const
{
    if (index < 0 || index >= m_known)
        return nullptr;
    const int page = RowPages::pageOf(index);
    if (!m_pages.hasPage(page))
        readPage(page, connect);
    return m_pages.row(index);
}

void Query::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_pages.clear();
    m_keys.clear();
    m_keysAfter = QVariant();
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
    // A list read by key looks past its last row again: rows may have come after it.
    if (m_open && m_position + 1 >= m_known && (!m_complete || byKey()))
        readMore();
    const int target = m_position + 1 < m_known ? prepareMove(m_position + 1) : m_position;
    if (target > m_position && target < m_known) {
        m_position = target;
        emit changed();
    } else {
        m_eof = true;
    }
}

void Query::last()
{
    if (m_open && effectiveReading() == Reading::Keys && !m_complete)
        readMoreKeys(std::numeric_limits<qint64>::max());
    if (m_open && byKey()) {
        const QList<Row> counted = Fetch::rows(request().count());
        const qint64 total = counted.isEmpty() ? 0 : cellInteger(counted.first().value(0));
        // A list longer than a view can address shows its first rows.
        setKnown(int(std::clamp<qint64>(total, 0, std::numeric_limits<int>::max())), true);
        if (m_known > 0) {
            const int page = RowPages::pageOf(m_known - 1);
            readBefore(page, {}, Connect::IfLost);
            reread(page);
        }
    }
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
    const QVariant* cell = cellOf(row(m_position, Connect::IfLost), column(name));
    return cell ? cellInteger(*cell) : 0;
}

QString Query::readText(const QString& name) const
{
    const QVariant* cell = cellOf(row(m_position, Connect::IfLost), column(name));
    return cell ? cellText(*cell) : QString();
}

bool Query::readBool(const QString& name) const
{
    const QVariant* cell = cellOf(row(m_position, Connect::IfLost), column(name));
    return cell ? cellFlag(*cell) : false;
}

QString Query::text(int row, int column) const
{
    const QVariant* cell = cellOf(this->row(row, Connect::AsIs), column);
    return cell ? cellText(*cell) : QString();
}

bool Query::flag(int row, int column) const
{
    const QVariant* cell = cellOf(this->row(row, Connect::AsIs), column);
    return cell ? cellFlag(*cell) : false;
}
