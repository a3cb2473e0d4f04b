/*
 * Checks how requests and the operator's decisions on them are written to the database. A test
 * sets the role in the shared Global() session, then calls SendReports directly or opens the
 * report reader with a UiScript handler that presses Accept or Reject while the window is open. It
 * then compares rows of Report, Decision, Job and Employee, read as text, with the expected ones.
 * Database triggers force single statements to fail, which shows that a decision is stored whole
 * or not at all. Other desks are played by statements on a second connection, run between showing
 * a request and deciding it.
 */
#include "app/Forms.h"
#include "database/Database.h"
#include "database/DbError.h"
#include "database/Schema.h"
#include "matching/ReportU.h"
#include "matching/logic/ReportDecision.h"
#include "matching/logic/ReportDispatch.h"
#include "session/Global.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QTest>
#include <pwd.h>
#include <unistd.h>

using TestSupport::onPostgres;
using TestSupport::text;
using TestSupport::TestDatabase;
using TestSupport::UiScript;

namespace {

// Besides being an expected text, it tells the message hook in failedReloadLeavesNothingToDecide
// that the decision has been stored.
const QString kOperatorBox = "Reports has been sent to both employer and employee";
const QString kRequestBox =
    "A request has been sent to System Operator, the result will be sent to you as a report";
const QString kAlreadyDecided = "This request has already been decided.";
const QString kJobFilled = "This job has no open position left, so the request was not sent.";
const QString kSeekerPlacedNotSent = "This job seeker has already been placed, so the request was not sent.";
const QString kSeekerPlacedRemoved = "This job seeker has already been placed, so the request was removed.";

// Runs a query on the program's own connection and returns one string per row, the cells joined by
// '|'. Null and empty text both become an empty cell. A failed statement aborts the run, so it
// cannot pass for an empty result.
QStringList rows(const QString& statement)
{
    QSqlQuery query(Database::connection());
    if (!query.exec(statement))
        qFatal("%s", qPrintable(query.lastError().text()));
    QStringList result;
    while (query.next()) {
        QStringList cells;
        for (int i = 0; i < query.record().count(); ++i) {
            const QVariant cell = query.value(i);
            // Flags as 0 and 1 on every engine.
            cells << (cell.typeId() == QMetaType::Bool ? QString::number(int(cell.toBool())) : cell.toString());
        }
        result << cells.join('|');
    }
    return result;
}

// The report rows in the order written: EmployeeID|EmployerID|JobID|From|Accept|Date|For.
QStringList reports()
{
    return rows("SELECT EmployeeID, EmployerID, JobID, \"From\", Accept, \"Date\", \"For\" FROM Report "
                "ORDER BY ReportID");
}

// The record of decisions in the order written, the decision time left out:
// Outcome|RequestedBy|EmployeeID|EmployerID|JobID|EmployeeName|RequestedJob|EmployerTitle|JobTitle|
// JobLocation|RequestedAt|DeskHost|DeskUser, with "none" for a missing request time.
QStringList decisions()
{
    // The missing time is spelled out because rows() would print null and an empty text alike.
    return rows("SELECT Outcome, RequestedBy, EmployeeID, EmployerID, JobID, EmployeeName, RequestedJob, "
                "EmployerTitle, JobTitle, JobLocation, COALESCE(RequestedAt, 'none'), DeskHost, DeskUser "
                "FROM Decision ORDER BY ID");
}

// The desk's time now, as the program stamps its rows on SQLite.
QString deskTime()
{
    // Qt::ISODate cuts to whole seconds and ends a UTC time in Z, as in 2026-12-01T08:30:00Z.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// True when `time` is an ISO 8601 UTC time to the second between `from` and `to`.
bool utcTimeBetween(const QString& time, const QString& from, const QString& to)
{
    const QDateTime parsed = QDateTime::fromString(time, Qt::ISODate);
    // Writing the parsed time out again rejects other spellings that parse, such as one with
    // milliseconds. All three texts then have the same fixed form, so comparing them as text
    // orders them by time. The bounds are inclusive because a stamp often falls in the same second
    // as one of them.
    return parsed.isValid() && parsed.timeSpec() == Qt::UTC && parsed.toString(Qt::ISODate) == time &&
           from <= time && time <= to;
}

// The desk's user name while a test runs: USER set to `name`, or unset when null.
class DeskUserName
{
public:
    // The old value is read in the initialiser list, before the body changes it. Null and empty
    // differ here: null removes the variable, while an empty name would set it to nothing.
    explicit DeskUserName(const QByteArray& name)
        : m_saved(qgetenv("USER")), m_wasSet(qEnvironmentVariableIsSet("USER"))
    {
        name.isNull() ? qunsetenv("USER") : qputenv("USER", name);
    }
    ~DeskUserName() { m_wasSet ? qputenv("USER", m_saved) : qunsetenv("USER"); }

private:
    QByteArray m_saved;
    // Kept beside the value so that a variable that was set but empty is restored, not removed.
    bool m_wasSet;
};

// The fixtures' dates serve as labels, so this list tells which reports are left and in what order
// they were written.
QStringList reportDates()
{
    return rows("SELECT \"Date\" FROM Report ORDER BY ReportID");
}

// Every row of every table, to compare the database before and after a command.
QStringList snapshot()
{
    QStringList all;
    // Goes through the schema's own list, so a table added there is compared too. The table name
    // in front keeps equal rows of different tables apart.
    for (const Schema::Table& table : Schema::tables())
        for (const QString& row : rows("SELECT * FROM " + Schema::sqlName(table.name)))
            all << table.name + ": " + row;
    // A SELECT without ORDER BY promises no order, and an update may move a row, so the lists are
    // sorted before they are compared.
    all.sort();
    return all;
}

// Here `when` is the head of a trigger: its time, event, table and an optional WHEN condition,
// such as "BEFORE UPDATE ON Job". The failure lasts until stopFailing().
void forceFailure(TestDatabase& db, const QString& when)
{
    db.failWhen(when, "forced failure");
}

// Two job seekers who asked for the same job (and one more each), with their
// cities and certificates. Report dates d1..d6 tell the reports apart.
struct Requests {
    qint64 ann, bob, acme, driver, welder;

    // The number of open positions decides what an acceptance does to Bob: with 1 the driver's job
    // is filled and his reports for it go, with more they stay. Also signs the operator in, so the
    // reader can be opened straight away.
    Requests(TestDatabase& db, int openPositions)
    {
        // Ann has to be added first: a trigger in acceptFailureChangesNothing_data counts on her
        // ID being 1.
        ann = db.addEmployee({{"First Name", "Ann"}, {"Job", "Driver"}});
        bob = db.addEmployee({{"First Name", "Bob"}});
        acme = db.addEmployer({{"Title", "Acme"}});
        driver = db.addJob(acme, {{"Requests", openPositions}, {"Filled", 2}, {"Job", "Truck Driver"}});
        welder = db.addJob(acme, {{"Requests", 2}, {"Job", "Welder"}});
        // Both get the same city and certificate, so a deletion that went by city or certificate
        // instead of by job seeker would show in Bob's rows.
        for (const qint64 seeker : {ann, bob}) {
            db.addEmployeeCity(seeker, "Paris");
            db.addEmployeeDegree(seeker, 1, "Math");
        }
        db.addEmployeeCity(ann, "Lyon");
        db.addEmployeeDegree(ann, 2, "Physics");
        // Only d1, d3, d5 and d6 are addressed to the operator, and the reader shows them in that
        // order. d2 and d4 are the other party's notices of d1 and d3.
        db.addReport(ann, acme, driver, "Employee", "SysAdmin", false, "d1");
        db.addReport(ann, acme, driver, "Employee", "Employer", false, "d2");
        db.addReport(bob, acme, driver, "Employer", "SysAdmin", false, "d3");
        db.addReport(bob, acme, driver, "Employer", "Employee", false, "d4");
        db.addReport(ann, acme, welder, "Employee", "SysAdmin", false, "d5");
        db.addReport(bob, acme, welder, "Employer", "SysAdmin", false, "d6");
        Global().UserRole = Role::SysAdmin;
        Global().UserID = -1;
    }

    // The row, in the form of reports(), that a decision on Ann's request d1 writes for one of the
    // two parties. The sender is the operator, whoever made the request.
    QString result(const QString& forRole, bool accept) const
    {
        return QStringList{QString::number(ann),
                           QString::number(acme),
                           QString::number(driver),
                           "SysAdmin",
                           accept ? "1" : "0",
                           reportDate(QDate::currentDate()),
                           forRole}
            .join('|');
    }
};

// Tells which request the reader has on screen, since the fixtures give each report its own date.
QString shownDate(Window& reader)
{
    return text(reader, "DateLabel");
}

} // namespace

// Writing reports, and the operator's acceptance and rejection of requests.
class TestReportDispatch : public QObject
{
    Q_OBJECT

private slots:
    void sendWritesARowForEachOtherParty_data();
    void sendWritesARowForEachOtherParty();
    void sendStoresNothingWhenARowFails();
    void requestTakenElsewhereIsRefused_data();
    void requestTakenElsewhereIsRefused();
    void acceptPlacesTheJobSeeker_data();
    void acceptPlacesTheJobSeeker();
    void acceptFailureChangesNothing_data();
    void acceptFailureChangesNothing();
    void rejectDropsOnlyTheRequest();
    void rejectFailureChangesNothing_data();
    void rejectFailureChangesNothing();
    void decisionIsRecordedAsItStood_data();
    void decisionIsRecordedAsItStood();
    void deskUserFallsBackToTheAccount();
    void failedReloadLeavesNothingToDecide_data();
    void failedReloadLeavesNothingToDecide();
    void decisionTakenElsewhereChangesNothing_data();
    void decisionTakenElsewhereChangesNothing();
    void requestOfAJobSeekerPlacedSinceIsRemovedByAccept_data();
    void requestOfAJobSeekerPlacedSinceIsRemovedByAccept();
    void stampsComeFromTheDatabaseClock();
};

// The sender gets no row of its own: two of the three roles remain, and firstFor and secondFor
// list them in the order they are written. The box depends on whether the sender is the operator.
void TestReportDispatch::sendWritesARowForEachOtherParty_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("firstFor");
    QTest::addColumn<QString>("secondFor");
    QTest::addColumn<QString>("box");

    QTest::newRow("job seeker's request") << "Employee" << false << "SysAdmin"
                                          << "Employer" << kRequestBox;
    QTest::newRow("employer's request") << "Employer" << false << "SysAdmin"
                                        << "Employee" << kRequestBox;
    QTest::newRow("operator's acceptance") << "SysAdmin" << true << "Employee"
                                           << "Employer" << kOperatorBox;
    QTest::newRow("operator's rejection") << "SysAdmin" << false << "Employee"
                                          << "Employer" << kOperatorBox;
}

void TestReportDispatch::sendWritesARowForEachOtherParty()
{
    QFETCH(QString, sender);
    QFETCH(bool, accept);
    QFETCH(QString, firstFor);
    QFETCH(QString, secondFor);
    TestDatabase db;
    Forms forms;
    UiScript ui;
    // A default-constructed QLocale holds the current default, which the guard below puts back
    // even when a check returns early.
    const QLocale previous;
    // This locale writes dates with dots. The row expected below has dashes, so the stored date
    // must not depend on the desk's locale.
    QLocale::setDefault(QLocale("de_DE")); // short dates like 05.12.26
    const auto restore = qScopeGuard([previous] { QLocale::setDefault(previous); });
    Global().UserRole = sender;
    // SendReports has no parameter for the decision; it takes the Accept column from this flag.
    Global().AcceptFlag = accept;
    // A request needs an open position and a job seeker not yet placed; the employer's
    // ID is stored without being looked up.
    const qint64 job = db.addJob(db.addEmployer());
    const qint64 seeker = db.addEmployee();

    const QString before = deskTime();
    forms.Report().SendReports(int(seeker), 42, int(job));
    const QString after = deskTime();

    // Both rows carry the one sending time.
    const QStringList sentAt = rows("SELECT SentAt FROM Report ORDER BY ReportID");
    QCOMPARE(sentAt.size(), 2);
    QCOMPARE(sentAt[1], sentAt[0]);
    QVERIFY2(utcTimeBetween(sentAt[0], before, after), qPrintable(sentAt[0]));
    // For job seeker 1, job 1 and a request by the job seeker on 5 December 2026, the first row is
    // 1|42|1|Employee|0|05-12-26|SysAdmin.
    const QString row = QString::number(seeker) + "|42|" + QString::number(job) + "|" + sender +
                        (accept ? "|1|" : "|0|") + QDate::currentDate().toString("dd-MM-yy");
    QCOMPARE(reports(), QStringList({row + "|" + firstFor, row + "|" + secondFor}));
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Information);
    QTEST(ui.messages[0].text, "box");
}

void TestReportDispatch::sendStoresNothingWhenARowFails()
{
    TestDatabase db;
    Forms forms;
    UiScript ui;
    const qint64 job = db.addJob(db.addEmployer());
    const qint64 seeker = db.addEmployee();
    // The operator's row is written first and passes the trigger; the employer's row fails. An
    // empty table afterwards shows that the first row was rolled back with it.
    forceFailure(db, "BEFORE INSERT ON Report WHEN NEW.\"For\" = 'Employer'");
    Global().UserRole = Role::Employee;

    // A failed statement reaches the caller of SendReports as an exception, whereas the reader's
    // buttons turn it into an error box.
    QVERIFY_THROWS_EXCEPTION(DbError, forms.Report().SendReports(int(seeker), 1, int(job)));

    // A request and its notice are stored together or not at all; nothing is confirmed.
    QCOMPARE(db.count("Report"), 0);
    QVERIFY(ui.messages.isEmpty());
}

// Neither statement needs a WHERE, because the test stores just one job and one job seeker.
void TestReportDispatch::requestTakenElsewhereIsRefused_data()
{
    QTest::addColumn<QString>("elsewhere");
    QTest::addColumn<QString>("box");

    // What another desk did while the job seeker read the job.
    QTest::newRow("last position filled") << "UPDATE Job SET Requests = 0, Filled = 1" << kJobFilled;
    QTest::newRow("job seeker placed") << "UPDATE Employee SET Found = TRUE" << kSeekerPlacedNotSent;
}

void TestReportDispatch::requestTakenElsewhereIsRefused()
{
    QFETCH(QString, elsewhere);
    TestDatabase db;
    Forms forms;
    UiScript ui;
    const qint64 acme = db.addEmployer();
    // The position is open and the job seeker unplaced at first, so only the other desk's
    // statement can cause the refusal.
    const qint64 job = db.addJob(acme, {{"Requests", 1}});
    const qint64 ann = db.addEmployee();
    QSqlDatabase desk = db.otherDesk("other desk");
    QVERIFY(QSqlQuery(desk).exec(elsewhere));
    // The handle has to go before the connection is removed by name. The query was a temporary and
    // is already gone.
    desk = QSqlDatabase();
    QSqlDatabase::removeDatabase("other desk");
    Global().UserRole = Role::Employee;
    Global().UserID = int(ann);

    // A refusal comes as an error box and not as a DbError, so no exception is expected here.
    forms.Report().SendReports(int(ann), int(acme), int(job));

    QCOMPARE(db.count("Report"), 0);
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
    QTEST(ui.messages[0].text, "box");
}

// Ann's d1, d2 and d5 go in both cases, since a placed job seeker has nothing left to ask for.
// With one position the job is filled and d3 and d4 go too, leaving d6. With three, d3, d4 and d6
// are left and d3 is the oldest request to the operator.
void TestReportDispatch::acceptPlacesTheJobSeeker_data()
{
    QTest::addColumn<int>("openPositions");
    QTest::addColumn<QStringList>("datesLeft");
    QTest::addColumn<QString>("shownNext");

    // The last position goes: Bob's request and notice for the job go with it.
    QTest::newRow("last position") << 1 << QStringList{"d6"} << "d6";
    // Positions remain: Bob's request for the job is decided in its turn.
    QTest::newRow("positions remain") << 3 << QStringList{"d3", "d4", "d6"} << "d3";
}

void TestReportDispatch::acceptPlacesTheJobSeeker()
{
    QFETCH(int, openPositions);
    QFETCH(QStringList, datesLeft);
    TestDatabase db;
    Forms forms;
    UiScript ui;
    const Requests r(db, openPositions);
    ui.onModal("TReport", [&](Window& reader) {
        QCOMPARE(shownDate(reader), "d1");
        forms.Report().AcceptButtonClick();
        // The reader closes itself only when no request is left.
        QVERIFY(!reader.isClosed());
        QTEST(shownDate(reader), "shownNext");
        reader.close();
    });

    forms.Report().showModal();

    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(ui.texts(), QStringList{kOperatorBox});
    // The flag marks result rows as accepted while they are written. Left raised, it would mark
    // the next ones as well.
    QVERIFY(!Global().AcceptFlag);
    QCOMPARE(db.scalar("SELECT Found FROM Employee WHERE ID = ?", {r.ann}).toInt(), 1);
    QCOMPARE(db.scalar("SELECT Found FROM Employee WHERE ID = ?", {r.bob}).toInt(), 0);
    for (const QString table : {"Employee_City", "Employee_Degree"}) {
        // Ann's two rows are gone in each table, while Bob's single one stays.
        QCOMPARE(db.count(table, "EmployeeID = " + QString::number(r.ann)), 0);
        QCOMPARE(db.count(table, "EmployeeID = " + QString::number(r.bob)), 1);
    }
    // One position moves from open to filled: 1/2 becomes 0/3, and 3/2 becomes 2/3.
    QCOMPARE(db.scalar("SELECT Requests || '/' || Filled FROM Job WHERE ID = ?", {r.driver}).toString(),
             QString("%1/3").arg(openPositions - 1));
    QCOMPARE(db.scalar("SELECT Requests || '/' || Filled FROM Job WHERE ID = ?", {r.welder}).toString(),
             "2/0");
    const QString today = reportDate(QDate::currentDate());
    // The two results are written last, so they follow the old reports that survive and carry
    // today's date.
    QCOMPARE(reportDates(), datesLeft + QStringList({today, today}));
    QCOMPARE(reports().mid(datesLeft.size()),
             QStringList({r.result("Employee", true), r.result("Employer", true)}));
}

// Each row stops a different statement of the acceptance, so that the ones before it have
// something to roll back.
void TestReportDispatch::acceptFailureChangesNothing_data()
{
    QTest::addColumn<QString>("failingStatement");

    QTest::newRow("cities") << "BEFORE DELETE ON Employee_City";
    QTest::newRow("certificates") << "BEFORE DELETE ON Employee_Degree";
    QTest::newRow("found flag") << "BEFORE UPDATE ON Employee";
    QTest::newRow("job counters") << "BEFORE UPDATE ON Job";
    // Ann's own reports may still be deleted under this condition; the failure comes at Bob's,
    // which go because the job is filled.
    QTest::newRow("reports of the filled job") << "BEFORE DELETE ON Report WHEN OLD.EmployeeID <> 1";
    QTest::newRow("second result report") << "BEFORE INSERT ON Report WHEN NEW.\"For\" = 'Employer'";
}

void TestReportDispatch::acceptFailureChangesNothing()
{
    QFETCH(QString, failingStatement);
    TestDatabase db;
    Forms forms;
    UiScript ui;
    // One position only: with more, Bob's reports would stay and the trigger on them would never
    // fire.
    const Requests r(db, 1);
    QCOMPARE(r.ann, 1); // the trigger on the job's reports spares Ann's own
    forceFailure(db, failingStatement);
    // Taken once the fixtures and the trigger are in place, so any difference later comes from the
    // button.
    const QStringList before = snapshot();
    ui.onModal("TReport", [&](Window& reader) {
        forms.Report().AcceptButtonClick();

        QCOMPARE(snapshot(), before);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
        QVERIFY2(ui.messages[0].text.contains("forced failure"), qPrintable(ui.messages[0].text));
        QVERIFY(!Global().AcceptFlag);
        // The request stays on screen and can be decided again once the database allows it.
        QVERIFY(!reader.isClosed());
        QCOMPARE(shownDate(reader), "d1");
        db.stopFailing();
        // The second press has to do the full work from the start; d6 on screen shows that the job
        // was filled and Bob's d3 went with it.
        forms.Report().AcceptButtonClick();
        QCOMPARE(shownDate(reader), "d6");
        reader.close();
    });

    forms.Report().showModal();

    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(db.scalar("SELECT Found FROM Employee WHERE ID = ?", {r.ann}).toInt(), 1);
    // What is left is d6 and the two results.
    QCOMPARE(reportDates().size(), 3);
    // The failed attempt left no record behind.
    QCOMPARE(db.count("Decision"), 1);
}

void TestReportDispatch::rejectDropsOnlyTheRequest()
{
    TestDatabase db;
    Forms forms;
    UiScript ui;
    // Even with a single position, a rejection leaves Bob's request for the same job alone.
    const Requests r(db, 1);
    const QStringList jobsBefore = rows("SELECT * FROM Job");
    const QStringList seekersBefore = rows("SELECT * FROM Employee");
    QStringList shown;
    ui.onModal("TReport", [&](Window& reader) {
        forms.Report().RejectButtonClick();
        const QString today = reportDate(QDate::currentDate());
        // The counterpart's notice (d2) stays; the reader goes on with the next request.
        QCOMPARE(reportDates(), QStringList({"d2", "d3", "d4", "d5", "d6", today, today}));
        // Skips the five old reports, d2 to d6, to reach the two results.
        QCOMPARE(reports().mid(5), QStringList({r.result("Employee", false), r.result("Employer", false)}));
        // A rejection brings up the next request, and the one that empties the list closes the
        // reader, which ends the loop.
        while (!reader.isClosed()) {
            shown << shownDate(reader);
            forms.Report().RejectButtonClick();
        }
    });

    forms.Report().showModal();

    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(shown, QStringList({"d3", "d5", "d6"})); // none passed over
    // Three rejections in the loop and the one of d1 before it make four boxes.
    QCOMPARE(ui.texts(), QStringList(4, kOperatorBox));
    // One record per decision, each naming its request's sender and job.
    QCOMPARE(rows("SELECT Outcome, RequestedBy, EmployeeID, JobID FROM Decision ORDER BY ID"),
             QStringList({QString("rejected|Employee|%1|%2").arg(r.ann).arg(r.driver),
                          QString("rejected|Employer|%1|%2").arg(r.bob).arg(r.driver),
                          QString("rejected|Employee|%1|%2").arg(r.ann).arg(r.welder),
                          QString("rejected|Employer|%1|%2").arg(r.bob).arg(r.welder)}));
    QVERIFY(!Global().AcceptFlag);
    QCOMPARE(rows("SELECT * FROM Job"), jobsBefore);
    QCOMPARE(rows("SELECT * FROM Employee"), seekersBefore);
    // Ann's Paris and Lyon and Bob's Paris are untouched, as nobody was placed.
    QCOMPARE(db.count("Employee_City"), 3);
    QCOMPARE(db.count("Report", "\"For\" = 'SysAdmin'"), 0);
}

// The first row fails at removing the request, the second after one result has passed the trigger.
// In both cases the request must still be there with no result beside it.
void TestReportDispatch::rejectFailureChangesNothing_data()
{
    QTest::addColumn<QString>("failingStatement");

    QTest::newRow("request") << "BEFORE DELETE ON Report";
    QTest::newRow("second result report") << "BEFORE INSERT ON Report WHEN NEW.\"For\" = 'Employer'";
}

void TestReportDispatch::rejectFailureChangesNothing()
{
    QFETCH(QString, failingStatement);
    TestDatabase db;
    Forms forms;
    UiScript ui;
    const Requests r(db, 1);
    forceFailure(db, failingStatement);
    const QStringList before = snapshot();
    ui.onModal("TReport", [&](Window& reader) {
        forms.Report().RejectButtonClick();
        QCOMPARE(snapshot(), before); // no result reports nor record without the deletion
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
        QCOMPARE(shownDate(reader), "d1");
        db.stopFailing();
        forms.Report().RejectButtonClick();
        // d2 is the employer's notice and not a request to the operator, so d3 comes next.
        QCOMPARE(shownDate(reader), "d3");
        reader.close();
    });

    forms.Report().showModal();

    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(db.count("Decision"), 1);
}

void TestReportDispatch::decisionIsRecordedAsItStood_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("sentAt");

    QTest::newRow("accept") << true << "2026-12-01T08:30:00Z";
    QTest::newRow("reject") << false << "2026-12-01T08:30:00Z";
    // A request stored before requests carried their sending time.
    QTest::newRow("accept an older request") << true << QString();
}

void TestReportDispatch::decisionIsRecordedAsItStood()
{
    QFETCH(bool, accept);
    QFETCH(QString, sentAt);
    TestDatabase db;
    Forms forms;
    UiScript ui;
    const Requests r(db, 3);
    // An empty sentAt becomes a null in the table, which decisions() then prints as "none". Only
    // d1 is changed, as it is the request decided below.
    db.exec("UPDATE Report SET SentAt = ? WHERE \"Date\" = 'd1'", {sentAt.isEmpty() ? QVariant() : sentAt});
    // Gives the record a user name the test knows; the destructor puts the real one back.
    const DeskUserName user("desk-clerk");
    QString before;
    QString after;
    ui.onModal("TReport", [&](Window& reader) {
        QCOMPARE(shownDate(reader), "d1");
        // Names change while the request is on screen; the record takes them as they are now.
        db.exec("UPDATE Employee SET \"Last Name\" = 'Moss' WHERE ID = ?", {r.ann});
        db.exec("UPDATE Job SET Location = 'Lyon' WHERE ID = ?", {r.driver});
        // Taken right before and after the button, so that the decision time has to fall within
        // the press itself and not merely within the test.
        before = deskTime();
        accept ? forms.Report().AcceptButtonClick() : forms.Report().RejectButtonClick();
        after = deskTime();
        reader.close();
    });

    forms.Report().showModal();

    QVERIFY(ui.problems.isEmpty());
    // The cells follow the column order of decisions(). "Ann Moss" and "Lyon" are the values
    // changed while the reader was open. "Driver" is the job Ann asks for in her own entry, "Truck
    // Driver" the title of the employer's job.
    const QStringList expected = {QStringList{accept ? "accepted" : "rejected", "Employee", QString::number(r.ann),
                                              QString::number(r.acme), QString::number(r.driver), "Ann Moss",
                                              "Driver", "Acme", "Truck Driver", "Lyon",
                                              sentAt.isEmpty() ? "none" : sentAt, QSysInfo::machineHostName(),
                                              "desk-clerk"}
                                      .join('|')};
    QCOMPARE(decisions(), expected);
    const QString decidedAt = db.scalar("SELECT DecidedAt FROM Decision").toString();
    QVERIFY2(utcTimeBetween(decidedAt, before, after), qPrintable(decidedAt));

    // The accounts, the job and every report go later; the record stays as written.
    db.exec("UPDATE Employer SET \"Password\" = 'out'");
    // Rows that name others go first: reports, cities and certificates name job seekers, and jobs
    // name employers.
    for (const QString table : {"Report", "Employee_City", "Employee_Degree", "Job", "Employer", "Employee"})
        db.exec("DELETE FROM " + table);
    // The record holds copies of the names and not just IDs, so it reads the same with the people
    // and the job gone.
    QCOMPARE(decisions(), expected);
    QCOMPARE(db.scalar("SELECT DecidedAt FROM Decision").toString(), decidedAt);
}

void TestReportDispatch::deskUserFallsBackToTheAccount()
{
    // A null name removes USER for this test, so deskUser() has to find the name elsewhere.
    const DeskUserName user(QByteArray{});
    const passwd* account = getpwuid(geteuid());
    // getpwuid() returns null when the account has no entry; the next line would read through it.
    QVERIFY(account);
    QCOMPARE(deskUser(), QString::fromLocal8Bit(account->pw_name));
}

void TestReportDispatch::failedReloadLeavesNothingToDecide_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("Accept") << true;
    QTest::newRow("Reject") << false;
}

void TestReportDispatch::failedReloadLeavesNothingToDecide()
{
    QFETCH(bool, accept);
    TestDatabase db;
    Forms forms;
    UiScript ui;
    // With three positions d3 is still waiting after either decision, so an empty screen can only
    // come from the failed reload.
    const Requests r(db, 3);
    // Once the decision is stored and confirmed, the list can no longer be read.
    Dialogs::setMessageHook([&](Dialogs::MessageKind kind, const QString& text) {
        // The hook receives the messages in place of the script's own recording, so it has to
        // append them for the counts below.
        ui.messages.append({kind, text});
        if (text == kOperatorBox)
            db.exec("ALTER TABLE Job RENAME TO Hidden");
    });
    ui.onModal("TReport", [&](Window& reader) {
        TReport& report = forms.Report();
        accept ? report.AcceptButtonClick() : report.RejectButtonClick();
        // The confirmation comes first, then the error from reading a list whose Job table is
        // gone.
        QCOMPARE(ui.messages.size(), 2);
        QCOMPARE(ui.messages[1].kind, Dialogs::MessageKind::Error);
        QVERIFY2(ui.messages[1].text.contains("Job", Qt::CaseInsensitive), qPrintable(ui.messages[1].text));
        // Renamed back so that snapshot() can read the table, and so that a second decision would
        // not fail merely for want of it.
        db.exec("ALTER TABLE Hidden RENAME TO Job");

        // The decided request is gone from the screen and cannot be decided again.
        QVERIFY(!reader.isClosed());
        for (const char* shown : {"FromLabel", "ToLabel", "DateLabel", "Memo"})
            QCOMPARE(text(reader, shown), QString());
        const QStringList decided = snapshot();
        for (const char* decision : {"AcceptButton", "RejectButton"}) {
            auto* button = TestSupport::child<QPushButton>(reader, decision);
            QVERIFY(!button->isEnabled());
            // Qt ignores a click on a disabled button. The handlers are therefore also called
            // directly below, which shows that they refuse by themselves when nothing is loaded.
            button->click();
        }
        report.AcceptButtonClick();
        report.RejectButtonClick();
        QCOMPARE(snapshot(), decided);
        QCOMPARE(ui.messages.size(), 2);
        reader.close();
    });

    forms.Report().showModal();

    QVERIFY(ui.problems.isEmpty());
}

// With d1 deleted the list starts at d3. With the job filled d1 is still stored, so the reload
// shows it again. The box is the same in all three cases.
void TestReportDispatch::decisionTakenElsewhereChangesNothing_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("elsewhere");
    QTest::addColumn<QString>("shownNext");

    // What another desk did while the request was on screen here.
    const QString decided = "DELETE FROM Report WHERE \"Date\" = 'd1'";
    QTest::newRow("accept a decided request") << true << decided << "d3";
    QTest::newRow("reject a decided request") << false << decided << "d3";
    // The request is still listed, so it comes back for a Reject.
    QTest::newRow("accept for a filled job") << true << "UPDATE Job SET Requests = 0, Filled = 3" << "d1";
}

void TestReportDispatch::decisionTakenElsewhereChangesNothing()
{
    QFETCH(bool, accept);
    QFETCH(QString, elsewhere);
    TestDatabase db;
    Forms forms;
    UiScript ui;
    const Requests r(db, 1);
    ui.onModal("TReport", [&](Window& reader) {
        QCOMPARE(shownDate(reader), "d1");
        {
            // The block ends the query and the handle before the connection is removed, which Qt
            // requires.
            QSqlDatabase desk = db.otherDesk("other desk");
            QSqlQuery query(desk);
            QVERIFY2(query.exec(elsewhere), qPrintable(query.lastError().text()));
        }
        QSqlDatabase::removeDatabase("other desk");
        // Taken after the other desk's work, so that only changes made by this desk's button would
        // show.
        const QStringList before = snapshot();

        TReport& report = forms.Report();
        accept ? report.AcceptButtonClick() : report.RejectButtonClick();

        QCOMPARE(snapshot(), before);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
        QCOMPARE(ui.messages[0].text, kAlreadyDecided);
        QVERIFY(!Global().AcceptFlag);
        // The reader has reloaded and goes on with the oldest request left.
        QVERIFY(!reader.isClosed());
        QTEST(shownDate(reader), "shownNext");
        reader.close();
    });

    forms.Report().showModal();

    QVERIFY(ui.problems.isEmpty());
}

// Accept removes Ann's d1, d2 and d5 but writes no results and no decision record. Reject removes
// d1 alone, adds two results and is recorded.
void TestReportDispatch::requestOfAJobSeekerPlacedSinceIsRemovedByAccept_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("datesLeft");
    QTest::addColumn<QString>("decisions");

    const QString today = reportDate(QDate::currentDate());
    // His requests and their notices go, as the placement took those of its time;
    // the result of his placement and the other job seeker's reports stay.
    QTest::newRow("accept") << true << kSeekerPlacedRemoved << QStringList{"d3", "d4", "d6", "placed"}
                            << QString();
    // A rejection is still a decision the operator may take.
    QTest::newRow("reject") << false << kOperatorBox
                            << QStringList{"d2", "d3", "d4", "d5", "d6", "placed", today, today}
                            << "rejected";
}

void TestReportDispatch::requestOfAJobSeekerPlacedSinceIsRemovedByAccept()
{
    QFETCH(bool, accept);
    QFETCH(QString, box);
    QFETCH(QStringList, datesLeft);
    TestDatabase db;
    Forms forms;
    UiScript ui;
    // With three positions the job itself is still open, so Ann's placement is the only reason to
    // refuse.
    const Requests r(db, 3);
    ui.onModal("TReport", [&](Window& reader) {
        QCOMPARE(shownDate(reader), "d1");
        // Another desk placed Ann in the welder's job after she had asked for both.
        {
            QSqlDatabase desk = db.otherDesk("other desk");
            QSqlQuery query(desk);
            QVERIFY(query.exec("UPDATE Employee SET Found = TRUE WHERE ID = " + QString::number(r.ann)));
        }
        QSqlDatabase::removeDatabase("other desk");
        // The result of that placement, written after d6 and therefore last in the list. It is a
        // report on Ann too, but it is from the operator and has to survive the removal of her
        // requests.
        db.addReport(r.ann, r.acme, r.welder, Role::SysAdmin, Role::Employee, true, "placed");
        const QStringList jobs = rows("SELECT * FROM Job ORDER BY ID");

        TReport& report = forms.Report();
        accept ? report.AcceptButtonClick() : report.RejectButtonClick();

        QCOMPARE(ui.texts(), QStringList{box});
        QCOMPARE(reportDates(), datesLeft);
        // Without a record, join() gives an empty text, which equals the QString() of the accept
        // row.
        QTEST(rows("SELECT Outcome FROM Decision").join(','), "decisions");
        // A removed request must not use up a position.
        QCOMPARE(rows("SELECT * FROM Job ORDER BY ID"), jobs);
        // The next request is shown; the removed one never comes back.
        QVERIFY(!reader.isClosed());
        QCOMPARE(shownDate(reader), "d3");
        reader.close();
    });

    forms.Report().showModal();

    QVERIFY(ui.problems.isEmpty());
    QVERIFY(!Global().AcceptFlag);
}

// Follows a request from sending to acceptance and checks that its stamps come from one clock. On
// PostgreSQL that clock is replaced by a fixed one; on SQLite the stamps have to fall between two
// readings of the desk's time.
void TestReportDispatch::stampsComeFromTheDatabaseClock()
{
    TestDatabase db;
    Forms forms;
    UiScript ui;
    QString expected;
    if (onPostgres()) {
        // The server's clock, stopped at a moment no desk's clock shows: the program's
        // statements find this now() before the built-in one.
        db.exec("CREATE FUNCTION now() RETURNS timestamptz LANGUAGE sql AS "
                "$$ SELECT timestamptz '2031-05-06 07:08:09.75+00' $$");
        const QString schema = db.scalar("SELECT current_schema()").toString();
        QSqlQuery path(Database::connection());
        // PostgreSQL searches pg_catalog first unless the path names it. Naming it after the
        // test's schema lets the now() created there win.
        QVERIFY(path.exec("SET search_path TO " + schema + ", pg_catalog"));
        // The fraction .75 is cut off, not rounded up to 10 seconds.
        expected = "2031-05-06T07:08:09Z";
    }
    const qint64 ann = db.addEmployee();
    const qint64 acme = db.addEmployer();
    const qint64 job = db.addJob(acme);
    Global().UserRole = Role::Employee;
    Global().UserID = int(ann);
    const QString before = deskTime();
    forms.Report().SendReports(int(ann), int(acme), int(job));
    // Read before the acceptance, which deletes the request's rows.
    const QString requestSentAt =
        db.scalar("SELECT SentAt FROM Report WHERE \"For\" = 'SysAdmin'").toString();
    Global().UserRole = Role::SysAdmin;
    Global().UserID = -1;
    ui.onModal("TReport", [&](Window& reader) {
        forms.Report().AcceptButtonClick();
        // This was the only request, so the reader closes by itself.
        QVERIFY(reader.isClosed());
    });
    forms.Report().showModal();
    const QString after = deskTime();

    QVERIFY(ui.problems.isEmpty());
    const QStringList stamps = rows("SELECT SentAt FROM Report") + rows("SELECT RequestedAt FROM Decision") +
                               rows("SELECT DecidedAt FROM Decision");
    // The four are the SentAt of the two results, the RequestedAt and the DecidedAt, in that
    // order. The request's own two rows are gone by now.
    QCOMPARE(stamps.size(), 4);
    // The record copies the request's sending time and does not take a new one.
    QCOMPARE(stamps[2], requestSentAt);
    for (const QString& stamp : stamps) {
        // The same form on both engines; on PostgreSQL the server's time.
        if (onPostgres())
            QCOMPARE(stamp, expected);
        else
            QVERIFY2(utcTimeBetween(stamp, before, after), qPrintable(stamp));
    }
}

KARVEL_TEST_MAIN(TestReportDispatch)
#include "tst_reportdispatch.moc"
