/*
 * Steps prepared statements and writes each cell into a ResultSet as text with its kind. Both
 * entry points pass through prepare() and bind() before fetch() takes the first row, so nullptr
 * means that nothing has been stepped and the caller can still run the statement another way. Once
 * stepping has begun, a failure throws instead. readWhereEquals() prepares twice: the statement as
 * given, for its names and declared types, then the same text as a subquery with one more
 * parameter. The connection stays the caller's; only the statements are owned here.
 */
#include "SqliteReader.h"

#include "DbError.h"
#include "Schema.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <sqlite3.h>

namespace SqliteReader {
namespace {

// Lets a unique_ptr own a statement, so that it is finalized on each early return and when fetch()
// throws.
struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Prepared = std::unique_ptr<sqlite3_stmt, Finalize>;

// One statement, as the Qt driver accepts it: a text with nothing but blanks after
// its end. nullptr otherwise.
Prepared prepare(sqlite3* db, const QString& text)
{
    // Must outlive the loop below: tail points into these bytes.
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &raw, &tail);
    Prepared statement(raw);
    // An empty text or a mere comment prepares with SQLITE_OK but yields no statement.
    if (rc != SQLITE_OK || !statement)
        return nullptr;
    // "SELECT 1; " passes, while "SELECT 1; SELECT 2" stops at the S of the second statement and
    // is refused.
    for (; tail && *tail; ++tail)
        if (!QChar::isSpace(uchar(*tail)))
            return nullptr;
    return statement;
}

// In Qt 6 a QVariant that holds a null QString or QByteArray is not null itself, so the value
// inside is asked too. An empty but non-null text stays a text.
bool isNullValue(const QVariant& value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    default:
        return false;
    }
}

// Binds the values as the Qt driver does; false for a kind of value it would convert
// in its own way (those statements go through the driver).
bool bind(sqlite3_stmt* statement, const QVariantList& values, int count)
{
    // The count may be larger than the list: readWhereEquals() passes one more and binds that last
    // parameter itself.
    if (sqlite3_bind_parameter_count(statement) != count)
        return false;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        const int index = i + 1;
        int rc = SQLITE_OK;
        if (isNullValue(value)) {
            rc = sqlite3_bind_null(statement, index);
        } else {
            switch (value.typeId()) {
            // A flag is bound as 0 or 1.
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
                rc = sqlite3_bind_int64(statement, index, value.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(statement, index, value.toDouble());
                break;
            case QMetaType::QString: {
                const QByteArray utf8 = value.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite take its own copy, as utf8 is gone at the end of
                // this case, before the first step.
                rc = sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                rc = sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            default:
                return false;
            }
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

// Column names as the Qt driver reports them (it drops double quotes).
QStringList columnNames(sqlite3_stmt* statement)
{
    QStringList names;
    const int count = sqlite3_column_count(statement);
    for (int c = 0; c < count; ++c)
        names << QString::fromUtf8(sqlite3_column_name(statement, c)).remove('"');
    return names;
}

// Appends one cell per column, nulls included, before it ends the row, so the columns stay equally
// long. The names come from the caller because those of a narrowed statement can differ from the
// original ones.
std::unique_ptr<ResultSet> fetch(sqlite3* db, sqlite3_stmt* statement, const QStringList& names)
{
    auto set = std::make_unique<ResultSet>(names);
    const int columns = int(names.size());
    // Room for the longest 64-bit integer, -9223372036854775808, which takes 20 characters.
    char digits[24];
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_NULL:
                set->append(c, ResultSet::Kind::Null, {});
                break;
            case SQLITE_INTEGER: {
                const auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(statement, c)).ptr;
                set->append(c, ResultSet::Kind::Integer, std::string_view(digits, size_t(end - digits)));
                break;
            }
            case SQLITE_FLOAT: {
                // 17 significant digits bring back the same double when read again; 0.1 is written
                // as 0.10000000000000001.
                const QByteArray number = QByteArray::number(sqlite3_column_double(statement, c), 'g', 17);
                set->append(c, ResultSet::Kind::Real, std::string_view(number.constData(), size_t(number.size())));
                break;
            }
            case SQLITE_BLOB: {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, c));
                set->append(c, ResultSet::Kind::Text,
                            std::string_view(bytes, size_t(sqlite3_column_bytes(statement, c))));
                break;
            }
            default: {
                // The text is asked for before its length: this call may convert the value, and
                // the length must be that of the UTF-8 form.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                set->append(c, ResultSet::Kind::Text,
                            std::string_view(text, size_t(sqlite3_column_bytes(statement, c))));
            }
            }
        }
        set->endRow();
    }
    // The loop ends on any result but a row; only SQLITE_DONE means that the set is complete, so a
    // partial one is never returned.
    if (rc != SQLITE_DONE)
        throw DbError("Unable to fetch row: " + QString::fromUtf8(sqlite3_errmsg(db)));
    return set;
}

// The text goes between parentheses, where a semicolon would be a syntax error. One is enough to
// remove, since prepare() has already refused a text with a second one.
QString withoutFinalSemicolon(QString text)
{
    text = text.trimmed();
    if (text.endsWith(';'))
        text.chop(1);
    return text;
}

} // namespace

std::unique_ptr<ResultSet> read(sqlite3* db, const Statement& statement)
{
    const Prepared prepared = prepare(db, statement.text);
    if (!prepared || !bind(prepared.get(), statement.values, int(statement.values.size())))
        return nullptr;
    return fetch(db, prepared.get(), columnNames(prepared.get()));
}

std::unique_ptr<ResultSet> readWhereEquals(sqlite3* db, const Statement& statement, const QString& column,
                                           qint64 value)
{
    // Never stepped; it only supplies the column names and the declared type.
    const Prepared whole = prepare(db, statement.text);
    if (!whole)
        return nullptr;
    const QStringList names = columnNames(whole.get());
    const auto match = std::find_if(names.begin(), names.end(), [&](const QString& name) {
        return name.compare(column, Qt::CaseInsensitive) == 0;
    });
    if (match == names.end())
        return nullptr;
    // Only an integer column compares with the number exactly as the client filter
    // does; the client filter still runs over the rows read.
    const char* declared = sqlite3_column_decltype(whole.get(), int(match - names.begin()));
    // An expression has no declared type and gives null here; "INTEGER" and "bigint" both pass.
    if (!declared || !QByteArray(declared).toUpper().contains("INT"))
        return nullptr;

    // A duplicate column name inside the subquery is renamed ("ID:1"), so the outer
    // name denotes the first column that has it, as the client filter's name does.
    const Prepared narrowed = prepare(db, "SELECT * FROM (\n" + withoutFinalSemicolon(statement.text) +
                                              "\n) WHERE " + Schema::quoted(*match) + " = ?");
    // The added placeholder comes last in the text: with two values the count is 3, bind() fills 1
    // and 2, and the number goes to 3.
    const int count = int(statement.values.size()) + 1;
    if (!narrowed || sqlite3_column_count(narrowed.get()) != int(names.size()) ||
        !bind(narrowed.get(), statement.values, count) ||
        sqlite3_bind_int64(narrowed.get(), count, value) != SQLITE_OK)
        return nullptr;
    return fetch(db, narrowed.get(), names);
}

} // namespace SqliteReader
