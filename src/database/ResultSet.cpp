/*
 * Copies an executed query into memory and answers cell reads and equality lookups from that copy.
 * Filling goes row by row, and each cell leaves its kind, its bytes in its column's pool and the
 * offset where it ends; a cell is found again from its own end and the end of the cell before it,
 * and converted on each read. The lookup indexes are built at the first request for a column and
 * are not updated afterwards, so filling must be finished before the first lookup.
 */
#include "ResultSet.h"

#include "DbError.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <numeric>

namespace {

// The whole cell must be one decimal number: "-12" gives -12, while "12a", " 12", "+12", no bytes
// or a number outside qint64 give nullopt.
std::optional<qint64> parseInteger(std::string_view bytes)
{
    qint64 value = 0;
    const char* end = bytes.data() + bytes.size();
    const auto result = std::from_chars(bytes.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || bytes.empty())
        return std::nullopt;
    return value;
}

} // namespace

ResultSet::ResultSet(const QStringList& columnNames) : m_columns(size_t(columnNames.size()))
{
    for (int c = 0; c < columnNames.size(); ++c)
        m_columns[size_t(c)].name = columnNames[c];
}

std::unique_ptr<ResultSet> ResultSet::read(QSqlQuery& query)
{
    const QSqlRecord record = query.record();
    QStringList names;
    for (int c = 0; c < record.count(); ++c)
        names << record.fieldName(c);
    auto set = std::make_unique<ResultSet>(names);

    while (query.next()) {
        for (int c = 0; c < record.count(); ++c) {
            const QVariant v = query.value(c);
            // A NULL still takes an entry of zero bytes, because a cell is found by its row number
            // in its column.
            if (v.isNull()) {
                set->append(c, Kind::Null, {});
                continue;
            }
            switch (v.typeId()) {
            case QMetaType::LongLong:
            case QMetaType::Int:
            case QMetaType::ULongLong:
            case QMetaType::UInt:
            case QMetaType::Bool: {
                const std::string digits = std::to_string(v.toLongLong());
                set->append(c, Kind::Integer, digits);
                break;
            }
            case QMetaType::Double:
                // 17 significant digits bring back the same double when the text is parsed; 0.1 is
                // held as 0.10000000000000001, which is also what `text` returns.
                set->append(c, Kind::Real, QByteArray::number(v.toDouble(), 'g', 17).toStdString());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                set->append(c, Kind::Text, std::string_view(bytes.constData(), bytes.size()));
                break;
            }
            default: {
                const QByteArray utf8 = v.toString().toUtf8();
                set->append(c, Kind::Text, std::string_view(utf8.constData(), utf8.size()));
            }
            }
        }
        set->endRow();
    }
    // `next` returns false at the end and on failure alike, so only the error tells a complete set
    // from one cut short.
    if (query.lastError().isValid())
        throw DbError::fromSql(query.lastError());
    return set;
}

quint32 ResultSet::CellPool::append(std::string_view bytes)
{
    const auto size = quint32(bytes.size());
    // An empty cell ends where the one before it ended, which `cell` reads back as no bytes; its
    // kind tells NULL from empty text.
    if (size == 0)
        return m_end;
    // With 250 of the first 256 bytes used, a cell of 10 does not fit: a block of 512 opens at
    // offset 256, the cell ends at 266, and the 6 bytes left in the first block stay unused.
    if (m_blocks.empty() || m_end + size > m_blocks.back().start + m_blocks.back().size) {
        // Blocks double from 256 bytes to 1 MiB, so a small result set stays small.
        const quint32 start = m_blocks.empty() ? 0 : m_blocks.back().start + m_blocks.back().size;
        const quint32 usual = m_blocks.empty() ? 256 : std::min<quint32>(m_blocks.back().size * 2, 1 << 20);
        // A cell larger than the usual size sets the size of its block, so it stays in one piece.
        const quint32 blockSize = std::max(usual, size);
        // Offsets are kept in 32 bits; the sum is made in 64 so that it cannot wrap round before
        // the comparison.
        if (quint64(start) + blockSize > std::numeric_limits<quint32>::max())
            throw DbError("A column of the result set is larger than 4 GiB.");
        m_blocks.push_back({start, blockSize, std::unique_ptr<char[]>(new char[blockSize])});
        m_end = start;
    }
    const Block& block = m_blocks.back();
    std::memcpy(block.bytes.get() + (m_end - block.start), bytes.data(), size);
    m_end += size;
    return m_end;
}

std::string_view ResultSet::CellPool::cell(quint32 previousEnd, quint32 end) const
{
    if (end == previousEnd)
        return {};
    // The cell starts where the one before it ended, or at the next block when it did not fit there.
    auto block = std::upper_bound(m_blocks.begin(), m_blocks.end(), previousEnd,
                                  [](quint32 offset, const Block& b) { return offset < b.start; }) -
                 1;
    // For ends 250 and 266 with blocks at 0 and 256, the search gives the first block; 266 lies
    // past its end, so the cell is in the next one, and its start moves from 250 to 256. One step
    // is enough, since a new block always directly follows the one that was full.
    if (end > block->start + block->size)
        ++block;
    const quint32 begin = std::max(previousEnd, block->start);
    return std::string_view(block->bytes.get() + (begin - block->start), end - begin);
}

void ResultSet::append(int column, Kind kind, std::string_view bytes)
{
    Column& c = m_columns[column];
    c.kinds.push_back(quint8(kind));
    c.ends.push_back(c.pool.append(bytes));
}

std::string_view ResultSet::raw(int row, int column) const
{
    // The first row has no cell before it, so its start is offset 0.
    const Column& c = m_columns[column];
    return c.pool.cell(row == 0 ? 0 : c.ends[row - 1], c.ends[row]);
}

int ResultSet::columnIndex(const QString& name) const
{
    for (int c = 0; c < columnCount(); ++c)
        if (m_columns[c].name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QString ResultSet::text(int row, int column) const
{
    const std::string_view bytes = raw(row, column);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// A real is cut towards zero (2.9 gives 2); text counts only when the whole cell is an integer, so
// "12" gives 12 and "12 kg" gives 0.
qint64 ResultSet::integer(int row, int column) const
{
    switch (kind(row, column)) {
    case Kind::Null:
        return 0;
    case Kind::Real:
        return qint64(text(row, column).toDouble());
    default:
        return parseInteger(raw(row, column)).value_or(0);
    }
}

bool ResultSet::boolean(int row, int column) const
{
    switch (kind(row, column)) {
    case Kind::Null:
        return false;
    case Kind::Text: {
        // Text is true as "true" in any case or as an integer other than 0, with spaces around it
        // ignored; other words, "yes" among them, are false.
        const QString t = text(row, column).trimmed();
        return t.compare("true", Qt::CaseInsensitive) == 0 || t.toLongLong() != 0;
    }
    default:
        return integer(row, column) != 0;
    }
}

QVariant ResultSet::value(int row, int column) const
{
    switch (kind(row, column)) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return integer(row, column);
    case Kind::Real:
        return text(row, column).toDouble();
    case Kind::Text:
        return text(row, column);
    }
    return {};
}

// The span points into the index kept in this object, so it must not outlive it. Later lookups
// leave it valid, as adding to a std::map moves no existing entry.
std::span<const quint32> ResultSet::rowsWithInteger(int column, qint64 value) const
{
    auto it = m_integerIndexes.find(column);
    if (it == m_integerIndexes.end()) {
        std::vector<std::pair<qint64, quint32>> entries;
        entries.reserve(m_rowCount);
        for (int row = 0; row < m_rowCount; ++row) {
            const Kind k = kind(row, column);
            if (k == Kind::Null)
                continue;
            if (k == Kind::Real) {
                const double d = text(row, column).toDouble();
                // Only a real without a fraction can equal an integer: 3.0 is entered under 3, 3.5
                // is left out.
                if (d == double(qint64(d)))
                    entries.emplace_back(qint64(d), quint32(row));
                continue;
            }
            if (const auto number = parseInteger(raw(row, column)))
                entries.emplace_back(*number, quint32(row));
        }
        // Pairs sort by key and then by row, which keeps the rows of one key ascending. Cells 7,
        // 3, 7 become keys 3, 7, 7 and rows 1, 0, 2; a lookup of 7 finds positions 1 and 2, thus
        // rows 0 and 2.
        std::sort(entries.begin(), entries.end());
        IntegerIndex index;
        index.keys.reserve(entries.size());
        index.rows.reserve(entries.size());
        for (const auto& [key, row] : entries) {
            index.keys.push_back(key);
            index.rows.push_back(row);
        }
        it = m_integerIndexes.emplace(column, std::move(index)).first;
    }
    const IntegerIndex& index = it->second;
    const auto [lo, hi] = std::equal_range(index.keys.begin(), index.keys.end(), value);
    return std::span<const quint32>(index.rows.data() + (lo - index.keys.begin()), size_t(hi - lo));
}

std::span<const quint32> ResultSet::rowsWithText(int column, const QString& value, Qt::CaseSensitivity cs) const
{
    // Each case rule has its own index for a column, since one holds folded keys and the other the
    // text as it stands.
    const auto key = std::make_pair(column, int(cs));
    auto it = m_textIndexes.find(key);
    if (it == m_textIndexes.end()) {
        TextIndex index;
        for (int row = 0; row < m_rowCount; ++row) {
            // NULL is not entered, so a search for empty text finds empty cells only.
            if (isNull(row, column))
                continue;
            const QString t = text(row, column);
            index[cs == Qt::CaseInsensitive ? t.toCaseFolded() : t].push_back(quint32(row));
        }
        it = m_textIndexes.emplace(key, std::move(index)).first;
    }
    // The value is folded the same way as the keys were, or the two would not meet.
    const auto found = it->second.find(cs == Qt::CaseInsensitive ? value.toCaseFolded() : value);
    if (found == it->second.end())
        return {};
    return std::span<const quint32>(found->second);
}
