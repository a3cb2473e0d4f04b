#include "SqliteFunctions.h"

#include "DbError.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

void unicodeLower(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const int size = sqlite3_value_bytes(arguments[0]);
    // A search runs this on every row it scans: plain ASCII, the usual text, is lowered
    // in place of a round trip through UTF-16.
    if (std::all_of(text, text + size, [](char c) { return uchar(c) < 0x80; })) {
        std::string lowered(text, size_t(size));
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        sqlite3_result_text(context, lowered.data(), size, SQLITE_TRANSIENT);
        return;
    }
    const QByteArray lowered = QString::fromUtf8(text, size).toLower().toUtf8();
    sqlite3_result_text(context, lowered.constData(), int(lowered.size()), SQLITE_TRANSIENT);
}

// Whole seconds since 1970 of a time written exactly as the program writes them,
// "YYYY-MM-DDTHH:MM:SSZ"; NULL for any other text, which unixepoch() then reads. The
// statistics take this for every decision of a year: unixepoch() parses every form
// SQLite knows and costs several times more.
void utcSeconds(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) != SQLITE_TEXT || sqlite3_value_bytes(arguments[0]) != 20) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const auto number = [text](int at, int digits) {
        int value = 0;
        for (int i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    const bool separators = text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' &&
                            text[16] == ':' && text[19] == 'Z';
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (!separators || year < 0 || month < 1 || month > 12 || day < 1 ||
        day > kDays[month - 1] + (month == 2 && leap) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59) {
        sqlite3_result_null(context);
        return;
    }
    // Days since 1970-01-01 of a date of the proleptic Gregorian calendar, counted in
    // eras of 400 years from 1 March (H. Hinnant's days_from_civil).
    const qint64 y = year - (month <= 2);
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yearOfEra = y - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const qint64 days = era * 146097 + dayOfEra - 719468;
    sqlite3_result_int64(context, ((days * 24 + hour) * 60 + minute) * 60 + second);
}

using Values = std::vector<double>;

// The values of one median() group, kept in SQLite's memory for the group.
Values** medianValues(sqlite3_context* context, int bytes)
{
    return static_cast<Values**>(sqlite3_aggregate_context(context, bytes));
}

void medianStep(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL)
        return;
    Values** values = medianValues(context, sizeof(Values*));
    try {
        if (!values)
            throw std::bad_alloc();
        if (!*values)
            *values = new Values;
        (*values)->push_back(sqlite3_value_double(arguments[0]));
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    }
}

// Also runs when a statement stops early, so the values never outlive their group.
void medianFinal(sqlite3_context* context)
{
    Values** slot = medianValues(context, 0);
    const std::unique_ptr<Values> values(slot ? *slot : nullptr);
    if (!values || values->empty()) {
        sqlite3_result_null(context);
        return;
    }
    const auto middle = values->begin() + std::ptrdiff_t(values->size() / 2);
    std::nth_element(values->begin(), middle, values->end());
    double median = *middle;
    if (values->size() % 2 == 0)
        median = (median + *std::max_element(values->begin(), middle)) / 2;
    sqlite3_result_double(context, median);
}

} // namespace

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

void installSqliteFunctions(QSqlDatabase& db)
{
    sqlite3* connection = sqliteHandle(db);
    if (!connection)
        return;
    const int rc = sqlite3_create_function(connection, "lower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                           unicodeLower, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DbError(QString("Cannot register lower(): %1").arg(sqlite3_errstr(rc)));
    const int median = sqlite3_create_function(connection, "median", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                               nullptr, nullptr, medianStep, medianFinal);
    if (median != SQLITE_OK)
        throw DbError(QString("Cannot register median(): %1").arg(sqlite3_errstr(median)));
    const int seconds = sqlite3_create_function(connection, "utc_seconds", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                nullptr, utcSeconds, nullptr, nullptr);
    if (seconds != SQLITE_OK)
        throw DbError(QString("Cannot register utc_seconds(): %1").arg(sqlite3_errstr(seconds)));
}
