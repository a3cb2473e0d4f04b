/*
 * Checks the operator's statistics twice over: as figures read straight from the database, and as
 * the window that shows and exports them. A test fills its own TestDatabase, calls
 * StatisticsFigures::read with a fixed time, and compares tables flattened by lines() with text
 * built by monthLines() or numbered(). Tests of kept figures also look into DecisionMonth, where
 * FiguresAt and Changes tell whether a month's stored counts still hold. Window tests go through
 * Forms and a UiScript, whose modal handlers and save answers must be queued before the window is
 * shown, because the handler is what closes it.
 */
#include "app/Forms.h"
#include "database/Database.h"
#include "database/Tally.h"
#include "navigation/SysOpHomeU.h"
#include "session/Global.h"
#include "statistics/StatisticsU.h"
#include "statistics/logic/StatisticsFigures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimeZone>

using TestSupport::child;
using TestSupport::TestDatabase;
using TestSupport::UiScript;

namespace {

// "Now" in the tests, and the twelve months that end with it.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
// Must stay in step with kNow: the last entry is its month, and monthLines() builds the expected
// rows from this list in this order.
const QStringList kMonths = {"2025-04", "2025-05", "2025-06", "2025-07", "2025-08", "2025-09",
                             "2025-10", "2025-11", "2025-12", "2026-01", "2026-02", "2026-03"};

// Leaving out `requestedAt` binds a typed null, so the row has no request time. Such a decision
// still counts as accepted or rejected but adds nothing to the median.
void addDecision(TestDatabase& db, const QString& outcome, const QString& decidedAt,
                 const QVariant& requestedAt = QVariant(QMetaType::fromType<QString>()))
{
    // The IDs are fixed at 1 and no employee, employer or job is created for them, so the figures
    // by month are tested on Decision rows alone.
    db.exec("INSERT INTO Decision (Outcome, RequestedBy, EmployeeID, EmployerID, JobID, EmployeeName, RequestedJob,"
            " EmployerTitle, JobTitle, JobLocation, RequestedAt, DecidedAt, DeskHost, DeskUser)"
            " VALUES (?, 'Employee', 1, 1, 1, 'Ann Lee', 'Driver', 'Acme', 'Driver', 'Paris', ?, ?, 'desk', 'op')",
            {outcome, requestedAt, decidedAt});
}

// A decision in `month` ("2026-02") taken `hours` after its request.
void addDecisionAfter(TestDatabase& db, const QString& month, int hours)
{
    // The decision is pinned to noon on the 20th, so `month` settles the month it counts in,
    // however long the wait. A wait of 2400 hours puts the request 100 days earlier, in another
    // month, and the decision stays where it was.
    const QDateTime decided = QDateTime::fromString(month + "-20T12:00:00Z", Qt::ISODate);
    // The LL keeps the product in 64 bits, the type addSecs takes. For 36 hours it subtracts
    // 129600 seconds: a decision at noon on 20 February was requested at midnight starting the
    // 19th.
    const QDateTime requested = decided.addSecs(-3600LL * hours);
    addDecision(db, "accepted", decided.toString(Qt::ISODate), requested.toString(Qt::ISODate));
}

// Each row as its cells joined by commas; a null cell is empty.
QStringList lines(const FigureTable& table)
{
    // The header is the first line, so a single comparison covers column titles, row order and
    // cells.
    QStringList result{table.header.join(',')};
    for (const QVariantList& row : table.rows) {
        QStringList cells;
        for (const QVariant& cell : row)
            cells << cell.toString();
        result << cells.join(',');
    }
    return result;
}

// What the tables by month show: the decisions and the median days.
QStringList monthFigures(const StatisticsFigures& figures)
{
    // Both tables go into one list, so a comparison notices a change in the counts as well as one
    // in the medians alone.
    return lines(figures.decisions) + lines(figures.daysToDecision);
}

// What the tables by month show with every month counted afresh from the decisions.
QStringList countedAfresh(TestDatabase& db)
{
    // A null FiguresAt marks a month as not counted, which makes the next read count it from
    // Decision. This overwrites what was kept, so a test must read the kept figures before it
    // calls this.
    db.exec("UPDATE DecisionMonth SET FiguresAt = NULL");
    return monthFigures(StatisticsFigures::read(kNow));
}

// The lines of a table by month: `figures` maps months to their cells, every other
// month shows `otherwise`.
QStringList monthLines(const QString& header, const QMap<QString, QString>& figures, const QString& otherwise)
{
    // Months left out of `figures` still get a line, since the tables show all twelve. A key
    // outside kMonths is silently dropped, so a misspelt month shows up as a failed comparison and
    // not as an extra row.
    QStringList result{header};
    for (const QString& month : kMonths)
        result << month + ',' + figures.value(month, otherwise);
    return result;
}

// The role is set directly, without a login, for tests that open the statistics from the
// operator's home window.
void signInOperator()
{
    Global().UserRole = Role::SysAdmin;
    Global().UserID = -1;
}

// The agency's live tables for the top-15 figures: open positions by city and
// waiting job seekers by requested job, with ties and rows that must not count.
void addLiveRows(TestDatabase& db)
{
    // Expected by city: Paris 3 + 2 = 5 and Lyon 5, a tie that the name settles. The sum is over
    // Requests, not over the number of jobs.
    const qint64 active = db.addEmployer();
    db.addJob(active, {{"Location", "Paris"}, {"Requests", 3}});
    db.addJob(active, {{"Location", "Paris"}, {"Requests", 2}});
    db.addJob(active, {{"Location", "Lyon"}, {"Requests", 5}});
    // Nice has no open request left, only filled ones, so the city must not appear with a zero.
    db.addJob(active, {{"Location", "Nice"}, {"Requests", 0}, {"Filled", 4}});
    // A job without a city would lead the list with 7 if nulls formed a group of their own.
    db.addJob(active, {{"Location", QVariant(QMetaType::fromType<QString>())}, {"Requests", 7}});
    // With Lyon, Paris and "aarau" these make 17 cities, two more than the list holds. City14 and
    // "aarau" are the ones that must drop out.
    for (int i = 1; i <= 14; ++i)
        db.addJob(active, {{"Location", QString("City%1").arg(i, 2, 10, QChar('0'))}});
    // Before every "City" by the database's locale, after them by bytes: cut from the 15.
    db.addJob(active, {{"Location", "aarau"}});
    // An employer whose Password is 'out' counts as expired. Its 9 requests would put Zurich
    // first, and its 4 in Lyon would break the tie with Paris, so a missing filter shows either
    // way.
    const qint64 expired = db.addEmployer({{"Title", "Gone"}});
    db.exec("UPDATE Employer SET \"Password\" = 'out' WHERE ID = ?", {expired});
    db.addJob(expired, {{"Location", "Zurich"}, {"Requests", 9}});
    db.addJob(expired, {{"Location", "Lyon"}, {"Requests", 4}});
    // Rows no list shows, as an import or a hand edit may leave them: a job whose
    // employer does not exist, an expired job seeker who was never placed.
    db.addJob(expired + 1000, {{"Location", "Lyon"}, {"Requests", 8}});
    // Were this job seeker counted, Welder would reach 3 and tie with Cook and Driver.
    db.addEmployee({{"Job", "Welder"}, {"Password", "out"}});

    // Cook and Driver tie at 3 waiting. One of the three welders is already placed, which leaves
    // 2.
    for (int i = 0; i < 3; ++i) {
        db.addEmployee({{"Job", "Driver"}});
        db.addEmployee({{"Job", "Cook"}});
        db.addEmployee({{"Job", "Welder"}, {"Found", i == 0}});
    }
    // The only "Baker" is placed, so that job has nobody waiting and gets no row. The "baker"
    // added at the end is a different text and is not merged with it.
    db.addEmployee({{"Job", "Baker"}, {"Found", true}});
    db.addEmployee({{"Job", QVariant(QMetaType::fromType<QString>())}});
    // Thirteen jobs with one job seeker apiece, plus "baker", compete for the twelve places left
    // after Cook, Driver and Welder. By bytes a small letter sorts after "Job13", so Job13 and
    // "baker" are cut.
    for (int i = 1; i <= 13; ++i)
        db.addEmployee({{"Job", QString("Job%1").arg(i, 2, 10, QChar('0'))}});
    db.addEmployee({{"Job", "baker"}});
}

// Builds the expected tail of a top-15 table, both ends included. Padding to two digits makes the
// order of the bytes the order of the numbers: City09 comes before City10, where City9 would come
// after it.
QStringList numbered(const QString& prefix, int from, int to, const QString& value)
{
    QStringList result;
    for (int i = from; i <= to; ++i)
        result << QString("%1%2,%3").arg(prefix).arg(i, 2, 10, QChar('0')).arg(value);
    return result;
}

} // namespace

// The operator's statistics: the figures on both engines, the window, its tables and
// their export.
class TestStatistics : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared and feeds a test from the slot of the same
    // name ending in _data. Since a test makes its own TestDatabase, none relies on rows left by
    // another.
    void decisionsPerMonth();
    void monthsEndWithTheCurrentMonthInUtc_data();
    void monthsEndWithTheCurrentMonthInUtc();
    void medianDaysToDecision_data();
    void medianDaysToDecision();
    void waitOfTimesInEveryForm_data();
    void waitOfTimesInEveryForm();
    void monthsThatAreOverAreCountedOnce();
    void keptFiguresFollowEveryChange_data();
    void keptFiguresFollowEveryChange();
    void countsMadeAfreshKeepEveryMonth_data();
    void countsMadeAfreshKeepEveryMonth();
    void topFifteen();
    void homeOpensStatisticsBesideItsButtons();
    void figuresReadAfreshAtEachShowing();
    void closeAndEsc_data();
    void closeAndEsc();
    void tablesForScreenReaders();
    void exportWritesTheTable_data();
    void exportWritesTheTable();
    void readErrorShowsABoxAndNoWindow();
};

// Both ends of the window are tried to the second: the last second of March 2025 is out and the
// next one is in, the last second of March 2026 is in and the next one is out.
void TestStatistics::decisionsPerMonth()
{
    TestDatabase db;
    addDecision(db, "accepted", "2025-03-31T23:59:59Z"); // before the first month
    addDecision(db, "accepted", "2025-04-01T00:00:00Z");
    addDecision(db, "accepted", "2025-06-10T08:00:00Z");
    addDecision(db, "accepted", "2025-06-30T22:00:00Z");
    addDecision(db, "rejected", "2025-06-11T08:00:00Z");
    addDecision(db, "rejected", "2026-03-31T23:59:59Z");
    addDecision(db, "accepted", "2026-04-01T00:00:00Z"); // after the current month

    const StatisticsFigures figures = StatisticsFigures::read(kNow);
    // A placement is an accepted decision, so the rejection in March 2026 leaves that month at 0
    // here while the decisions table shows "0,1" for it.
    QCOMPARE(lines(figures.placements), monthLines("Month,Placements", {{"2025-04", "1"}, {"2025-06", "2"}}, "0"));
    QCOMPARE(lines(figures.decisions),
             monthLines("Month,Accepted,Rejected", {{"2025-04", "1,0"}, {"2025-06", "2,1"}, {"2026-03", "0,1"}},
                        "0,0"));
}

void TestStatistics::monthsEndWithTheCurrentMonthInUtc_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("March") << kNow << "2025-04" << "2026-03";
    // Midnight on 1 January already belongs to the new year, so the twelve months reach back to
    // February.
    QTest::newRow("first instant of a year") << QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)
                                             << "2025-02" << "2026-01";
    // Still December in UTC.
    QTest::newRow("new year east of Greenwich")
        << QDateTime(QDate(2026, 1, 1), QTime(1, 30), QTimeZone(2 * 3600)) << "2025-01"
        << "2025-12";
}

void TestStatistics::monthsEndWithTheCurrentMonthInUtc()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, first);
    QFETCH(QString, last);
    // The database stays empty: twelve rows must appear even when no decision exists.
    TestDatabase db;
    const StatisticsFigures figures = StatisticsFigures::read(now);
    for (const FigureTable* table : {&figures.placements, &figures.decisions, &figures.daysToDecision}) {
        QCOMPARE(table->rows.size(), 12);
        QCOMPARE(table->rows.first().value(0).toString(), first);
        QCOMPARE(table->rows.last().value(0).toString(), last);
    }
}

void TestStatistics::medianDaysToDecision_data()
{
    QTest::addColumn<QList<int>>("hours");       // waits of February's decisions
    QTest::addColumn<int>("withoutRequestTime"); // February's decisions whose request time is unknown
    QTest::addColumn<QString>("median");
    // The waits are given out of order on purpose. Sorted they are 24, 48 and 240 hours, and the
    // middle one is 2 days; taking the middle of the unsorted list would give 1.
    QTest::newRow("odd count") << QList<int>{240, 24, 48} << 0 << "2";
    // With an even count the two middle waits are averaged: (48 + 72) / 2 = 60 hours, or 2.5 days.
    QTest::newRow("even count") << QList<int>{24, 240, 72, 48} << 0 << "2.5";
    QTest::newRow("one decision") << QList<int>{36} << 0 << "1.5";
    QTest::newRow("rows without request time ignored") << QList<int>{24, 72} << 3 << "2";
    // Without a single known wait the cell stays empty. A 0 would claim decisions taken at once.
    QTest::newRow("only rows without request time") << QList<int>{} << 2 << "";
    // The average of 1 and 2 hours is 1.5 hours, or 0.0625 days, which rounds up to 0.1.
    QTest::newRow("rounded to a tenth of a day") << QList<int>{1, 2} << 0 << "0.1";
}

void TestStatistics::medianDaysToDecision()
{
    QFETCH(QList<int>, hours);
    QFETCH(int, withoutRequestTime);
    QFETCH(QString, median);
    TestDatabase db;
    for (int wait : hours)
        addDecisionAfter(db, "2026-02", wait);
    // Each of these would shift the median if a missing request time were read as a wait of zero.
    for (int i = 0; i < withoutRequestTime; ++i)
        addDecision(db, "rejected", "2026-02-03T10:00:00Z");
    // Each month has a median of its own.
    addDecisionAfter(db, "2025-11", 24 * 100);

    const StatisticsFigures figures = StatisticsFigures::read(kNow);
    QCOMPARE(lines(figures.daysToDecision),
             monthLines("Month,Median days", {{"2025-11", "100"}, {"2026-02", median}}, ""));
}

void TestStatistics::waitOfTimesInEveryForm_data()
{
    // The program writes "YYYY-MM-DDTHH:MM:SSZ"; an import or a hand edit may write
    // another form of ISO 8601, read as the engine reads it.
    QTest::addColumn<QString>("decidedAt");
    QTest::addColumn<QString>("requestedAt");
    QTest::addColumn<QString>("days");
    // From 29 February 2024 to 28 February 2026 is 730 days, with no further leap day in between.
    QTest::newRow("leap day") << "2026-02-28T12:00:00Z" << "2024-02-29T12:00:00Z" << "730";
    // The year 2000 is a leap year although it ends a century. The wait is two seconds short of
    // 9479 days, so it is rounded to the whole number.
    QTest::newRow("leap day of a year divisible by 400")
        << "2026-02-10T23:59:59Z" << "2000-02-29T00:00:01Z" << "9479";
    // A request before the Unix epoch has a negative time in seconds. The wait is 20494.75 days,
    // shown as 20494.8.
    QTest::newRow("before 1970") << "2026-02-10T00:00:00Z" << "1969-12-31T06:00:00Z" << "20494.8";
    QTest::newRow("another era of 400 years") << "2026-02-10T00:00:00Z" << "1600-03-01T00:00:00Z" << "155574";
    // Noon at +02:00 is 10:00 UTC, exactly one day after the request. Ignoring the offset would
    // give 26 hours and show 1.1.
    QTest::newRow("offset from UTC") << "2026-02-20T12:00:00+02:00" << "2026-02-19T10:00:00Z" << "1";
    QTest::newRow("fractions of a second dropped") << "2026-02-20T12:00:00.750Z" << "2026-02-19T12:00:00Z"
                                                   << "1";
}

void TestStatistics::waitOfTimesInEveryForm()
{
    QFETCH(QString, decidedAt);
    QFETCH(QString, requestedAt);
    QFETCH(QString, days);
    TestDatabase db;
    addDecision(db, "accepted", decidedAt, requestedAt);
    const StatisticsFigures figures = StatisticsFigures::read(kNow);
    QCOMPARE(lines(figures.daysToDecision), monthLines("Month,Median days", {{"2026-02", days}}, ""));
}

// A month that is over is counted once and its figures kept; a later opening reads
// them as kept and counts the current month only.
void TestStatistics::monthsThatAreOverAreCountedOnce()
{
    TestDatabase db;
    addDecisionAfter(db, "2025-11", 48);
    addDecisionAfter(db, "2026-03", 24);
    StatisticsFigures::read(kNow);
    // FiguresAt equal to Changes marks the month's figures as up to date. The current month stays
    // null, since more decisions may still arrive in it.
    QVERIFY(db.scalar("SELECT FiguresAt = Changes FROM DecisionMonth WHERE Month = '2025-11'").toBool());
    QVERIFY(db.scalar("SELECT FiguresAt FROM DecisionMonth WHERE Month = '2026-03'").isNull());
    // What shows is what is kept: a kept figure altered in place shows altered.
    db.exec("UPDATE DecisionMonth SET Accepted = 7 WHERE Month = '2025-11'");
    // The second read must pass over November but count March again. The 7 proves the first,
    // because a recount would bring back 1, and the 2 proves the second.
    addDecisionAfter(db, "2026-03", 24);
    const StatisticsFigures figures = StatisticsFigures::read(kNow);
    QCOMPARE(lines(figures.placements), monthLines("Month,Placements", {{"2025-11", "7"}, {"2026-03", "2"}}, "0"));
}

void TestStatistics::keptFiguresFollowEveryChange_data()
{
    // Writes to decisions of months that are over: an import, a hand edit.
    QTest::addColumn<QStringList>("statements");
    const QString insert = "INSERT INTO Decision (Outcome, RequestedBy, EmployeeID, EmployerID, JobID, RequestedAt, "
                           "DecidedAt) VALUES ('accepted', 'Employee', 1, 1, 1, '2025-11-01T00:00:00Z', "
                           "'2025-11-30T00:00:00Z')";
    // This changes the number of accepted decisions only: a wait of 29 days joins 24, 48, 48 and
    // 240 hours, and the median stays at 2 days.
    QTest::newRow("decision added") << QStringList{insert};
    // Here only the median moves. The rejected decision now waited about 33 days, so the middle
    // pair becomes 48 and 240 hours and the median goes from 2 to 6 days.
    QTest::newRow("request time changed")
        << QStringList{"UPDATE Decision SET RequestedAt = '2025-10-01T00:00:00Z' WHERE Outcome = 'rejected'"};
    QTest::newRow("outcome changed")
        << QStringList{"UPDATE Decision SET Outcome = 'rejected' WHERE DecidedAt LIKE '2025-11%'"};
    // One update touches two months, the one the decision leaves and the one it joins, and the
    // kept figures of both must follow.
    QTest::newRow("moved to another month")
        << QStringList{"UPDATE Decision SET DecidedAt = '2025-12-25T00:00:00Z' WHERE Outcome = 'rejected'"};
    QTest::newRow("deleted") << QStringList{"DELETE FROM Decision WHERE DecidedAt LIKE '2025-12%'"};
    // Taking the text after "VALUES " repeats the row, so a single INSERT adds two decisions. The
    // first statement touches all months at once, and the second then changes November again after
    // it has been recounted.
    QTest::newRow("several months at once, twice")
        << QStringList{"UPDATE Decision SET RequestedAt = NULL", insert + ", " + insert.section("VALUES ", 1)};
}

// Whatever writes to the decisions of a month that is over, and however, its figures
// show as counted afresh from the table.
void TestStatistics::keptFiguresFollowEveryChange()
{
    QFETCH(QStringList, statements);
    TestDatabase db;
    for (const int hours : {24, 48, 240})
        addDecisionAfter(db, "2025-11", hours);
    addDecision(db, "rejected", "2025-11-03T10:00:00Z", "2025-11-01T10:00:00Z");
    addDecisionAfter(db, "2025-12", 72);
    addDecisionAfter(db, "2026-03", 24);
    // This first read also makes the months that are over keep their figures. Without it the
    // statements below would have nothing outdated to expose.
    const QStringList before = monthFigures(StatisticsFigures::read(kNow));
    for (const QString& statement : statements) {
        db.exec(statement);
        // The order matters: `kept` has to be read before countedAfresh() clears the marks, or
        // both sides would come from the same recount.
        const QStringList kept = monthFigures(StatisticsFigures::read(kNow));
        QCOMPARE(kept, countedAfresh(db));
        // Guards against a statement that changes nothing, for which the comparison above would
        // hold trivially.
        QVERIFY(kept != before);
    }
}

void TestStatistics::countsMadeAfreshKeepEveryMonth_data()
{
    QTest::addColumn<bool>("upgrade");
    QTest::newRow("a bulk load's counts") << false;
    QTest::newRow("an upgrade from version 7") << true;
}

// A bulk load (the counts made afresh) and the upgrade from version 7 keep the figures
// of every month, and they are those an opening counts from the table.
void TestStatistics::countsMadeAfreshKeepEveryMonth()
{
    QFETCH(bool, upgrade);
    TestDatabase db;
    for (const int hours : {24, 48, 240})
        addDecisionAfter(db, "2025-11", hours);
    addDecision(db, "rejected", "2025-12-03T10:00:00Z", "2025-12-01T10:00:00Z");
    // The waits are 172800 and 345599 seconds, so their average is 259199.5. Both ways of counting
    // must treat the half second alike.
    addDecision(db, "accepted", "2025-12-05T10:00:00Z", "2025-12-01T10:00:01Z"); // a median ending in .5 s
    addDecision(db, "rejected", "2026-01-03T10:00:00Z");                         // no request time
    addDecisionAfter(db, "2026-03", 24);
    // Clears the marks first, so that those found later can only come from the bulk load or the
    // upgrade.
    db.exec("UPDATE DecisionMonth SET FiguresAt = NULL");
    if (upgrade) {
        // Takes the schema back to version 7 in the open database. Closing it and opening the same
        // location again is what sets off the upgrade.
        for (const QString& statement : TestSupport::undoSchemaTo(7, TestSupport::testEngine()))
            db.exec(statement);
        Database::close();
        Database::open(db.location());
    } else {
        // Pausing and resuming with no load in between is enough to make the counts afresh. The
        // pause statements must run before the resume statements, and both run in one transaction.
        Database::transact([&] {
            for (const QString& statement : Tally::pause(Database::engine()) + Tally::resume(Database::engine()))
                db.exec(statement);
        });
    }
    // The four are the months given decisions above. March 2026 is among them, although an
    // ordinary read leaves the current month unmarked. This must be checked before the read below,
    // which could fill in the marks itself.
    QCOMPARE(db.scalar("SELECT count(*) FROM DecisionMonth WHERE FiguresAt = Changes").toInt(), 4);
    const QStringList kept = monthFigures(StatisticsFigures::read(kNow));
    QCOMPARE(kept, countedAfresh(db));
}

void TestStatistics::topFifteen()
{
    TestDatabase db;
    // A server may order texts by a language's rules, which put "aarau" first; the
    // figures keep the order of the bytes on both engines.
    if (TestSupport::onPostgres()) {
        // The ICU root collation makes the sorting by language certain, whatever default the
        // server was set up with.
        db.exec("ALTER TABLE Job ALTER COLUMN Location TYPE text COLLATE \"und-x-icu\"");
        db.exec("ALTER TABLE Employee ALTER COLUMN Job TYPE text COLLATE \"und-x-icu\"");
    }
    addLiveRows(db);
    const StatisticsFigures figures = StatisticsFigures::read(kNow);
    // Lyon precedes Paris by name at 5 each, and thirteen of the fourteen numbered cities fill the
    // list up to fifteen.
    QCOMPARE(lines(figures.openPositions),
             QStringList({"City,Open positions", "Lyon,5", "Paris,5"}) + numbered("City", 1, 13, "1"));
    QCOMPARE(lines(figures.waiting),
             QStringList({"Requested job,Job seekers waiting", "Cook,3", "Driver,3", "Welder,2"}) +
                 numbered("Job", 1, 12, "1"));
}

void TestStatistics::homeOpensStatisticsBesideItsButtons()
{
    TestDatabase db;
    Forms forms;
    TSysOpHome& home = forms.SysOpHome();
    // A fixed size, a shown window and processed events give the layout a chance to settle before
    // the positions of the buttons are compared.
    home.resize(600, 400);
    home.show();
    QCoreApplication::processEvents();
    auto* statistics = child<QPushButton>(home, "StatisticsButton");
    QCOMPARE(statistics->text(), "Statistics");
    QCOMPARE(statistics->accessibleName(), "Statistics");
    QVERIFY(!statistics->isDefault());
    // Below Reports at the top right; Return keeps the bottom corner, Reports stays the default.
    auto* reports = child<QPushButton>(home, "Button3");
    auto* back = child<QPushButton>(home, "Button4");
    QCOMPARE(statistics->x(), reports->x());
    QVERIFY(statistics->y() > reports->y());
    QVERIFY(statistics->geometry().bottom() < back->y());
    QVERIFY(reports->isDefault());
    home.hide();

    signInOperator();
    UiScript ui;
    // The handler is queued before the click that opens the window. It looks at the window while
    // it is up and closes it through its own button.
    ui.onModal("TStatistics", [](Window& w) {
        QCOMPARE(w.windowTitle(), "Statistics");
        QCOMPARE(TestSupport::grid(w, "PlacementsTable")->model()->rowCount(), 12);
        child<QPushButton>(w, "CloseButton")->click();
    });
    statistics->click();
    QCOMPARE(ui.shownWindows, QStringList{"TStatistics"});
    QVERIFY(ui.problems.isEmpty());
    // No pending handler means the window really appeared. Otherwise the checks inside the handler
    // could have been skipped unnoticed.
    QCOMPARE(ui.pendingModals(), 0);
    QVERIFY(ui.messages.isEmpty());
}

void TestStatistics::figuresReadAfreshAtEachShowing()
{
    TestDatabase db;
    Forms forms;
    TStatistics& window = forms.Statistics();
    // Pins the last row to March 2026, so the decision added below lands in it whatever the real
    // date is.
    window.setClock([] { return kNow; });
    UiScript ui;
    QStringList shown;
    // Runs once for each showing. It notes the current month's placements, checks that the first
    // tab is in front, then leaves another tab selected so that the next showing has to reset it.
    const auto look = [&](Window& w) {
        shown << TestSupport::column(TestSupport::grid(w, "PlacementsTable"), 1).last();
        QCOMPARE(child<QTabWidget>(w, "Tabs")->currentIndex(), 0);
        child<QTabWidget>(w, "Tabs")->setCurrentIndex(3);
        w.closeWith(2);
    };
    ui.onModal("TStatistics", look);
    window.showModal();
    addDecision(db, "accepted", "2026-03-09T10:00:00Z");
    // A handler serves one showing, so it is queued again. The same window object is shown twice,
    // which is why figures left over from the first time would be noticed.
    ui.onModal("TStatistics", look);
    window.showModal();
    // The current month goes from 0 to 1 with the decision added between the two showings.
    QCOMPARE(shown, QStringList({"0", "1"}));
    QVERIFY(ui.problems.isEmpty());
}

void TestStatistics::closeAndEsc_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Close") << "Close";
    QTest::newRow("Esc") << "esc";
}

void TestStatistics::closeAndEsc()
{
    QFETCH(QString, how);
    TestDatabase db;
    Forms forms;
    UiScript ui;
    bool closed = false;
    ui.onModal("TStatistics", [&](Window& w) {
        // The label "Close" is mapped to the button's object name, while "esc" has no entry
        // because it stands for the key.
        TestSupport::endWindow(w, TestSupport::grid(w, "PlacementsTable"), how, {{"Close", "CloseButton"}});
        closed = w.isClosed();
    });
    // Both ways of closing must give the same modal result, 2.
    QCOMPARE(forms.Statistics().showModal(), 2);
    QVERIFY(closed);
    QVERIFY(ui.problems.isEmpty());
}

void TestStatistics::tablesForScreenReaders()
{
    TestDatabase db;
    addLiveRows(db);
    addDecisionAfter(db, "2026-02", 36);
    addDecision(db, "rejected", "2026-03-02T09:00:00Z");
    Forms forms;
    TStatistics& window = forms.Statistics();
    window.setClock([] { return kNow; });
    UiScript ui;
    ui.onModal("TStatistics", [](Window& w) {
        // Holds the object name's stem, the accessible name, the column titles and one row that
        // must be present. The table and its export button are both found from the stem, as in
        // "WaitingTable" and "ExportWaitingButton".
        const QList<std::tuple<QString, QString, QStringList, QString>> tables = {
            {"Placements", "Placements per month", {"Month", "Placements"}, "2026-02,1"},
            {"Decisions", "Accepted and rejected per month", {"Month", "Accepted", "Rejected"}, "2026-03,0,1"},
            {"OpenPositions", "Open positions by city", {"City", "Open positions"}, "Lyon,5"},
            {"Waiting", "Job seekers waiting by requested job", {"Requested job", "Job seekers waiting"}, "Cook,3"},
            {"DaysToDecision", "Median days from request to decision", {"Month", "Median days"}, "2026-02,1.5"},
        };
        for (const auto& [name, title, header, row] : tables) {
            QTableView* table = TestSupport::grid(w, name + "Table");
            QCOMPARE(table->accessibleName(), title);
            QVERIFY(!table->accessibleDescription().isEmpty());
            QVERIFY(table->focusPolicy() & Qt::TabFocus);
            QStringList labels;
            for (int c = 0; c < table->model()->columnCount(); ++c)
                labels << table->model()->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(labels, header);
            QStringList rows;
            // Rows are read back through the model's display text, so this checks what the view is
            // given to show and not the FigureTable behind it.
            for (int r = 0; r < table->model()->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < table->model()->columnCount(); ++c)
                    cells << table->model()->index(r, c).data().toString();
                rows << cells.join(',');
            }
            QVERIFY2(rows.contains(row), qPrintable(name + ": " + rows.join(" | ")));
            auto* exportButton = child<QPushButton>(w, "Export" + name + "Button");
            // A screen reader must announce the export button by the words that are visible on it.
            QCOMPARE(exportButton->accessibleName(), exportButton->text());
        }
        auto* tabs = child<QTabWidget>(w, "Tabs");
        // Taken before the tab is changed, so the first picture shows the window as it opens.
        TestSupport::checkScreenshot(w, "Statistics");
        tabs->setCurrentIndex(2);
        TestSupport::checkScreenshot(w, "Statistics-OpenPositions");
        w.closeWith(2);
    });
    window.showModal();
    QVERIFY(ui.problems.isEmpty());
    QVERIFY(ui.messages.isEmpty());
}

void TestStatistics::exportWritesTheTable_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer"); // the file name given; "" cancels, "missing/" names a missing folder
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QStringList>("csv"); // the file's lines; none: no file
    QTest::newRow("placements") << "ExportPlacementsButton" << "placements.csv" << "placements-per-month.csv"
                                << monthLines("Month,Placements", {{"2026-02", "1"}}, "0");
    QTest::newRow("days to decision")
        << "ExportDaysToDecisionButton" << "days.csv" << "days-to-decision.csv"
        << monthLines("Month,Median days", {{"2026-02", "1.5"}}, "");
    // The comma forces quotes around the first job. The second begins with "=", which a
    // spreadsheet would run as a formula, so an apostrophe is put in front to make it plain text.
    QTest::newRow("waiting, quoted and without formulas")
        << "ExportWaitingButton" << "waiting.csv" << "job-seekers-waiting.csv"
        << QStringList{"Requested job,Job seekers waiting", "\"Cook, pastry\",2", "'=SUM(A1),1"};
    QTest::newRow("cancelled") << "ExportOpenPositionsButton" << "" << "open-positions-by-city.csv"
                               << QStringList{};
    // The file name is given but its folder does not exist, so the export fails on writing. Unlike
    // the cancelled case, this one must end in an error box.
    QTest::newRow("missing folder") << "ExportDecisionsButton" << "missing/decisions.csv"
                                    << "decisions-per-month.csv" << QStringList{};
}

void TestStatistics::exportWritesTheTable()
{
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(QString, suggested);
    QFETCH(QStringList, csv);
    TestDatabase db;
    addDecisionAfter(db, "2026-02", 36);
    db.addEmployee({{"Job", "Cook, pastry"}});
    db.addEmployee({{"Job", "Cook, pastry"}});
    db.addEmployee({{"Job", "=SUM(A1)"}});
    QTemporaryDir out;
    Forms forms;
    TStatistics& window = forms.Statistics();
    window.setClock([] { return kNow; });
    UiScript ui;
    // With no answer queued, the save dialog counts as cancelled.
    if (!answer.isEmpty())
        ui.saveAnswers << out.filePath(answer);
    ui.onModal("TStatistics", [&](Window& w) {
        child<QPushButton>(w, button)->click();
        w.closeWith(2);
    });
    window.showModal();

    // The file name is suggested in all cases, also when the dialog is cancelled or the write
    // fails later.
    QCOMPARE(ui.saveQuestions, QStringList{suggested});
    QVERIFY(ui.problems.isEmpty());
    const bool written = !csv.isEmpty();
    // Tells failure from cancelling: neither leaves a file, but only failure, where a name was
    // given, shows a message.
    const bool refused = !written && !answer.isEmpty();
    QCOMPARE(ui.texts().size(), refused ? 1 : 0);
    if (refused)
        QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
    // The folder must hold the named file alone, or nothing at all, so a half-written or temporary
    // file left behind fails the test.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), written ? QStringList{answer} : QStringList{});
    if (!written)
        return;
    QFile file(out.filePath(answer));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The comparison is by bytes: a UTF-8 byte order mark first, then lines ended by CR LF, the
    // last one included. Reading in text mode could hide a wrong line ending.
    QCOMPARE(file.readAll(), "\xEF\xBB\xBF" + (csv.join("\r\n") + "\r\n").toUtf8());
}

void TestStatistics::readErrorShowsABoxAndNoWindow()
{
    TestDatabase db;
    Forms forms;
    // Dropping the table once the database is open makes the read itself fail, not the opening.
    db.exec("DROP TABLE Decision");
    signInOperator();
    UiScript ui;
    // Calls the button's handler directly, so the home window need not be shown. The figures have
    // to be read before the statistics window appears, or it would be listed among the shown
    // windows.
    forms.SysOpHome().StatisticsButtonClick();
    QVERIFY(ui.shownWindows.isEmpty());
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
}

// The moc include has to follow the class, because TestStatistics is declared with Q_OBJECT in a
// source file and not in a header.
KARVEL_TEST_MAIN(TestStatistics)
#include "tst_statistics.moc"
