/*
 * Fills throwaway databases with the agency's data generator and checks the rows with SQL,
 * directly and through the generate command. Rules are mostly tested by counting the rows that
 * break them and expecting 0, next to counts that must be above 0 so that empty tables cannot
 * pass. The tests of repeatability go another way: they turn the whole database into lines of text
 * with dumpAll and compare the lists, so whatever may differ between engines or runs has to be
 * levelled in cellText or sorted first. The command's tests judge exit status and output, then
 * open the folder to see what was written.
 */
#include "admin/Generator.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "database/PasswordHash.h"
#include "support/TallyCheck.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <numeric>

using TestSupport::AdminOutcome;
using TestSupport::runAdmin;
using TestSupport::TestDatabase;

namespace {

// The moment at which a generated history ends. It is fixed because the dates in the rows depend
// on it: two dumps taken against a moving clock would differ.
const QDateTime kReferenceTime = QDateTime::fromString("2026-12-15T12:00:00Z", Qt::ISODate);

// A cell as every engine shows it: flags as 0 and 1, NULL as "NULL", a password only
// as expired or not (a hash's salt is random).
QString cellText(const QSqlRecord& record, int c)
{
    const QVariant cell = record.value(c);
    if (cell.isNull())
        return "NULL";
    // The NULL test above comes first, so a NULL password shows as NULL and is not taken for a
    // hash.
    if (record.fieldName(c) == "Password")
        return cell.toString() == "out" ? "out" : "hash";
    // PostgreSQL hands a flag over as a bool and SQLite as an integer. Writing true as 1 makes
    // both the same text.
    return cell.typeId() == QMetaType::Bool ? QString::number(int(cell.toBool())) : cell.toString();
}

// Every row of every table, each table in key order.
QStringList dumpAll()
{
    QStringList all;
    for (const Schema::Table& table : Schema::tables()) {
        // Null for a table without a generated key. The query then has no ORDER BY and its rows
        // are sorted as text further down.
        const Schema::Column* key = Schema::generatedKey(table.name);
        QSqlQuery query(Database::connection());
        // QVERIFY cannot be used here, because on failure it returns without a value and this
        // function returns a list. A failed query therefore ends the whole test program.
        if (!query.exec("SELECT * FROM " + Schema::sqlName(table.name) +
                        (key ? " ORDER BY " + Schema::sqlName(key->name) : QString())))
            qFatal("%s", qPrintable(query.lastError().text()));
        QStringList rows;
        while (query.next()) {
            QStringList cells;
            for (int c = 0; c < query.record().count(); ++c)
                cells << cellText(query.record(), c);
            // The table's name leads each line, so a mismatch between two dumps shows where it
            // lies.
            rows << table.name + ": " + cells.join('|');
        }
        // Rows without a key of their own are sorted here: the engines collate text differently.
        if (!key)
            rows.sort();
        all += rows;
    }
    return all;
}

// Generates 120 job seekers and 30 employers in a database of its own and returns the dump. Seed
// and reference time are the only inputs that vary, so a difference between two results comes from
// them.
QStringList generated(quint64 seed, const QDateTime& referenceTime = kReferenceTime)
{
    TestDatabase db;
    Generator::generate({120, 30, seed, referenceTime});
    return dumpAll();
}

// With UTC, Qt::ISODate ends the text in Z, as in 2026-12-15T12:00:00Z. Texts of this one form
// sort in time order, which the comparisons with SentAt and DecidedAt depend on.
QString iso(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

} // namespace

// The data generator of the administration tool.
class TestGenerate : public QObject
{
    Q_OBJECT

private slots:
    void rowsStayInTheirRanges();
    void passwordsFollowTheRule();
    void historyFollowsThePlacements();
    void runningCountsMatchTheTables();
    void sameSeedSameRows();
    void sameRowsOnBothEngines();
    void commandCreatesThenAppends();
    void commandRefusesAccountsItDidNotMake_data();
    void commandRefusesAccountsItDidNotMake();
    void badUsage_data();
    void badUsage();
};

void TestGenerate::rowsStayInTheirRanges()
{
    TestDatabase db;
    // The options are job seekers, employers, seed and reference time, in that order. The time is
    // left out here, so no check below may count on a certain date.
    const Generator::Summary summary = Generator::generate({400, 80, 3});
    QCOMPARE(db.count("Employee"), 400);
    QCOMPARE(db.count("Employer"), 80);
    // The database is new, so the keys run from 1 to the number of job seekers.
    QCOMPARE(summary.firstEmployee, 1);
    QCOMPARE(summary.lastEmployee, 400);
    QCOMPARE(db.count("Job"), int(summary.jobs));
    QCOMPARE(db.count("Report"), int(summary.reports));

    // Jobs per employer 1-5, cities per unplaced job seeker 1-4 and distinct,
    // certificates 0-3; a placed job seeker has neither cities nor certificates.
    QCOMPARE(db.count("Employer", "(SELECT count(*) FROM Job WHERE EmployerID = Employer.ID) NOT BETWEEN 1 AND 5"), 0);
    QCOMPARE(db.count("Employee", "Found = FALSE AND (SELECT count(*) FROM Employee_City "
                                  "WHERE EmployeeID = Employee.ID) NOT BETWEEN 1 AND 4"),
             0);
    // GROUP BY 1, 2 groups by the two selected columns. A job seeker with the same city twice
    // forms a group of 2 and is counted.
    QCOMPARE(db.scalar("SELECT count(*) FROM (SELECT EmployeeID, City FROM Employee_City GROUP BY 1, 2 "
                       "HAVING count(*) > 1) AS pairs")
                 .toInt(),
             0);
    QCOMPARE(db.count("Employee", "(SELECT count(*) FROM Employee_Degree WHERE EmployeeID = Employee.ID) > 3"), 0);
    QVERIFY(db.count("Employee", "NOT EXISTS (SELECT 1 FROM Employee_Degree WHERE EmployeeID = Employee.ID)") > 0);
    // Without at least one placed job seeker the next check would pass on nothing.
    QVERIFY(db.count("Employee", "Found = TRUE") > 0);
    QCOMPARE(db.count("Employee_City", "EmployeeID IN (SELECT ID FROM Employee WHERE Found = TRUE)"), 0);

    // Links hold: reference values exist, reports name a job of their employer.
    QCOMPARE(db.count("Employee_City", "City NOT IN (SELECT Name FROM City)"), 0);
    QCOMPARE(db.count("Job", "Location NOT IN (SELECT Name FROM City)"), 0);
    QCOMPARE(db.count("Employee_Degree", "DegreeID NOT IN (SELECT ID FROM Degree)"), 0);
    // A report is counted if its job belongs to another employer or does not exist, or if its job
    // seeker does not exist.
    QCOMPARE(db.count("Report", "NOT EXISTS (SELECT 1 FROM Job WHERE Job.ID = JobID AND Job.EmployerID = "
                                "Report.EmployerID) OR EmployeeID NOT IN (SELECT ID FROM Employee)"),
             0);
    // For and From are SQL keywords and must be quoted as column names. Both kinds of report have
    // to occur: those to the operator not yet accepted, and acceptances sent by him.
    QVERIFY(db.count("Report", "\"For\" = 'SysAdmin' AND Accept = FALSE") > 0);
    QVERIFY(db.count("Report", "\"From\" = 'SysAdmin' AND Accept = TRUE") > 0);

    // Each requirement of a job is sometimes set and sometimes NULL; no major without a degree.
    for (const QString column : {"Location", "Salary", "Min. Age", "Max. Age", "Sex", "Min. Experience Years",
                                 "Degree", "Major", "Experties", "Shift1"}) {
        // Names such as Min. Age hold a dot and a space, so they go into the SQL only through
        // sqlName.
        const QString quoted = Schema::sqlName(column);
        QVERIFY2(db.count("Job", quoted + " IS NULL") > 0, qPrintable(column));
        QVERIFY2(db.count("Job", quoted + " IS NOT NULL") > 0, qPrintable(column));
    }
    QCOMPARE(db.count("Job", "Degree IS NULL AND Major IS NOT NULL"), 0);
    QVERIFY(db.count("Job", "Requests = 0") > 0);
    QCOMPARE(db.count("Job", "Requests < 0 OR Filled < 0"), 0);
    // Experience cannot start before 18: at 25 a job seeker may have at most 7 years.
    QCOMPARE(db.count("Employee", "Age NOT BETWEEN 18 AND 64 OR ExperienceYears > Age - 18"), 0);
    // Comparing two conditions with <> finds the rows where just one holds: married without a
    // child number, or unmarried with one.
    QCOMPARE(db.count("Employee", "(Married = TRUE) <> (\"Child Number\" IS NOT NULL)"), 0);
    // Only an employer without an open job has expired.
    QCOMPARE(db.count("Employer", "\"Password\" = 'out' AND EXISTS (SELECT 1 FROM Job WHERE EmployerID = "
                                  "Employer.ID AND Requests > 0)"),
             0);
}

void TestGenerate::passwordsFollowTheRule()
{
    TestDatabase db;
    Generator::generate({30, 12, 5});
    for (const QString table : {"Employee", "Employer"}) {
        QSqlQuery query(Database::connection());
        QVERIFY(query.exec("SELECT ID, \"Password\" FROM " + table));
        while (query.next()) {
            const qint64 id = query.value(0).toLongLong();
            const QString stored = query.value(1).toString();
            // The mark of an expired account takes the place of the hash, so there is nothing to
            // verify.
            if (stored == "out")
                continue;
            // The password follows from the ID alone, so job seeker 5 and employer 5 share one.
            // The table's name is only the message on failure.
            QVERIFY2(PasswordHash::verify(Generator::passwordFor(id), stored), qPrintable(table));
            // The next ID's password must fail. This catches a verify that accepts anything, and
            // one password given to everybody.
            QVERIFY(!PasswordHash::verify(Generator::passwordFor(id + 1), stored));
        }
    }
    QVERIFY(Generator::passwordFor(1207).size() >= 5);
}

void TestGenerate::historyFollowsThePlacements()
{
    TestDatabase db;
    const Generator::Summary summary = Generator::generate({1500, 150, 2, kReferenceTime});
    QCOMPARE(db.count("Decision"), int(summary.decisions));

    // Each placed job seeker has his one acceptance, and no job more than its filled positions.
    QVERIFY(db.count("Employee", "Found = TRUE") > 10);
    // CASE gives the number of acceptances expected, 1 or 0. The check so catches a placed job
    // seeker with none or two, and also an unplaced one who has any.
    QCOMPARE(db.count("Employee", "(SELECT count(*) FROM Decision WHERE EmployeeID = Employee.ID AND "
                                  "Outcome = 'accepted') <> (CASE WHEN Found = TRUE THEN 1 ELSE 0 END)"),
             0);
    // Filled may be larger than the number of acceptances but not smaller: 3 filled with 2
    // accepted passes, 1 filled with 2 accepted is counted.
    QCOMPARE(db.count("Job", "Filled < (SELECT count(*) FROM Decision WHERE JobID = Job.ID AND "
                             "Outcome = 'accepted')"),
             0);
    // The copied names are those of the rows the decision names.
    QCOMPARE(db.count("Decision", "NOT EXISTS (SELECT 1 FROM Employee, Employer, Job WHERE "
                                  "Employee.ID = Decision.EmployeeID AND Job.ID = Decision.JobID AND "
                                  "Employer.ID = Decision.EmployerID AND Job.EmployerID = Employer.ID AND "
                                  "EmployeeName = \"First Name\" || ' ' || \"Last Name\" AND "
                                  "COALESCE(RequestedJob, '') = COALESCE(Employee.Job, '') AND "
                                  "EmployerTitle = Employer.Title AND JobTitle = Job.Job AND "
                                  "COALESCE(JobLocation, '') = COALESCE(Job.Location, ''))"),
             0);
    // Result reports were sent at their decision; every report's day is that of its sending time.
    QCOMPARE(db.count("Report", "\"From\" = 'SysAdmin' AND NOT EXISTS (SELECT 1 FROM Decision WHERE "
                                "Decision.EmployeeID = Report.EmployeeID AND Decision.JobID = Report.JobID AND "
                                "DecidedAt = SentAt AND (Outcome = 'accepted') = Accept)"),
             0);
    // substr counts from 1, so the pieces of 2026-12-02T10:00:00Z are day 02, month 12 and year
    // 26, giving 02-12-26.
    QCOMPARE(db.scalar("SELECT count(*) FROM Report WHERE SentAt IS NULL OR SentAt > ? OR \"Date\" <> "
                       "substr(SentAt, 9, 2) || '-' || substr(SentAt, 6, 2) || '-' || substr(SentAt, 3, 2)",
                       {iso(kReferenceTime)})
                 .toInt(),
             0);

    // Decisions of some 18 months before the reference time, keyed in time order, a share
    // of them rejections, each after a wait of days to weeks, mostly short ones.
    const QList<QVariantMap> decisions =
        TestSupport::rows("SELECT Outcome, RequestedAt, DecidedAt FROM Decision ORDER BY ID");
    QSet<QString> months;
    QList<qint64> waits;
    int rejected = 0;
    QString previous;
    for (const QVariantMap& decision : decisions) {
        const QString decidedAt = decision["DecidedAt"].toString();
        const QDateTime decided = QDateTime::fromString(decidedAt, Qt::ISODate);
        // Reading the time and writing it again must give the same text. Only then does the
        // comparison of texts on the next line stand for one of times.
        QCOMPARE(iso(decided), decidedAt);
        QVERIFY(decidedAt >= previous);
        // 549 days are 18 months of 30.5 days.
        QVERIFY(decided <= kReferenceTime && decided > kReferenceTime.addDays(-549));
        previous = decidedAt;
        // The first seven characters are year and month, as in 2026-12, so the set counts the
        // calendar months that have a decision.
        months << decidedAt.left(7);
        waits << QDateTime::fromString(decision["RequestedAt"].toString(), Qt::ISODate).secsTo(decided);
        rejected += decision["Outcome"].toString() == "rejected";
    }
    // The span touches 19 calendar months, June 2025 to December 2026, and 15 of them must have a
    // decision. This also stops an empty history before the first and last wait are read below.
    QVERIFY2(months.size() >= 15, qPrintable(QString::number(months.size())));
    // Of 100 decisions, 21 to 59 may be rejections.
    QVERIFY(rejected > decisions.size() / 5 && rejected < decisions.size() * 3 / 5);
    // After sorting, the first, last and middle elements are the shortest, longest and median
    // wait.
    std::sort(waits.begin(), waits.end());
    const qint64 day = 24 * 3600;
    QVERIFY(waits.first() >= day && waits.last() <= 62 * day);
    // The start value sets the type of the sum. With a plain 0 it would be an int, which about 400
    // waits of 62 days, counted in seconds, overflow.
    const qint64 mean = std::accumulate(waits.begin(), waits.end(), qint64(0)) / waits.size();
    // A median below the mean says that most waits are short and a few long ones pull the mean up.
    // Waits of 2, 3, 4, 5 and 40 days have the median 4 and the mean 10.8.
    QVERIFY(waits[waits.size() / 2] < mean);
}

// Compares the kept tallies with the tables twice, after a bulk load and after single inserts,
// since the two are counted in different ways.
void TestGenerate::runningCountsMatchTheTables()
{
    TestDatabase db;
    Generator::generate({400, 80, 7});
    KARVEL_COMPARE_TALLIES();
    // Two empty tallies would compare as equal, so both must hold something.
    QVERIFY(!TallyCheck::keptWaiting().isEmpty());
    QVERIFY(!TallyCheck::keptOpen().isEmpty());
    // The load counted once at its end; the database keeps counting after it.
    db.addEmployee({{"Job", "Cook"}});
    db.addJob(db.addEmployer(), {{"Location", "Oslo"}, {"Requests", 2}});
    KARVEL_COMPARE_TALLIES();
}

void TestGenerate::sameSeedSameRows()
{
    const QStringList first = generated(11);
    // The dump must have a fair size, or the comparisons below would say little.
    QVERIFY(first.size() > 300);
    QCOMPARE(generated(11), first);
    // Seed and reference time are changed one at a time, so each is shown to matter by itself.
    QVERIFY(generated(12) != first);
    QVERIFY(generated(11, kReferenceTime.addDays(1)) != first);
}

void TestGenerate::sameRowsOnBothEngines()
{
    if (!TestSupport::onPostgres())
        QSKIP("Compares with a PostgreSQL database; the PostgreSQL half runs it.");
    const Generator::Options options{300, 40, 9, kReferenceTime};
    QStringList onPostgres;
    {
        // The block destroys this database before the program's connection is opened on the SQLite
        // folder below.
        TestDatabase db;
        Generator::generate(options);
        onPostgres = dumpAll();
    }
    QTemporaryDir dir;
    // The folder starts empty, so the database has to be created before it can be opened.
    Database::create(dir.path());
    Database::open(dir.path());
    Generator::generate(options);
    const QStringList onSqlite = dumpAll();
    // Closed before the checks, because a failed check returns at once and the temporary folder is
    // removed on return.
    Database::close();

    QVERIFY(onSqlite.size() > 1000);
    QCOMPARE(onSqlite, onPostgres);
}

void TestGenerate::commandCreatesThenAppends()
{
    QTemporaryDir dir;
    const QString target = dir.filePath("agency");
    // The same list serves all three runs, so only the added --append tells the third from the
    // refused second.
    const QStringList arguments{"generate", target, "--employees", "50", "--employers", "10", "--seed", "4",
                                "--as-of", "2025-03-01T00:00:00Z"};
    const AdminOutcome created = runAdmin(arguments);
    QCOMPARE(created.status, 0);
    QVERIFY(QFileInfo::exists(Database::filePath(target)));
    QVERIFY(created.out.contains("IDs 1 to 50"));
    QVERIFY(created.out.contains("karvel"));
    QVERIFY(created.err.isEmpty());
    // Its own accounts are accounts too: adding more takes --append.
    const AdminOutcome refused = runAdmin(arguments);
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains("--append"), qPrintable(refused.err));
    const AdminOutcome appended = runAdmin(arguments + QStringList{"--append"});
    QCOMPARE(appended.status, 0);
    // The second batch takes the keys after the first: 50 existing job seekers, then 51 to 100.
    QVERIFY2(appended.out.contains("IDs 51 to 100"), qPrintable(appended.out));

    Database::open(target);
    QSqlQuery query(Database::connection());
    QVERIFY(query.exec("SELECT count(*), min(ID), max(ID) FROM Employee") && query.next());
    QCOMPARE(query.value(0).toInt(), 100);
    QVERIFY(query.exec("SELECT count(*) FROM Employer") && query.next());
    QCOMPARE(query.value(0).toInt(), 20);
    // The appended batch links only to its own rows.
    QVERIFY(query.exec("SELECT count(*) FROM Report WHERE EmployeeID > 50 AND EmployerID <= 10") && query.next());
    // The first batch has employers 1 to 10 and the second 11 to 20. A report joining job seeker
    // 51 to employer 3 would be counted.
    QCOMPARE(query.value(0).toInt(), 0);
    // The history ends at the time given.
    QVERIFY(query.exec("SELECT count(*), max(SentAt) FROM Report") && query.next());
    // Needed for the next check: max() over no rows is NULL, which reads as an empty text and
    // sorts before any date.
    QVERIFY(query.value(0).toInt() > 0);
    QVERIFY(query.value(1).toString() <= "2025-03-01T00:00:00Z");
    Database::close();
}

void TestGenerate::commandRefusesAccountsItDidNotMake_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("a job seeker") << "Employee";
    QTest::newRow("an employer") << "Employer";
}

void TestGenerate::commandRefusesAccountsItDidNotMake()
{
    QFETCH(QString, table);
    if (TestSupport::onPostgres())
        QSKIP("The command takes a SQLite folder; the generator's own tests run on both engines.");
    TestDatabase db;
    // One account in either table must be enough for the command to refuse, so each row of data
    // fills just one of them.
    if (table == "Employee")
        db.addEmployee();
    else
        db.addEmployer();
    const QString directory = db.directory();
    const QStringList arguments{"generate", directory, "--employees", "20", "--employers", "5"};

    const AdminOutcome refused = runAdmin(arguments);
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains("already holds accounts") && refused.err.contains("--append"),
             qPrintable(refused.err));
    QVERIFY(refused.out.isEmpty());
    Database::open(directory);
    // The sum is 1 whichever table was filled: the refused run added nothing.
    QCOMPARE(db.count("Employee") + db.count("Employer"), 1);
    QCOMPARE(db.count("Job") + db.count("Report"), 0);

    QCOMPARE(runAdmin(arguments + QStringList{"--append"}).status, 0);
    Database::open(directory);
    // The one account made here, 20 job seekers and 5 employers.
    QCOMPARE(db.count("Employee") + db.count("Employer"), 26);
}

// DIR stands for the target folder. The temporary folder does not exist yet when these rows are
// built, so badUsage puts the path in.
void TestGenerate::badUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no directory") << QStringList{"generate"};
    QTest::newRow("count without number") << QStringList{"generate", "DIR", "--employees"};
    QTest::newRow("negative count") << QStringList{"generate", "DIR", "--employees", "-5"};
    QTest::newRow("not a number") << QStringList{"generate", "DIR", "--employers", "ten"};
    QTest::newRow("unknown option") << QStringList{"generate", "DIR", "--jobs", "3"};
    QTest::newRow("too many") << QStringList{"generate", "DIR", "--employers", "100000001"};
    QTest::newRow("append with a value") << QStringList{"generate", "DIR", "--append=yes"};
    QTest::newRow("two directories") << QStringList{"generate", "DIR", "DIR"};
    QTest::newRow("not a time") << QStringList{"generate", "DIR", "--as-of", "yesterday"};
}

void TestGenerate::badUsage()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    // Replaces DIR inside every argument, so the row with two directories gets the same path twice
    // and the row without one is left as it is.
    arguments.replaceInStrings("DIR", dir.filePath("agency"));
    const AdminOutcome outcome = runAdmin(arguments);
    // Wrong usage ends with 2, apart from the 1 of a run that was understood but refused.
    QCOMPARE(outcome.status, 2);
    QVERIFY(!outcome.err.isEmpty());
    // The arguments must be judged before anything is created on disk.
    QVERIFY(!QFileInfo::exists(dir.filePath("agency")));
}

KARVEL_TEST_MAIN(TestGenerate)
#include "tst_generate.moc"
