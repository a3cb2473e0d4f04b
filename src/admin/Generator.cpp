#include "Generator.h"

#include "database/Database.h"
#include "database/DbError.h"
#include "database/PasswordHash.h"
#include "database/Schema.h"

#include <QDate>
#include <QSqlQuery>
#include <QVariant>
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
        quint64 z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % quint64(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool percent(int p) { return below(100) < p; }
    template <typename T, size_t N>
    const T& pick(const std::array<T, N>& items)
    {
        return items[size_t(below(int(N)))];
    }
    template <typename T>
    const T& pick(const std::vector<T>& items)
    {
        return items[size_t(below(int(items.size())))];
    }

private:
    quint64 m_state;
};

struct Trade {
    const char* job;
    const char* major;
    std::array<const char*, 3> skills;
};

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

const QDate kLastReportDay(2026, 11, 30);

QString passwordHashFor(qint64 id)
{
    static std::array<QString, 10> hashes;
    QString& hash = hashes[size_t(id % 10)];
    if (hash.isEmpty())
        hash = PasswordHash::hash(passwordFor(id));
    return hash;
}

QVariant orNull(bool isNull, const QVariant& value)
{
    return isNull ? QVariant() : value;
}

QString reportDate(Random& random)
{
    return kLastReportDay.addDays(-random.below(120)).toString("dd-MM-yy");
}

qint64 maxId(const QString& table)
{
    QSqlQuery query(Database::connection());
    if (!query.exec("SELECT max(ID) FROM " + table) || !query.next())
        throw DbError::fromSql(query.lastError());
    return query.value(0).toLongLong();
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

// A prepared insert. Rows whose key the database gives back are written one by one;
// others are gathered and written many to a statement, which spares a database
// server a round trip per row. `flush` writes what is gathered.
class Insert
{
public:
    Insert(const QString& table, const QStringList& columns)
        : m_table(table), m_columnCount(int(columns.size())), m_query(Database::connection())
    {
        for (const QString& column : columns)
            m_names << Schema::sqlName(column);
        // Accounts are written with the keys their passwords are made from; other rows
        // with a key read the one the database gave them.
        const Schema::Column* key = Schema::generatedKey(table);
        const bool keyGiven = key && columns.contains(key->name);
        m_readsKey = key && !keyGiven;
        m_keys = keyGiven ? Schema::explicitKeys(Database::engine()) : QString();
        m_batchRows = m_readsKey ? 1 : kBatchRows;
        prepare(m_query, m_batchRows);
    }

    // The key the database gave the row when the table reads one back; 0 otherwise.
    qint64 run(const QVariantList& values)
    {
        m_pending += values;
        if (m_pending.size() < m_batchRows * m_columnCount)
            return 0;
        write(m_query);
        return m_readsKey ? m_query.lastInsertId().toLongLong() : 0;
    }

    void flush()
    {
        if (m_pending.isEmpty())
            return;
        QSqlQuery rest(Database::connection());
        prepare(rest, int(m_pending.size()) / m_columnCount);
        write(rest);
    }

private:
    static constexpr int kBatchRows = 100;

    void prepare(QSqlQuery& query, int rows) const
    {
        const QString row = "(" + QStringList(m_columnCount, "?").join(", ") + ")";
        if (!query.prepare("INSERT INTO " + m_table + " (" + m_names.join(", ") + ")" + m_keys + " VALUES " +
                           QStringList(rows, row).join(", ")))
            throw DbError::fromSql(query.lastError());
    }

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
    QVariantList m_pending;
    bool m_readsKey = false;
};

struct OpenJob {
    qint64 id;
    qint64 employerId;
};

class Filler
{
public:
    Filler(const Options& options)
        : m_random(options.seed),
          m_cities(tableColumn("SELECT Name FROM City ORDER BY Name")),
          m_degreeCount(int(tableColumn("SELECT ID FROM Degree").size())),
          m_employer("Employer", {"ID", "Password", "Title", "Address", "Tel", "Registration No."}),
          m_job("Job", {"EmployerID", "Requests", "Job", "Location", "Salary", "Shift1", "Shift2", "Shift3",
                        "Min. Age", "Max. Age", "Sex", "Min. Experience Years", "Degree", "Major", "Experties",
                        "Priorities", "Notes", "Filled"}),
          m_employee("Employee",
                     {"ID", "Password", "First Name", "Last Name", "Age", "Sex", "Married", "Child Number",
                      "Address", "Phone Number(s)", "Employed", "Salary", "Job", "ExperienceYears", "Experties",
                      "Resume", "Shift1", "Shift2", "Shift3", "Found"}),
          m_city("Employee_City", {"EmployeeID", "City"}),
          m_degree("Employee_Degree", {"EmployeeID", "DegreeID", "Major"}),
          m_report("Report", {"EmployeeID", "EmployerID", "JobID", "From", "Accept", "Date", "For"})
    {
        if (m_cities.isEmpty())
            throw DbError("The City table is empty; generated rows need its cities.");
    }

    void addEmployers(int count, Summary& summary)
    {
        const qint64 base = maxId("Employer");
        for (int i = 1; i <= count; ++i)
            addEmployer(base + i, summary);
        if (count > 0) {
            summary.firstEmployer = base + 1;
            summary.lastEmployer = base + count;
        }
    }

    void addEmployees(int count, Summary& summary)
    {
        const qint64 base = maxId("Employee");
        for (int i = 1; i <= count; ++i)
            addEmployee(base + i, summary);
        if (count > 0) {
            summary.firstEmployee = base + 1;
            summary.lastEmployee = base + count;
        }
    }

    // Writes the rows still gathered.
    void flush()
    {
        for (Insert* insert : {&m_employer, &m_job, &m_employee, &m_city, &m_degree, &m_report})
            insert->flush();
    }

private:
    QString city() { return m_cities[m_random.below(int(m_cities.size()))]; }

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
            requests.push_back(m_random.percent(15) ? 0 : m_random.between(1, 5));
            anyOpen = anyOpen || requests.back() > 0;
        }
        const bool expired = !anyOpen && m_random.percent(50);
        m_employer.run({id, expired ? QString("out") : passwordHashFor(id), title, addressText, tel, registration});
        for (int open : requests)
            addJob(id, open, summary);
    }

    void addJob(qint64 employerId, int requests, Summary& summary)
    {
        Random& r = m_random;
        const Trade& trade = r.pick(kTrades);
        const int degree = r.percent(50) ? 0 : r.between(1, m_degreeCount);
        const int filled = requests == 0 ? r.between(1, 3) : (r.percent(30) ? r.between(1, 2) : 0);
        const bool noShift = r.percent(10);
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
        const qint64 id = m_job.run(row);
        ++summary.jobs;
        m_jobs.push_back({id, employerId});
        if (requests > 0)
            m_openJobs.push_back({id, employerId});
    }

    QString resume(const Trade& trade, int years)
    {
        QStringList sentences;
        sentences << QString("Worked %1 years as %2 at %3 %4.")
                         .arg(years)
                         .arg(QString(trade.job).toLower(), m_random.pick(kCompanyWords), m_random.pick(kCompanyKinds));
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
        const bool found = r.percent(3);
        const int years = r.between(0, std::min(age - 18, 40));
        const bool noShift = r.percent(2);
        QStringList skills{trade.skills[size_t(r.below(3))]};
        if (r.percent(40))
            skills << trade.skills[size_t(r.below(3))];
        const QString home = city();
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
        if (found) {
            // Acceptance removed his cities and certificates and left two result reports.
            if (!m_jobs.empty())
                addReports(id, r.pick(m_jobs), "SysAdmin", {"Employee", "Employer"}, true, summary);
            return;
        }
        addCities(id, home, summary);
        const int certificates = r.below(4);
        for (int c = 0; c < certificates; ++c) {
            m_degree.run({id, r.between(1, m_degreeCount), orNull(r.percent(5), QString(trade.major))});
            ++summary.certificates;
        }
        if (m_openJobs.empty())
            return;
        const int roll = r.below(100);
        if (roll < 2)
            addReports(id, r.pick(m_openJobs), "Employee", {"SysAdmin", "Employer"}, false, summary);
        else if (roll < 3)
            addReports(id, r.pick(m_openJobs), "Employer", {"SysAdmin", "Employee"}, false, summary);
        else if (roll < 4)
            addReports(id, r.pick(m_openJobs), "SysAdmin", {"Employee", "Employer"}, false, summary);
    }

    void addCities(qint64 id, const QString& home, Summary& summary)
    {
        QStringList chosen{home};
        const int count = m_random.between(1, 4);
        while (chosen.size() < count) {
            const QString next = city();
            if (!chosen.contains(next))
                chosen << next;
        }
        for (const QString& name : chosen)
            m_city.run({id, name});
        summary.cities += chosen.size();
    }

    void addReports(qint64 employeeId, const OpenJob& job, const QString& from, const QStringList& recipients,
                    bool accept, Summary& summary)
    {
        const QString date = reportDate(m_random);
        for (const QString& recipient : recipients) {
            m_report.run({employeeId, job.employerId, job.id, from, accept, date, recipient});
            ++summary.reports;
        }
    }

    Random m_random;
    QStringList m_cities;
    int m_degreeCount;
    Insert m_employer;
    Insert m_job;
    Insert m_employee;
    Insert m_city;
    Insert m_degree;
    Insert m_report;
    std::vector<OpenJob> m_jobs;
    std::vector<OpenJob> m_openJobs;
};

} // namespace

QString passwordFor(qint64 id)
{
    return QString("karvel%1").arg(id % 10);
}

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
    if (options.employees < 0 || options.employers < 0)
        throw DbError("The numbers of job seekers and employers cannot be negative.");
    Summary summary;
    Transaction transaction;
    {
        Filler filler(options);
        filler.addEmployers(options.employers, summary);
        filler.addEmployees(options.employees, summary);
        filler.flush();
    }
    Database::continueKeysAfterLargest();
    transaction.commit();
    return summary;
}

} // namespace Generator
