#include "app/Forms.h"
#include "database/Database.h"
#include "database/DbError.h"
#include "matching/ReportU.h"
#include "session/Global.h"
#include "support/OtherDesk.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <iostream>

using TestSupport::text;
using TestSupport::TestDatabase;
using TestSupport::UiScript;

namespace {

const QString kDecided = "Reports has been sent to both employer and employee";
const QString kAlreadyDecided = "This request has already been decided.";
const QString kRequestSent =
    "A request has been sent to System Operator, the result will be sent to you as a report";
const QString kJobFilled = "This job has no open position left, so the request was not sent.";
const QString kSeekerPlaced = "This job seeker has already been placed, so the request was not sent.";

// The other desk opens the same database as the operator and obeys: "show" opens its
// reader and answers with the shown report's date, "accept" and "reject" press the
// button and answer with the boxes shown, "|"-separated.
int runDesk(const DatabaseLocation& location)
{
    try {
        Database::open(location);
    } catch (const DbError& error) {
        std::cout << "cannot open: " << error.what() << std::endl;
        return 1;
    }
    QStringList boxes;
    Dialogs::setMessageHook([&boxes](Dialogs::MessageKind, const QString& text) { boxes << text; });
    Forms forms;
    TReport& reader = forms.Report();
    Global().UserRole = Role::SysAdmin;
    OtherDesk::serve([&](const QString& command) {
        boxes.clear();
        if (command == "show") {
            reader.FormShow();
            return text(reader, "DateLabel");
        }
        command == "accept" ? reader.AcceptButtonClick() : reader.RejectButtonClick();
        return boxes.join('|');
    });
    Database::close();
    return 0;
}

QVariant scalar(TestDatabase& db, const QString& statement, qint64 id)
{
    return db.scalar(statement, {id});
}

} // namespace

// Two operator desks on one database, each a program of its own, decide requests at
// the same moment, round after round.
class TestDecisionRace : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void eachRequestIsDecidedOnce_data();
    void eachRequestIsDecidedOnce();
    void requestRacingTheLastPositionIsNeverLeftOver();
    void requestRacingThePlacementIsNeverLeftOver();
};

void TestDecisionRace::cleanup()
{
    Dialogs::resetHooks();
}

void TestDecisionRace::eachRequestIsDecidedOnce_data()
{
    QTest::addColumn<bool>("hereAccepts");
    QTest::addColumn<bool>("thereAccepts");

    QTest::newRow("accept, accept") << true << true;
    QTest::newRow("accept, reject") << true << false;
    QTest::newRow("reject, accept") << false << true;
    QTest::newRow("reject, reject") << false << false;
}

void TestDecisionRace::eachRequestIsDecidedOnce()
{
    QFETCH(bool, hereAccepts);
    QFETCH(bool, thereAccepts);
    TestDatabase db;
    Forms forms;
    UiScript ui;
    TReport& reader = forms.Report();
    OtherDesk there(db.location());
    const qint64 acme = db.addEmployer();
    Global().UserRole = Role::SysAdmin;

    for (int round = 0; round < 50; ++round) {
        const int positions = 1 + round % 2;
        const QString date = "r" + QString::number(round);
        Transaction fixture;
        const qint64 seeker = db.addEmployee();
        const qint64 job = db.addJob(acme, {{"Requests", positions}, {"Filled", 0}});
        db.addReport(seeker, acme, job, Role::Employee, Role::SysAdmin, false, date);
        db.addReport(seeker, acme, job, Role::Employee, Role::Employer, false, date);
        fixture.commit();
        // Both desks show the same request...
        there.send("show");
        QCOMPARE(there.answer(), date);
        reader.FormShow();
        QCOMPARE(text(reader, "DateLabel"), date);

        // ...and decide it at the same moment.
        ui.messages.clear();
        there.send(thereAccepts ? "accept" : "reject");
        hereAccepts ? reader.AcceptButtonClick() : reader.RejectButtonClick();
        const QString thereBoxes = there.answer();
        QCOMPARE(ui.messages.size(), 1);
        const QString hereBoxes = ui.messages[0].text;

        // Exactly one desk decides; the other is told and changes nothing.
        QCOMPARE(QStringList({hereBoxes, thereBoxes}).count(kDecided), 1);
        QCOMPARE(QStringList({hereBoxes, thereBoxes}).count(kAlreadyDecided), 1);
        const bool accepted = hereBoxes == kDecided ? hereAccepts : thereAccepts;
        const QString row = QString::number(seeker);
        QCOMPARE(scalar(db, "SELECT Requests + Filled FROM Job WHERE ID = ?", job).toInt(), positions);
        QCOMPARE(scalar(db, "SELECT Filled FROM Job WHERE ID = ?", job).toInt(), accepted ? 1 : 0);
        QCOMPARE(scalar(db, "SELECT Found FROM Employee WHERE ID = ?", seeker).toBool(), accepted);
        // One result report each for the job seeker and the employer, and no request left.
        QCOMPARE(db.count("Report", "EmployeeID = " + row + " AND \"From\" = 'SysAdmin'"), 2);
        QCOMPARE(db.count("Report", "EmployeeID = " + row + " AND \"From\" = 'SysAdmin' AND \"For\" = 'Employee'"),
                 1);
        QCOMPARE(db.count("Report", "EmployeeID = " + row + " AND \"For\" = 'SysAdmin'"), 0);
        QCOMPARE(db.count("Report", "EmployeeID = " + row + " AND Accept = " + (accepted ? "TRUE" : "FALSE") +
                                        " AND \"From\" = 'SysAdmin'"),
                 2);
        // The notice goes with an acceptance and stays after a rejection.
        QCOMPARE(db.count("Report", "EmployeeID = " + row + " AND \"From\" = 'Employee'"), accepted ? 0 : 1);
        // Only the desk that won records the decision.
        QCOMPARE(db.count("Decision", "EmployeeID = " + row), 1);
        QCOMPARE(db.count("Decision", "EmployeeID = " + row + " AND Outcome = '" +
                                          (accepted ? "accepted" : "rejected") + "'"),
                 1);
    }
    QCOMPARE(db.count("Decision"), 50);
}

void TestDecisionRace::requestRacingTheLastPositionIsNeverLeftOver()
{
    TestDatabase db;
    Forms forms;
    UiScript ui;
    OtherDesk there(db.location());
    const qint64 acme = db.addEmployer();
    int refused = 0;

    for (int round = 0; round < 50; ++round) {
        const QString date = "r" + QString::number(round);
        Transaction fixture;
        const qint64 placed = db.addEmployee();
        const qint64 latecomer = db.addEmployee();
        const qint64 job = db.addJob(acme, {{"Requests", 1}, {"Filled", 0}});
        db.addReport(placed, acme, job, Role::Employee, Role::SysAdmin, false, date);
        fixture.commit();
        there.send("show");
        QCOMPARE(there.answer(), date);

        // The operator fills the job's last position while another job seeker asks for it.
        ui.messages.clear();
        Global().UserRole = Role::Employee;
        Global().UserID = int(latecomer);
        there.send("accept");
        forms.Report().SendReports(int(latecomer), int(acme), int(job));
        QCOMPARE(there.answer(), kDecided);
        QCOMPARE(ui.messages.size(), 1);
        const QString box = ui.messages[0].text;
        QVERIFY2(box == kRequestSent || box == kJobFilled, qPrintable(box));
        refused += box == kJobFilled;

        QCOMPARE(scalar(db, "SELECT Requests FROM Job WHERE ID = ?", job).toInt(), 0);
        QCOMPARE(scalar(db, "SELECT Filled FROM Job WHERE ID = ?", job).toInt(), 1);
        // A request stored first went with the filled job's reports; none waits for a full job.
        QCOMPARE(db.count("Report", "JobID = " + QString::number(job) + " AND \"From\" <> 'SysAdmin'"), 0);
        QCOMPARE(db.count("Decision"), round + 1);
    }
    qInfo("requests refused for a filled job: %d of 50", refused);
}

void TestDecisionRace::requestRacingThePlacementIsNeverLeftOver()
{
    TestDatabase db;
    Forms forms;
    UiScript ui;
    OtherDesk there(db.location());
    const qint64 acme = db.addEmployer();
    int refused = 0;

    for (int round = 0; round < 50; ++round) {
        const QString date = "r" + QString::number(round);
        Transaction fixture;
        const qint64 seeker = db.addEmployee();
        const qint64 placedIn = db.addJob(acme, {{"Requests", 2}, {"Filled", 0}});
        const qint64 alsoWanted = db.addJob(acme, {{"Requests", 2}, {"Filled", 0}});
        db.addReport(seeker, acme, placedIn, Role::Employee, Role::SysAdmin, false, date);
        fixture.commit();
        there.send("show");
        QCOMPARE(there.answer(), date);

        // The operator places the job seeker while he, still signed in, asks for another job.
        ui.messages.clear();
        Global().UserRole = Role::Employee;
        Global().UserID = int(seeker);
        there.send("accept");
        forms.Report().SendReports(int(seeker), int(acme), int(alsoWanted));
        QCOMPARE(there.answer(), kDecided);
        QCOMPARE(ui.messages.size(), 1);
        const QString box = ui.messages[0].text;
        QVERIFY2(box == kRequestSent || box == kSeekerPlaced, qPrintable(box));
        refused += box == kSeekerPlaced;

        QVERIFY(scalar(db, "SELECT Found FROM Employee WHERE ID = ?", seeker).toBool());
        // A request stored first went with the placement; none waits for a placed job seeker.
        QCOMPARE(
            db.count("Report", "EmployeeID = " + QString::number(seeker) + " AND \"From\" <> 'SysAdmin'"), 0);
        QCOMPARE(scalar(db, "SELECT Requests FROM Job WHERE ID = ?", alsoWanted).toInt(), 2);
    }
    qInfo("requests refused for a placed job seeker: %d of 50", refused);
}

KARVEL_TEST_MAIN_WITH_DESKS(TestDecisionRace, runDesk)

#include "tst_decisionrace.moc"
