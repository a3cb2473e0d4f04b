#include "ListExport.h"

#include "database/Database.h"
#include "database/DbError.h"
#include "database/Fetch.h"
#include "database/Query.h"
#include "database/RowRequest.h"
#include "database/Schema.h"
#include "database/TextOrder.h"
#include "ui/logic/TableFile.h"

#include <QHash>
#include <algorithm>

namespace ListExport {
namespace {

using Row = QVariantList;

const QString kSeparator = QStringLiteral("; ");

int indexOf(const QStringList& columns, const QString& name)
{
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// The columns of a table that a line carries, found by name in a list's result, in
// the table's order, headed by their names.
class Columns
{
public:
    Columns(const QString& table, const QStringList& result, const QStringList& omitted,
            const QHash<QString, QString>& headings = {})
    {
        for (const Schema::Column& column : Schema::findTable(table)->columns) {
            if (omitted.contains(column.name))
                continue;
            const int index = indexOf(result, column.name);
            if (index < 0)
                throw DbError("The list has no column " + column.name);
            m_picked.push_back({index, column.type});
            m_header << headings.value(column.name, column.name);
        }
    }

    const QStringList& header() const { return m_header; }
    int size() const { return int(m_picked.size()); }

    // The cells of `row`: flags are booleans on every engine (SQLite stores them as 0 and 1).
    void append(const Row& row, QVariantList& line) const
    {
        for (const Picked& picked : m_picked) {
            const QVariant& cell = row[picked.index];
            if (picked.type == Schema::ColumnType::Boolean && !cell.isNull())
                line << cell.toBool();
            else
                line << cell;
        }
    }

private:
    struct Picked {
        int index;
        Schema::ColumnType type;
    };
    std::vector<Picked> m_picked;
    QStringList m_header;
};

// A list read in keyset pages by its order key, each row handed on as it arrives.
class Pages
{
public:
    Pages(const Query& list, int pageRows) : m_request(list.request()), m_pageRows(pageRows)
    {
        if (m_request.orderKey.isEmpty())
            throw DbError("Only a list ordered by a key can be exported.");
        Fetch::rows(m_request.columns(), &m_columns);
        m_key = indexOf(m_columns, m_request.orderKey);
    }

    // The list's own columns, as the database names them.
    const QStringList& columns() const { return m_columns; }

    qint64 total() const
    {
        const QList<Row> counted = Fetch::rows(m_request.count());
        return counted.isEmpty() ? 0 : counted.first().value(0).toLongLong();
    }

    // The next page, read whole, so that its details can be read after it; empty after
    // the last.
    QList<Row> next()
    {
        if (m_done)
            return {};
        QList<Row> page = Fetch::rows(m_request.rowsAfter(m_lastKey, m_pageRows));
        m_done = page.size() < m_pageRows;
        if (!page.isEmpty())
            m_lastKey = page.last()[m_key];
        return page;
    }

private:
    RowRequest m_request;
    int m_pageRows;
    QStringList m_columns;
    int m_key = -1;
    QVariant m_lastKey;
    bool m_done = false;
};

// The smallest and the largest key of a page, which bound the statement that reads
// the page's details.
std::pair<qint64, qint64> keyRange(const QList<Row>& page, int key)
{
    const auto [low, high] = std::minmax_element(page.cbegin(), page.cend(), [key](const Row& a, const Row& b) {
        return a[key].toLongLong() < b[key].toLongLong();
    });
    return {(*low)[key].toLongLong(), (*high)[key].toLongLong()};
}

// Hands every page of `pages` to `writePage` and, after each, tells `progress`.
Outcome writePages(Pages& pages, TableFile& file, const Progress& progress,
                   const std::function<void(const QList<Row>& page)>& writePage)
{
    const qint64 total = pages.total();
    file.expectRows(total);
    qint64 written = 0;
    if (!progress(written, total))
        return Outcome::Cancelled;
    for (QList<Row> page = pages.next(); !page.isEmpty(); page = pages.next()) {
        writePage(page);
        file.check();
        written += page.size();
        if (!progress(written, total))
            return Outcome::Cancelled;
    }
    file.commit();
    return Outcome::Written;
}

// The cities and the certificates of the job seekers whose keys lie between `low` and
// `high`, each job seeker's joined into one text in the browser's order, the same on
// every engine (a certificate without a major first). A page's details are read by two
// range statements through the tables' indexes, not by two lookups for every row.
class EmployeeDetails
{
public:
    EmployeeDetails(qint64 low, qint64 high)
        : m_cities(joined("SELECT EmployeeID, City FROM Employee_City WHERE EmployeeID BETWEEN ? AND ? "
                          "ORDER BY EmployeeID, " +
                              TextOrder::bytewise("City"),
                          low, high)),
          m_certificates(joined(
              "SELECT Employee_Degree.EmployeeID, CASE WHEN Employee_Degree.Major IS NULL OR "
              "Employee_Degree.Major = '' THEN Degree.Title ELSE Degree.Title || ' (' || Employee_Degree.Major || "
              "')' END FROM Employee_Degree, Degree WHERE Employee_Degree.DegreeID = Degree.ID AND "
              "Employee_Degree.EmployeeID BETWEEN ? AND ? "
              "ORDER BY Employee_Degree.EmployeeID, Degree.ID DESC, " +
                  TextOrder::bytewise("Employee_Degree.Major") + " NULLS FIRST",
              low, high))
    {
    }

    // Empty (not NULL) for a job seeker without any, as the browser shows him.
    QString cities(qint64 employee) const { return m_cities.value(employee); }
    QString certificates(qint64 employee) const { return m_certificates.value(employee); }

private:
    // Each key's texts in the statement's order, joined; texts that are NULL are left out.
    static QHash<qint64, QString> joined(const QString& statement, qint64 low, qint64 high)
    {
        QHash<qint64, QString> texts;
        Fetch::forEach(Statement(statement, {low, high}), [&texts](const Row& row) {
            if (row[1].isNull())
                return;
            QString& text = texts[row[0].toLongLong()];
            if (!text.isEmpty())
                text += kSeparator;
            text += row[1].toString();
        });
        return texts;
    }

    QHash<qint64, QString> m_cities;
    QHash<qint64, QString> m_certificates;
};

} // namespace

Outcome employees(const Query& list, const QString& fileName, const Progress& progress, int pageRows)
{
    Pages pages(list, pageRows);
    const Columns person("Employee", pages.columns(), {"Password"});
    const int id = indexOf(pages.columns(), "ID");
    TableFile file(fileName);
    file.writeHeader(person.header() + QStringList{"Cities", "Certificates"});
    return writePages(pages, file, progress, [&](const QList<Row>& page) {
        const auto [low, high] = keyRange(page, id);
        const EmployeeDetails details(low, high);
        QVariantList line;
        for (const Row& row : page) {
            line.clear();
            person.append(row, line);
            const qint64 employee = row[id].toLongLong();
            line << details.cities(employee) << details.certificates(employee);
            file.writeRow(line);
        }
    });
}

Outcome employers(const Query& employers, const Query& jobs, const QString& fileName, const Progress& progress,
                  int pageRows)
{
    Pages pages(employers, pageRows);
    const Columns employer("Employer", pages.columns(), {"Password"});
    const int id = indexOf(pages.columns(), "ID");

    // The job list's own statement and order; the employers of a page take the place of
    // the one employer whose jobs it shows.
    RowRequest jobRequest = jobs.request();
    jobRequest.filterColumn.clear();
    const QString jobEmployer = jobs.resultColumn("EmployerID");
    if (jobEmployer.isEmpty())
        throw DbError("The list of jobs has no column EmployerID");
    QStringList jobColumns;
    Fetch::rows(jobRequest.columns(), &jobColumns);
    const Columns job("Job", jobColumns, {"EmployerID"}, {{"ID", "Job ID"}});
    const int jobEmployerIndex = indexOf(jobColumns, jobEmployer);

    TableFile file(fileName);
    file.writeHeader(employer.header() + job.header());
    return writePages(pages, file, progress, [&](const QList<Row>& page) {
        const auto [low, high] = keyRange(page, id);
        QHash<qint64, QList<Row>> jobsOf;
        for (Row& row : Fetch::rows(jobRequest.rowsBetween(jobEmployer, low, high)))
            jobsOf[row[jobEmployerIndex].toLongLong()] << std::move(row);
        const QVariantList noJob(job.size());
        for (const Row& row : page) {
            QVariantList line;
            employer.append(row, line);
            const QList<Row> own = jobsOf.value(row[id].toLongLong());
            if (own.isEmpty())
                file.writeRow(line + noJob);
            for (const Row& jobRow : own) {
                QVariantList withJob = line;
                job.append(jobRow, withJob);
                file.writeRow(withJob);
            }
        }
    });
}

} // namespace ListExport
