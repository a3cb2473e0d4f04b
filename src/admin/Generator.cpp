/*
 * Fills the tables with drawn rows for employers, jobs, job seekers, reports and decisions, all
 * inside the transaction that generate opens. One Random stream feeds the choices, so adding,
 * removing or moving a draw changes the rows that come after it. Employers go first, because job
 * seekers are matched with the jobs that Filler keeps in memory, open ones for requests and filled
 * ones for placements. Rows pass through Insert objects that hold them until a batch is full, so
 * the tables are complete only after Filler::flush. Decisions are held back longer, until all are
 * known and can be sorted by time.
 */
#include "Generator.h"

#include "database/Database.h"
#include "database/DbError.h"
#include "database/PasswordHash.h"
#include "database/Schema.h"
#include "database/Tally.h"

#include <QDate>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace Generator {
namespace {

// A small seeded generator (splitmix64) whose sequence is the same on every platform,
// unlike the standard distributions.
class Random
{
public:
    explicit Random(quint64 seed) : m_state(seed) {}

    quint64 next()
    {
        // The state moves on by a fixed odd step and wraps at 64 bits, which is well defined for
        // unsigned numbers. The lines below only mix a copy, so the state never depends on the
        // mixing.
        quint64 z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be above 0, since it is the divisor.
    int below(int n) { return int(next() % quint64(n)); }
    // Both ends are included: between(1, 5) is 1 + below(5), so 1 to 5.
    int between(int low, int high) { return low + below(high - low + 1); }
    // percent(15) is true for the draws 0 to 14 of 0 to 99. It uses up one draw whatever p is.
    bool percent(int p) { return below(100) < p; }
    template <typename T, size_t N>
    const T& pick(const std::array<T, N>& items)
    {
        return items[size_t(below(int(N)))];
    }
    template <typename T>
    const T& pick(const std::vector<T>& items)
    {
        // The vector must not be empty; addEmployee tests m_openJobs before it picks from it.
        return items[size_t(below(int(items.size())))];
    }

private:
    quint64 m_state;
};

// Jobs and job seekers take their title, major and skills from one Trade, which keeps a row
// consistent in itself. The code indexes skills with 0 to 2, so all three must be filled in.
struct Trade {
    const char* job;
    const char* major;
    std::array<const char*, 3> skills;
};

// The place of a trade in this table is also its index in Filler::m_filledPositions. The declared
// size must match the rows: missing ones would be filled up with null pointers and still be
// picked.
const std::array<Trade, 20> kTrades = {{
    {"Driver", "Logistics", {"truck licence", "forklift", "route planning"}},
    {"Accountant", "Accounting", {"bookkeeping", "payroll", "tax returns"}},
    {"Nurse", "Nursing", {"patient care", "first aid", "intensive care"}},
    {"Welder", "Metalwork", {"arc welding", "TIG welding", "pipe fitting"}},
    {"Electrician", "Electrical Eng.", {"wiring", "switchboards", "solar panels"}},
    {"Programmer", "Computer Science", {"C++", "databases", "web design"}},
    {"Teacher", "Education", {"mathematics", "English", "physics"}},
    {"Cook", "Catering", {"pastry", "grill", "menu planning"}},
    {"Sales Clerk", "Marketing", {"cash register", "customer service", "stock keeping"}},
    {"Mechanic", "Mechanical Eng.", {"diesel engines", "brakes", "diagnostics"}},
    {"Secretary", "Office Management", {"typing", "filing", "scheduling"}},
    {"Civil Engineer", "Civil Engineering", {"AutoCAD", "site supervision", "surveying"}},
    {"Translator", "Linguistics", {"French", "German", "Spanish"}},
    {"Warehouse Worker", "Logistics", {"forklift", "inventory", "packing"}},
    {"Carpenter", "Woodwork", {"furniture", "roofing", "joinery"}},
    {"Pharmacist", "Pharmacy", {"dispensing", "compounding", "drug safety"}},
    {"Lab Technician", "Chemistry", {"titration", "chromatography", "microscopy"}},
    {"Graphic Designer", "Fine Arts", {"illustration", "typography", "photo editing"}},
    {"Security Guard", "Security", {"patrolling", "CCTV", "first aid"}},
    {"Receptionist", "Hospitality", {"switchboard", "bookings", "English"}},
}};

// Works by pointer distance, so `trade` must be a reference into kTrades itself, as Random::pick
// returns it. A copy of a Trade would give a meaningless index.
size_t tradeIndex(const Trade& trade)
{
    return size_t(&trade - kTrades.data());
}

const std::array<const char*, 24> kMaleNames = {
    "James", "Ali", "Carlos", "Hiro", "Peter", "Omar", "Luca", "Ivan", "David", "Samuel", "Reza", "Tom",
    "Mehdi", "Jonas", "Pierre", "Raj", "Chen", "Kofi", "Mateo", "Erik", "Dmitri", "Noah", "Amir", "Felix"};
const std::array<const char*, 24> kFemaleNames = {
    "Mary", "Sara", "Lucia", "Yuki", "Anna", "Fatima", "Giulia", "Olga", "Emma", "Leila", "Maryam", "Nina",
    "Sofia", "Ingrid", "Claire", "Priya", "Mei", "Ama", "Valentina", "Astrid", "Elena", "Zoe", "Hana", "Ruth"};
const std::array<const char*, 32> kLastNames = {
    "Smith", "Garcia", "Tanaka", "Novak", "Hosseini", "Rossi", "Petrov", "Brown", "Kim", "Okafor",
    "Muller", "Dubois", "Silva", "Jensen", "Kowalski", "Nguyen", "Haddad", "Lopez", "Ahmadi", "Fischer",
    "Moreau", "Santos", "Olsen", "Yilmaz", "Chen", "Mensah", "Costa", "Berg", "Ivanova", "Patel", "Khan",
    "O'Brien"};
const std::array<const char*, 16> kStreets = {
    "Main St", "High St", "Station Rd", "Park Ave", "Church Ln", "Mill Rd", "Bridge St", "King St",
    "Queen St", "Harbour Rd", "Market Sq", "Elm Ave", "Oak Dr", "River Rd", "Castle St", "Garden Way"};
const std::array<const char*, 16> kCompanyWords = {
    "Northwind", "Bluebird", "Granite", "Silverline", "Evergreen", "Summit", "Harbor", "Keystone",
    "Redwood", "Atlas", "Orion", "Meridian", "Pioneer", "Crescent", "Beacon", "Falcon"};
const std::array<const char*, 8> kCompanyKinds = {
    "Logistics", "Clinic", "Foods", "Engineering", "Trading", "Software", "Construction", "Services"};
const std::array<const char*, 5> kJobPrefixes = {"", "", "Senior ", "Junior ", "Assistant "};
const std::array<const char*, 6> kPriorities = {
    "Speaks English well.", "Lives close to the site.", "Can start at once.", "Has own transport.",
    "Experience abroad.", "Willing to travel."};
const std::array<const char*, 6> kNotes = {
    "Probation of three months.", "Uniform provided.", "Meals on site.", "Training in the first week.",
    "Contract for one year, renewable.", "Overtime paid."};

// How busy each month of the year is, in percent: quiet in the summer holidays and at
// the turn of the year, busy when schools and budgets start again.
const std::array<int, 12> kSeason = {110, 105, 100, 100, 100, 95, 80, 70, 110, 105, 100, 75};
// Must equal the largest entry of kSeason. decisionTime scales its chances by it, and a month
// above it would be cut off at certainty instead of standing out.
constexpr int kBusiestMonth = 110;

struct Desk {
    const char* host;
    const char* user;
};
const std::array<Desk, 3> kDesks = {{{"front-desk", "maria"}, {"front-desk", "tom"}, {"back-office", "lena"}}};

constexpr qint64 kDay = 24 * 60 * 60;
// The history of decisions spans about 18 months.
constexpr int kHistoryDays = 548;

// Hashes each of the ten passwords once, on first use, and keeps it for the life of the process.
// The slot is the same last digit that passwordFor uses, so IDs 17 and 1207 both get slot 7 and
// the same stored hash. The ID must not be negative, or the index would leave the array.
QString passwordHashFor(qint64 id)
{
    static std::array<QString, 10> hashes;
    QString& hash = hashes[size_t(id % 10)];
    if (hash.isEmpty())
        hash = PasswordHash::hash(passwordFor(id));
    return hash;
}

// Both arguments are evaluated before the call, so a draw made for `value` is used up even when
// the result is null. An empty QVariant is bound as SQL NULL.
QVariant orNull(bool isNull, const QVariant& value)
{
    return isNull ? QVariant() : value;
}

// Months and texts are taken in UTC, so the time zone of the machine has no influence on the rows.
QDateTime utc(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// The times of the generated history, in seconds since the epoch, all before the
// reference time. Whole numbers only, so every platform draws the same times.
class History
{
public:
    explicit History(const QDateTime& end) : m_end(end.toSecsSinceEpoch()) {}

    // When a decision was taken: the agency grew over the period and follows the seasons.
    qint64 decisionTime(Random& random) const
    {
        // Draws a time evenly over the period and keeps it with the chance growth * season /
        // 11000, otherwise draws again. On the newest day in January that is 100 * 110, so it is
        // always kept; on the oldest day in August it is 60 * 70 = 4200, about 38 percent. No
        // chance is lower than that, so the loop soon ends.
        for (;;) {
            const int daysAgo = random.below(kHistoryDays);
            // Counts back from the end by 0 to 547 whole days and up to 86399 seconds, so no time
            // lies after the end or a full 548 days before it.
            const qint64 time = m_end - daysAgo * kDay - random.below(int(kDay));
            // Rises from 60 for the oldest day to 100 for the newest; 274 days ago gives 60 + 40 *
            // 274 / 548 = 80. The multiplication has to come before the division, which would
            // otherwise round to 0.
            const int growth = 60 + 40 * (kHistoryDays - daysAgo) / kHistoryDays;
            if (random.below(100 * kBusiestMonth) < growth * kSeason[size_t(utc(time).date().month() - 1)])
                return time;
        }
    }

    // How long a request decided at `decidedAt` had waited: mostly days, now and then
    // weeks, longest in the holidays.
    static qint64 waiting(Random& random, qint64 decidedAt)
    {
        const int month = utc(decidedAt).date().month();
        const int longest = month == 7 || month == 8 || month == 12 ? 60 : 35;
        // The inner draw picks an upper limit and the outer one a number of days below it, which
        // makes short waits the most frequent. A limit of 10 gives 1 to 10 days plus part of a
        // day. The added 1 keeps each request at least a full day before its decision.
        return (random.below(random.between(2, longest)) + 1) * kDay + random.below(int(kDay));
    }

    // When a request that still waits for its decision was sent.
    qint64 pendingSince(Random& random) const { return m_end - waiting(random, m_end); }

private:
    qint64 m_end;
};

// On an empty table max gives one row holding NULL, which reads as 0, so the first new ID is 1.
// The table name goes into the statement as it stands; callers pass literals.
qint64 maxId(const QString& table)
{
    QSqlQuery query(Database::connection());
    if (!query.exec("SELECT max(ID) FROM " + table) || !query.next())
        throw DbError::fromSql(query.lastError());
    return query.value(0).toLongLong();
}

// Stops at the first statement that fails; the exception then leaves the transaction in generate.
void runAll(const QStringList& statements)
{
    QSqlQuery query(Database::connection());
    for (const QString& statement : statements)
        if (!query.exec(statement))
            throw DbError::fromSql(query.lastError());
}

QStringList tableColumn(const QString& statement)
{
    QSqlQuery query(Database::connection());
    if (!query.exec(statement))
        throw DbError::fromSql(query.lastError());
    QStringList values;
    while (query.next())
        values << query.value(0).toString();
    return values;
}

// Sorted here rather than by the engine, whose collation may order names otherwise.
QStringList sortedColumn(const QString& statement)
{
    // The order matters because a city is drawn by its index: another order would give other
    // cities for the same seed.
    QStringList values = tableColumn(statement);
    values.sort();
    return values;
}

// A prepared insert. Rows whose generated key is wanted back are written one by one;
// others are gathered and written many to a statement, which spares a database
// server a round trip per row. `flush` writes what is gathered.
class Insert
{
public:
    // ReadBack costs one statement per row, because lastInsertId tells the key of a single row.
    enum class Key { Unused, ReadBack };

    Insert(const QString& table, const QStringList& columns, Key key = Key::Unused)
        : m_table(table), m_columnCount(int(columns.size())), m_query(Database::connection())
    {
        for (const QString& column : columns)
            m_names << Schema::sqlName(column);
        // Accounts are written with the keys their passwords are made from.
        const Schema::Column* generated = Schema::generatedKey(table);
        // Compares with the plain column names, not with the converted ones in m_names. A table
        // without a generated key gives null here and counts as not given.
        const bool keyGiven = generated && columns.contains(generated->name);
        m_readsKey = key == Key::ReadBack;
        // This text goes between the column list and VALUES. It stays empty when the database
        // makes the key itself.
        m_keys = keyGiven ? Schema::explicitKeys(Database::engine()) : QString();
        m_batchRows = m_readsKey ? 1 : kBatchRows;
        // Has to come last, as the statement is built from the names, the key text and the batch
        // size set above.
        prepare(m_query, m_batchRows);
    }

    // The key the database gave the row when the table reads one back; 0 otherwise.
    qint64 run(const QVariantList& values)
    {
        // Appends the values one by one to a flat list. A row must have exactly one value per
        // column, in column order, or the rows after it in the batch would shift.
        m_pending += values;
        // Counts values, not rows: Report has 8 columns, so its batch goes out at 800 values.
        if (m_pending.size() < m_batchRows * m_columnCount)
            return 0;
        write(m_query);
        return m_readsKey ? m_query.lastInsertId().toLongLong() : 0;
    }

    // Writes what is short of a full batch, at most 99 rows. Nothing does this on destruction, so
    // rows still gathered are lost unless flush is called.
    void flush()
    {
        if (m_pending.isEmpty())
            return;
        // m_query has placeholders for a full batch, so the rest needs a statement of its own
        // size: 40 values of 8 columns make one of 5 rows.
        QSqlQuery rest(Database::connection());
        prepare(rest, int(m_pending.size()) / m_columnCount);
        write(rest);
    }

private:
    // Placeholders grow with this number, and engines limit how many a statement may have.
    // Employee, with 20 columns, already needs 2000.
    static constexpr int kBatchRows = 100;

    void prepare(QSqlQuery& query, int rows) const
    {
        // For 2 columns and 3 rows the statement ends in (?, ?), (?, ?), (?, ?).
        const QString row = "(" + QStringList(m_columnCount, "?").join(", ") + ")";
        if (!query.prepare("INSERT INTO " + m_table + " (" + m_names.join(", ") + ")" + m_keys + " VALUES " +
                           QStringList(rows, row).join(", ")))
            throw DbError::fromSql(query.lastError());
    }

    // Binds by position, so `query` must have been prepared for exactly as many placeholders as
    // there are values pending. The list is emptied only after the statement has succeeded.
    void write(QSqlQuery& query)
    {
        for (int i = 0; i < m_pending.size(); ++i)
            query.bindValue(i, m_pending[i]);
        if (!query.exec())
            throw DbError::fromSql(query.lastError());
        m_pending.clear();
    }

    QString m_table;
    QStringList m_names;
    QString m_keys;
    int m_columnCount;
    int m_batchRows = 1;
    QSqlQuery m_query;
    // Values of the gathered rows end to end; its size is a multiple of m_columnCount between
    // calls.
    QVariantList m_pending;
    bool m_readsKey = false;
};

// A generated job with what the record of decisions copies of it.
struct GeneratedJob {
    qint64 id;
    qint64 employerId;
    QString employerTitle;
    QString title;
    // A QVariant, so that a job without a location passes its NULL on to the decision.
    QVariant location;
};

// A decision of the history, written once all are known so that their keys follow
// their times, as the program's own decisions do.
struct GeneratedDecision {
    // The sort key, in seconds; `row` holds the same moment as text.
    qint64 decidedAt;
    QVariantList row;
};

// Draws the rows and remembers what later rows refer to. The calls must run in the order
// addEmployers, addEmployees, addDecisions, flush.
class Filler
{
public:
    // Needs the open database at once: it reads the cities and degrees and prepares a statement
    // per table. The column lists here fix the order of the values in each row passed to run.
    Filler(const Options& options)
        : m_random(options.seed),
          m_history(options.referenceTime),
          m_cities(sortedColumn("SELECT Name FROM City")),
          m_degreeCount(int(tableColumn("SELECT ID FROM Degree").size())),
          m_employer("Employer", {"ID", "Password", "Title", "Address", "Tel", "Registration No."}),
          m_job("Job", {"EmployerID", "Requests", "Job", "Location", "Salary", "Shift1", "Shift2", "Shift3",
                        "Min. Age", "Max. Age", "Sex", "Min. Experience Years", "Degree", "Major", "Experties",
                        "Priorities", "Notes", "Filled"},
                Insert::Key::ReadBack),
          m_employee("Employee",
                     {"ID", "Password", "First Name", "Last Name", "Age", "Sex", "Married", "Child Number",
                      "Address", "Phone Number(s)", "Employed", "Salary", "Job", "ExperienceYears", "Experties",
                      "Resume", "Shift1", "Shift2", "Shift3", "Found"}),
          m_city("Employee_City", {"EmployeeID", "City"}),
          m_degree("Employee_Degree", {"EmployeeID", "DegreeID", "Major"}),
          m_report("Report", {"EmployeeID", "EmployerID", "JobID", "From", "Accept", "Date", "For", "SentAt"}),
          m_decision("Decision", {"Outcome", "RequestedBy", "EmployeeID", "EmployerID", "JobID", "EmployeeName",
                                  "RequestedJob", "EmployerTitle", "JobTitle", "JobLocation", "RequestedAt",
                                  "DecidedAt", "DeskHost", "DeskUser"})
    {
        // city draws an index below the number of cities, which needs at least one.
        if (m_cities.isEmpty())
            throw DbError("The City table is empty; generated rows need its cities.");
    }

    void addEmployers(int count, Summary& summary)
    {
        // Read once, before any new row is written. Gathered rows are not in the table yet, so a
        // second call before flush could hand out the same IDs again.
        const qint64 base = maxId("Employer");
        for (int i = 1; i <= count; ++i)
            addEmployer(base + i, summary);
        // With a count of 0 the IDs in the summary stay 0, rather than showing base + 1 as first
        // and base as last.
        if (count > 0) {
            summary.firstEmployer = base + 1;
            summary.lastEmployer = base + count;
        }
    }

    void addEmployees(int count, Summary& summary)
    {
        // Numbered apart from the employers, so a job seeker and an employer may have the same ID.
        const qint64 base = maxId("Employee");
        for (int i = 1; i <= count; ++i)
            addEmployee(base + i, summary);
        if (count > 0) {
            summary.firstEmployee = base + 1;
            summary.lastEmployee = base + count;
        }
    }

    void addDecisions(Summary& summary)
    {
        // Stable, so decisions of the same second keep the order in which they were drawn. The
        // order of equals under std::sort depends on the library and could change the keys.
        std::stable_sort(m_decisions.begin(), m_decisions.end(),
                         [](const GeneratedDecision& a, const GeneratedDecision& b) {
                             return a.decidedAt < b.decidedAt;
                         });
        for (const GeneratedDecision& decision : m_decisions)
            m_decision.run(decision.row);
        summary.decisions += qint64(m_decisions.size());
        m_decisions.clear();
    }

    // Writes the rows still gathered.
    void flush()
    {
        // m_job has nothing pending here, since it writes each row at once; the other six may.
        for (Insert* insert : {&m_employer, &m_job, &m_employee, &m_city, &m_degree, &m_report, &m_decision})
            insert->flush();
    }

private:
    QString city() { return m_cities[m_random.below(int(m_cities.size()))]; }

    // The caller chooses the town, so that a job seeker's address and his list of cities can name
    // the same one.
    QString address(const QString& town)
    {
        return QString("%1 %2, %3").arg(m_random.between(1, 240)).arg(m_random.pick(kStreets)).arg(town);
    }

    QString phone()
    {
        QString numbers = QString("555-%1").arg(m_random.between(1000, 9999));
        if (m_random.percent(25))
            numbers += QString(", 555-%1").arg(m_random.between(1000, 9999));
        return numbers;
    }

    void addEmployer(qint64 id, Summary& summary)
    {
        const int jobCount = m_random.between(1, 5);
        const QString title = QString("%1 %2").arg(m_random.pick(kCompanyWords), m_random.pick(kCompanyKinds));
        const QString registration = QString("R-%1").arg(m_random.between(100000, 999999));
        const QString addressText = address(city());
        const QString tel = phone();
        // Requests first: an employer whose every job is filled may have expired.
        std::vector<int> requests;
        bool anyOpen = false;
        for (int j = 0; j < jobCount; ++j) {
            // 0 stands for a job with no position left open; 15 percent of the jobs get it.
            requests.push_back(m_random.percent(15) ? 0 : m_random.between(1, 5));
            anyOpen = anyOpen || requests.back() > 0;
        }
        // The second draw is made only when no job is open. An employer with a single job expires
        // in 15 percent * 50 percent = 7.5 percent of the cases, and then has "out" in place of a
        // password hash.
        const bool expired = !anyOpen && m_random.percent(50);
        m_employer.run({id, expired ? QString("out") : passwordHashFor(id), title, addressText, tel, registration});
        for (int open : requests)
            addJob(id, title, open, summary);
    }

    void addJob(qint64 employerId, const QString& employerTitle, int requests, Summary& summary)
    {
        Random& r = m_random;
        const Trade& trade = r.pick(kTrades);
        // 0 means that no degree is asked for; the row then has NULL for both degree and major.
        const int degree = r.percent(50) ? 0 : r.between(1, m_degreeCount);
        // A job with nothing open must have 1 to 3 filled positions, or it would never have had
        // any. One still open has 1 or 2 in 30 percent of the cases.
        const int filled = requests == 0 ? r.between(1, 3) : (r.percent(30) ? r.between(1, 2) : 0);
        // Drawn once for all three shifts, so they are NULL together or not at all.
        const bool noShift = r.percent(10);
        // Values match the columns of m_job by position only. The title and location are read back
        // below as row[2] and row[3], so a column inserted before them must move those indexes
        // too.
        const QVariantList row = {
            employerId,
            requests,
            QString(r.pick(kJobPrefixes)) + trade.job,
            orNull(r.percent(5), city()),
            orNull(r.percent(30), r.between(20, 140) * 50),
            orNull(noShift, r.percent(40)),
            orNull(noShift, r.percent(70)),
            orNull(noShift, r.percent(20)),
            orNull(r.percent(40), r.between(18, 30)),
            orNull(r.percent(40), r.between(40, 65)),
            orNull(r.percent(70), QString(r.percent(50) ? "Male" : "Female")),
            orNull(r.percent(40), r.between(0, 10)),
            orNull(degree == 0, degree),
            orNull(degree == 0 || r.percent(30), QString(trade.major)),
            orNull(r.percent(50), QString(trade.skills[size_t(r.below(3))])),
            orNull(r.percent(60), QString(r.pick(kPriorities))),
            orNull(r.percent(50), QString(r.pick(kNotes))),
            filled,
        };
        // The key is needed now, because reports and decisions about this job carry it.
        const qint64 id = m_job.run(row);
        ++summary.jobs;
        m_jobs.push_back({id, employerId, employerTitle, row[2].toString(), row[3]});
        // Each filled position is there for one placement of the history to take.
        std::vector<size_t>& positions = m_filledPositions[tradeIndex(trade)];
        // Adds the index of the new job once per filled position: the fifth job with two filled
        // adds 4 twice. Indexes stay valid because m_jobs only grows.
        positions.insert(positions.end(), size_t(filled), m_jobs.size() - 1);
        if (requests > 0)
            m_openJobs.push_back(m_jobs.back());
    }

    QString resume(const Trade& trade, int years)
    {
        QStringList sentences;
        sentences << QString("Worked %1 years as %2 at %3 %4.")
                         .arg(years)
                         .arg(QString(trade.job).toLower(), m_random.pick(kCompanyWords), m_random.pick(kCompanyKinds));
        // The first skill is fixed and the second comes from the other two, so the sentence never
        // names one twice.
        sentences << QString("Good at %1 and %2.").arg(trade.skills[0], trade.skills[size_t(m_random.between(1, 2))]);
        if (m_random.percent(60))
            sentences << QString("References from %1 %2 on request.")
                             .arg(m_random.pick(kCompanyWords), m_random.pick(kCompanyKinds));
        if (m_random.percent(40))
            sentences << "Looking for a stable position with room to grow.";
        return sentences.join('\n');
    }

    void addEmployee(qint64 id, Summary& summary)
    {
        Random& r = m_random;
        const Trade& trade = r.pick(kTrades);
        const bool male = r.percent(50);
        const int age = r.between(18, 64);
        const bool married = r.percent(age < 25 ? 20 : 60);
        // A placed job seeker took one of the positions that jobs of his trade have filled.
        std::vector<size_t>& filledPositions = m_filledPositions[tradeIndex(trade)];
        // The draw stands before the test, so it is used up whether or not a position is free.
        // Without filled jobs in the trade nobody is placed.
        const bool found = r.percent(3) && !filledPositions.empty();
        // Keeps experience from starting before the age of 18: at 18 it is 0, at 30 it is 0 to 12,
        // and from 58 on at most 40.
        const int years = r.between(0, std::min(age - 18, 40));
        const bool noShift = r.percent(2);
        QStringList skills{trade.skills[size_t(r.below(3))]};
        if (r.percent(40))
            skills << trade.skills[size_t(r.below(3))];
        const QString home = city();
        // Matches the columns of m_employee by position. The names, row[2] and row[3], and the
        // job, row[12], are read again below for the decision.
        const QVariantList row = {
            id,
            passwordHashFor(id),
            QString(male ? r.pick(kMaleNames) : r.pick(kFemaleNames)),
            QString(r.pick(kLastNames)),
            age,
            QString(male ? "Male" : "Female"),
            married,
            orNull(!married, r.between(0, 4)),
            address(home),
            phone(),
            r.percent(35),
            orNull(r.percent(5), r.between(16, 120) * 50),
            orNull(r.percent(3), QString(trade.job)),
            orNull(r.percent(5), years),
            orNull(r.percent(15), skills.join(", ")),
            orNull(r.percent(10), resume(trade, years)),
            orNull(noShift, r.percent(40)),
            orNull(noShift, r.percent(75)),
            orNull(noShift, r.percent(20)),
            found,
        };
        m_employee.run(row);
        const QString name = row[2].toString() + ' ' + row[3].toString();
        if (found) {
            // Acceptance removed his cities and certificates and left two result reports.
            const GeneratedJob job = m_jobs[takeOne(filledPositions)];
            // One time serves for both the decision and its reports, so the two records agree.
            const qint64 decidedAt = m_history.decisionTime(r);
            addDecision(true, id, name, row[12], job, decidedAt);
            addReports(id, job, "SysAdmin", {"Employee", "Employer"}, true, decidedAt, summary);
            return;
        }
        addCities(id, home, summary);
        const int certificates = r.below(4);
        for (int c = 0; c < certificates; ++c) {
            m_degree.run({id, r.between(1, m_degreeCount), orNull(r.percent(5), QString(trade.major))});
            ++summary.certificates;
        }
        // Without open jobs there is nothing to request, and pick would have an empty vector.
        if (m_openJobs.empty())
            return;
        // One draw decides the whole case: 0 and 1 are requests by the job seeker, 2 one by the
        // employer, 3 a rejection with its reports still there, 4 a rejection without them. The
        // other 95 of 100 have no request.
        const int roll = r.below(100);
        if (roll >= 5)
            return;
        // Taken from the open jobs of all trades, unlike a placement, which stays within the job
        // seeker's trade.
        const GeneratedJob& job = r.pick(m_openJobs);
        if (roll < 3) {
            const qint64 sentAt = m_history.pendingSince(r);
            if (roll < 2)
                addReports(id, job, "Employee", {"SysAdmin", "Employer"}, false, sentAt, summary);
            else
                addReports(id, job, "Employer", {"SysAdmin", "Employee"}, false, sentAt, summary);
            return;
        }
        // A rejected request; its result reports wait to be read, or are read and gone.
        const qint64 decidedAt = m_history.decisionTime(r);
        addDecision(false, id, name, row[12], job, decidedAt);
        if (roll == 3)
            addReports(id, job, "SysAdmin", {"Employee", "Employer"}, false, decidedAt, summary);
    }

    // Removes a random item by moving the last one into its place, which is quick but does not
    // keep the order: taking the first of 7, 8, 9 leaves 9, 8. As it is removed, a filled position
    // serves one placement at most. The vector must not be empty.
    size_t takeOne(std::vector<size_t>& items)
    {
        const size_t at = size_t(m_random.below(int(items.size())));
        const size_t item = items[at];
        items[at] = items.back();
        items.pop_back();
        return item;
    }

    // Only gathers the decision; addDecisions writes it. The row carries the names and titles
    // themselves beside the IDs.
    void addDecision(bool accepted, qint64 employeeId, const QString& name, const QVariant& requestedJob,
                     const GeneratedJob& job, qint64 decidedAt)
    {
        // Two of three requests come from the job seeker.
        const QString requestedBy = m_random.below(3) < 2 ? "Employee" : "Employer";
        const qint64 requestedAt = decidedAt - History::waiting(m_random, decidedAt);
        const Desk& desk = m_random.pick(kDesks);
        m_decisions.push_back({decidedAt,
                               {QString(accepted ? "accepted" : "rejected"), requestedBy, employeeId, job.employerId,
                                job.id, name, requestedJob, job.employerTitle, job.title, job.location,
                                utc(requestedAt).toString(Qt::ISODate), utc(decidedAt).toString(Qt::ISODate),
                                QString(desk.host), QString(desk.user)}});
    }

    void addCities(qint64 id, const QString& home, Summary& summary)
    {
        QStringList chosen{home};
        const int count = m_random.between(1, 4);
        // The home counts as one of the 1 to 4 cities, and a city drawn twice is drawn again, so
        // no pair of job seeker and city is written twice.
        while (chosen.size() < count) {
            const QString next = city();
            if (!chosen.contains(next))
                chosen << next;
        }
        for (const QString& name : chosen)
            m_city.run({id, name});
        summary.cities += chosen.size();
    }

    // Writes one row per recipient, alike except for the recipient. Both date columns are made
    // from the same UTC moment.
    void addReports(qint64 employeeId, const GeneratedJob& job, const QString& from, const QStringList& recipients,
                    bool accept, qint64 sentAt, Summary& summary)
    {
        const QDateTime time = utc(sentAt);
        const QString date = time.date().toString("dd-MM-yy");
        const QString stamp = time.toString(Qt::ISODate);
        for (const QString& recipient : recipients) {
            m_report.run({employeeId, job.employerId, job.id, from, accept, date, recipient, stamp});
            ++summary.reports;
        }
    }

    Random m_random;
    History m_history;
    QStringList m_cities;
    // Degree IDs are drawn as 1 to this number, which relies on a table numbered from 1 without
    // gaps.
    int m_degreeCount;
    Insert m_employer;
    Insert m_job;
    Insert m_employee;
    Insert m_city;
    Insert m_degree;
    Insert m_report;
    Insert m_decision;
    std::vector<GeneratedJob> m_jobs;
    // Copies of the jobs with open requests; complete before the first job seeker is added.
    std::vector<GeneratedJob> m_openJobs;
    // Per trade, indexes into m_jobs, one per filled position.
    std::array<std::vector<size_t>, kTrades.size()> m_filledPositions;
    std::vector<GeneratedDecision> m_decisions;
};

} // namespace

// passwordHashFor caches by the same last digit. A rule that used more of the ID would need a
// larger cache, or accounts would get the hash of another password.
QString passwordFor(qint64 id)
{
    return QString("karvel%1").arg(id % 10);
}

// Worded by hand, so it has to change together with passwordFor.
QString passwordRule()
{
    return QStringLiteral("the password of a generated account is \"karvel\" followed by the last digit of its ID "
                          "(ID 1207: karvel7)");
}

qint64 accounts()
{
    QSqlQuery query(Database::connection());
    if (!query.exec("SELECT (SELECT count(*) FROM Employee) + (SELECT count(*) FROM Employer)") || !query.next())
        throw DbError::fromSql(query.lastError());
    return query.value(0).toLongLong();
}

Summary generate(const Options& options)
{
    // Both checks come before the transaction, so bad options touch no table.
    if (options.employees < 0 || options.employers < 0)
        throw DbError("The numbers of job seekers and employers cannot be negative.");
    if (!options.referenceTime.isValid())
        throw DbError("The generated history needs a valid reference time.");
    Summary summary;
    Database::transact([&] {
        // Starts the counts afresh whenever this function runs, so nothing from an earlier run is
        // added in.
        summary = Summary();
        runAll(Tally::pause(Database::engine()));
        Filler filler(options);
        filler.addEmployers(options.employers, summary);
        filler.addEmployees(options.employees, summary);
        filler.addDecisions(summary);
        // Must come before the tally resumes, so that the last gathered rows are also written
        // while it is paused.
        filler.flush();
        runAll(Tally::resume(Database::engine()));
        // The accounts were written with explicit keys, which need not move the database's own key
        // counter. Without this step a later account could be given a key already in use.
        Database::continueKeysAfterLargest();
    });
    return summary;
}

} // namespace Generator
