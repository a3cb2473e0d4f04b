/*
 * Presses the user home's buttons against a test database and checks the windows, messages,
 * reports and passwords that result. A typical test adds its rows, fills the shared session state
 * with signIn, queues a handler on a UiScript for each modal window it expects, and then calls the
 * button's click method. The order matters: a modal call returns only after its window has closed,
 * so the handler that closes it must already be queued. The home and the browsers pass their work
 * along through Global(), so handlers check that state while a browser is open, and
 * leaveStaleContext dirties it first to show that the home resets it. After the click, an empty
 * problem list and no pending modals prove that the expected windows really appeared.
 */
#include "app/Forms.h"
#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "database/Query.h"
#include "matching/UserHomeU.h"
#include "session/Global.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using TestSupport::child;
using TestSupport::TestDatabase;
using TestSupport::UiScript;
using Kind = Dialogs::MessageKind;

namespace {

// The tests compare these texts whole with what the program shows, so a changed word or comma in a
// message has to be changed here as well.
const QString kExpiring = "You can only read your reports, and then your UserID will expire";
const QString kNoReports = "You have no reports";
const QString kExpired = "You have no request, so your account has been expired.";
const QString kRequestSent = "A request has been sent to System Operator, the result will be sent to you as a report";

// Fills the session state directly, without the login window. AccountExpired is written on each
// call, so a later sign-in without the last argument also clears a flag that an earlier one set.
void signIn(const QString& role, qint64 id, const QString& name, bool expiring = false)
{
    GlobalState& g = Global();
    g.UserRole = role;
    g.UserKind = role;
    g.IsEmployeeSide = role == Role::Employee;
    g.UserID = int(id);
    g.UserName = name;
    g.AccountExpired = expiring;
}

// A browse context that an earlier command left behind.
void leaveStaleContext()
{
    GlobalState& g = Global();
    g.ListCaption = "Stale";
    // The test rows get small positive IDs, so neither -7 nor 99 matches one. A statement or
    // filter that survives the reset therefore shows as an empty list, not as a lucky hit.
    g.RecordSql = Statement("select * from Employee where ID = ?;", {-7});
    g.JobSql = Statement("select * from Job where ID = ?;", {-7});
    g.RecordFilter = "ID = 99";
    g.JobFilter = "ID=99";
    g.ResultsMode = g.JobSelectMode = g.ReportView = g.ContactsUnlocked = true;
    g.SelectedEmployeeID = g.SelectedEmployerID = g.SelectedJobID = 99;
}

// Every report as "EmployeeID,EmployerID,JobID,From,Accept,For", oldest first.
QStringList reports()
{
    Query q;
    // The order is fixed because the tests compare whole lists: the report written first must come
    // first.
    q.setStatement({"select * from Report order by ReportID;"});
    q.open();
    QStringList rows;
    for (q.first(); !q.eof(); q.next())
        rows << QStringList{q.readText("EmployeeID"), q.readText("EmployerID"), q.readText("JobID"),
                            q.readText("From"),       q.readText("Accept"),     q.readText("For")}
                    .join(',');
    return rows;
}

// Builds the text that reports() gives for a report with Accept at 0. For example, employee 2,
// employer 1, job 3, from "Employee" to "SysAdmin" becomes "2,1,3,Employee,0,SysAdmin". The field
// order must stay the same in both functions.
QString row(qint64 employee, qint64 employer, qint64 job, const QString& from, const QString& forRole)
{
    return QStringList{QString::number(employee), QString::number(employer), QString::number(job), from, "0", forRole}
        .join(',');
}

// The table name is joined into the statement while the ID is bound. Tests pass a role word as the
// table, which works because the employee and employer roles are spelled like their tables.
QString password(TestDatabase& db, const QString& table, qint64 id)
{
    return db.scalar("select \"Password\" from " + table + " where ID = ?", {id}).toString();
}

// Finds a query by its object name among the window's children. The name must exist, and the
// window keeps ownership, so the reference is good only while the window lives.
Query& query(Window& w, const char* name)
{
    auto* q = w.findChild<Query*>(name);
    Q_ASSERT(q);
    return *q;
}

// Moves the browser's list to the row whose ID is `id`.
void selectRow(Query& q, qint64 id)
{
    // The query stays on the row where the search stops. That is the purpose of the call: the
    // button pressed next works on the current row.
    for (int r = 0; r < q.rowCount(); ++r) {
        q.seek(r);
        if (q.readInt("ID") == id)
            return;
    }
    // QFAIL marks the test as failed and returns from this helper only; the handler that called it
    // carries on.
    QFAIL("row not listed");
}

} // namespace

// The user home: its commands, the report check with account expiry, and the
// matching search driven through the browsers to the request it sends.
class TestUserHome : public QObject
{
    Q_OBJECT

private slots:
    void layoutAndCaption();
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row added there, so the two names must change together.
    void returnEscAndCloseBox_data();
    void returnEscAndCloseBox();
    void myProfileShowsOwnRecord_data();
    void myProfileShowsOwnRecord();
    void expiringAccountIsRefused_data();
    void expiringAccountIsRefused();
    void reportCheckByRoleColumnAndRecipient_data();
    void reportCheckByRoleColumnAndRecipient();
    void expiryComesAfterTheReader_data();
    void expiryComesAfterTheReader();
    void expiryWithoutReportsAndRepeated();
    void roleWordIsCheckedBeforeUse();
    void employeeSearchSendsRequest();
    void employeeSearchWithoutAccept_data();
    void employeeSearchWithoutAccept();
    void employerSearchSendsRequest();
    void employerLeavesJobSelection_data();
    void employerLeavesJobSelection();
};

// Checks the window twice: first unopened with nobody signed in, where the title is plain "Home",
// then open, where the user's name stands before it as in "Acme Ltd - Home".
void TestUserHome::layoutAndCaption()
{
    TestDatabase db;
    Forms forms;
    TUserHome& home = forms.UserHome();
    QCOMPARE(home.windowTitle(), "Home");
    auto* memo = child<QPlainTextEdit>(home, "Memo");
    QVERIFY(memo && memo->isReadOnly());
    // The comparison is exact line by line, including the blank lines and the space at the end of
    // "To search for requested data, ".
    QCOMPARE(memo->toPlainText().split('\n'),
             QStringList({"To see your own Information,", "choose 'My Profile',", "", "To search for requested data, ",
                          "choose 'Search',", "", "and To see your reports,", "choose 'My Reports', then",
                          "you can Accept or Reject", "them."}));
    const QList<std::pair<const char*, QString>> buttons = {
        {"Button1", "My Profile"}, {"SearchButton", "Search"}, {"Button3", "My Reports"}, {"Button4", "Return"}};
    for (const auto& [name, text] : buttons) {
        auto* button = child<QPushButton>(home, name);
        QCOMPARE(button->text(), text);
        QCOMPARE(button->accessibleName(), text);
        // Only the button labelled "My Profile" may be the default one; for the other three the
        // expected value is false.
        QCOMPARE(button->isDefault(), text == "My Profile");
    }
    // Other tests look up some of these queries by the same object names, so renaming one in the
    // form breaks them too.
    for (const char* name : {"Query", "CityQuery", "DegreeQuery", "ReportQuery"})
        QVERIFY2(home.findChild<Query*>(name), name);

    signIn(Role::Employer, db.addEmployer({{"Title", "Acme Ltd"}}), "Acme Ltd");
    UiScript ui;
    ui.onModal("TUserHome", [&](Window& w) {
        QCOMPARE(w.windowTitle(), "Acme Ltd - Home");
        // Focus is checked inside the handler because it is the open window that has to give it to
        // the first button.
        QCOMPARE(w.focusWidget(), child<QPushButton>(w, "Button1"));
        TestSupport::checkScreenshot(w, "UserHome");
        // Ends the modal call; without it the showModal below would not return.
        w.closeWith(2);
    });
    home.showModal();
    QVERIFY(ui.problems.isEmpty());
}

void TestUserHome::returnEscAndCloseBox_data()
{
    // The number only selects a branch in the handler of the test: 0 clicks the button, 1 presses
    // Esc, and anything else closes the window.
    QTest::addColumn<int>("way");
    QTest::newRow("Return") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close box") << 2;
}

void TestUserHome::returnEscAndCloseBox()
{
    QFETCH(int, way);
    TestDatabase db;
    Forms forms;
    signIn(Role::Employee, db.addEmployee(), "Ann");
    UiScript ui;
    // All three ways out must end the modal call without a message. The handler closes the window
    // in each branch, so the test cannot hang on a way that works.
    ui.onModal("TUserHome", [way](Window& w) {
        if (way == 0)
            static_cast<TUserHome&>(w).Button4Click();
        else if (way == 1)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            w.close();
    });
    forms.UserHome().showModal();
    QVERIFY(ui.problems.isEmpty());
    QVERIFY(ui.messages.isEmpty());
}

void TestUserHome::myProfileShowsOwnRecord_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("browser");
    // Names the query that holds the browser's main records, since the two browsers use different
    // object names for it: "Query" for employees and "ErQuery" for employers.
    QTest::addColumn<QString>("list");
    QTest::newRow("employee") << Role::Employee << "TEmployeesList" << "Query";
    QTest::newRow("employer") << Role::Employer << "TEmployersList" << "ErQuery";
}

void TestUserHome::myProfileShowsOwnRecord()
{
    QFETCH(QString, role);
    QFETCH(QString, browser);
    QFETCH(QString, list);
    TestDatabase db;
    Forms forms;
    const bool employee = role == Role::Employee;
    // Two other records go in first, so the user's own ID is not the first in the table. A browser
    // that ignored the filter would list three rows instead of one.
    for (int i = 0; i < 2; ++i)
        employee ? db.addEmployee() : db.addEmployer();
    const qint64 id = employee ? db.addEmployee() : db.addEmployer();
    signIn(role, id, "Lee");
    leaveStaleContext();

    UiScript ui;
    ui.onModal(browser, [&](Window& w) {
        const GlobalState& g = Global();
        // These checks run while the browser is open, because this is the context it was opened
        // with. Of the stale values, the caption and the record filter must be replaced and the
        // statements, the job filter and the mode flags cleared.
        QCOMPARE(g.ListCaption, "Lee - Profile");
        QCOMPARE(g.RecordFilter, "ID = " + QString::number(id));
        QVERIFY(g.RecordSql.isEmpty() && g.JobSql.isEmpty() && g.JobFilter.isEmpty());
        QVERIFY(!g.ResultsMode && !g.JobSelectMode && !g.ReportView && !g.ContactsUnlocked);
        QCOMPARE(w.windowTitle(), "Lee - Profile");
        Query& records = query(w, qPrintable(list));
        QCOMPARE(records.rowCount(), 1);
        // One row alone could still be somebody else's record, so its ID is compared as well.
        QCOMPARE(records.readInt("ID"), id);
        w.closeWith(1);
    });
    forms.UserHome().Button1Click();
    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(ui.pendingModals(), 0);
    QVERIFY(ui.messages.isEmpty());
}

void TestUserHome::expiringAccountIsRefused_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("search");
    QTest::newRow("employee's profile") << Role::Employee << false;
    QTest::newRow("employer's profile") << Role::Employer << false;
    QTest::newRow("employee's search") << Role::Employee << true;
    QTest::newRow("employer's search") << Role::Employer << true;
}

void TestUserHome::expiringAccountIsRefused()
{
    QFETCH(QString, role);
    QFETCH(bool, search);
    TestDatabase db;
    Forms forms;
    const qint64 employer = db.addEmployer();
    const qint64 employee = db.addEmployee();
    // The city and the job give a search something to work with, so a refusal has to come from the
    // expired flag and not from missing data.
    db.addEmployeeCity(employee, "Paris");
    db.addJob(employer);
    signIn(role, role == Role::Employee ? employee : employer, "Lee", true);
    leaveStaleContext();

    UiScript ui;
    // No handler is queued, as no window may open. Each row of the table calls just one of the two
    // commands.
    search ? forms.UserHome().SearchButtonClick() : forms.UserHome().Button1Click();

    QCOMPARE(ui.texts(), QStringList{kExpiring});
    QCOMPARE(ui.messages[0].kind, Kind::Error);
    QVERIFY(ui.shownWindows.isEmpty());
    // Search clears the browse context before it refuses; My Profile refuses first.
    QCOMPARE(Global().ResultsMode, !search);
    // Being refused leaves the flag as it was; it neither ends the expiry nor completes it.
    QCOMPARE(Global().AccountExpired, true);
    QCOMPARE(reports(), QStringList());
}

void TestUserHome::reportCheckByRoleColumnAndRecipient_data()
{
    // The signed-in user has ID 1 in his own table; the other party of each report
    // also has ID 1 in its table, so only the role column tells them apart.
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("employee");
    QTest::addColumn<int>("employer");
    QTest::addColumn<QString>("forRole");
    QTest::addColumn<bool>("counts");
    QTest::newRow("employee's own") << Role::Employee << 1 << 1 << Role::Employee << true;
    // Employer 1 is the other party here and the user is employee 1. A check that looked in the
    // employer column would find a 1 and wrongly count this report.
    QTest::newRow("another employee's") << Role::Employee << 2 << 1 << Role::Employee << false;
    QTest::newRow("employee's, for the employer") << Role::Employee << 1 << 1 << Role::Employer << false;
    // The employee column matches, but the report is addressed to the operator. Both the ID and
    // the recipient must fit before a report counts.
    QTest::newRow("employee's, for the operator") << Role::Employee << 1 << 1 << Role::SysAdmin << false;
    QTest::newRow("employer's own") << Role::Employer << 2 << 1 << Role::Employer << true;
    QTest::newRow("another employer's") << Role::Employer << 1 << 2 << Role::Employer << false;
    QTest::newRow("employer's, for the employee") << Role::Employer << 1 << 1 << Role::Employee << false;
    QTest::newRow("employer's, for the operator") << Role::Employer << 1 << 1 << Role::SysAdmin << false;
}

void TestUserHome::reportCheckByRoleColumnAndRecipient()
{
    QFETCH(QString, role);
    QFETCH(int, employee);
    QFETCH(int, employer);
    QFETCH(QString, forRole);
    QFETCH(bool, counts);
    TestDatabase db;
    Forms forms;
    // Two of each kind are added so that both IDs used in the table, 1 and 2, belong to real
    // records on either side.
    db.addEmployee();
    db.addEmployee();
    db.addEmployer();
    db.addEmployer();
    const qint64 job = db.addJob(employer);
    db.addReport(employee, employer, job, Role::SysAdmin, forRole);
    signIn(role, 1, "Lee");
    leaveStaleContext();

    UiScript ui;
    // The reader is expected only when the report counts. Queued in the other rows, the handler
    // would stay pending and fail the check below.
    if (counts)
        ui.onModal("TReport", [](Window& w) { w.closeWith(2); });
    forms.UserHome().Button3Click();

    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(ui.pendingModals(), 0);
    QCOMPARE(ui.shownWindows.contains("TReport"), counts);
    QCOMPARE(ui.texts(), counts ? QStringList() : QStringList{kNoReports});
    // The query that looks for reports must be closed again, whether it found any or not.
    QVERIFY(!query(forms.UserHome(), "ReportQuery").isOpen());
    // "out" is the password that marks an expired account. This user is not expiring, so a visit
    // to the reports must not write it.
    QVERIFY(password(db, role, 1) != "out");
}

void TestUserHome::expiryComesAfterTheReader_data()
{
    QTest::addColumn<QString>("role");
    QTest::newRow("employee") << Role::Employee;
    QTest::newRow("employer") << Role::Employer;
}

// Fixes the order of the steps: the reader opens while the account is still untouched, and the
// password and the message change only after it has closed.
void TestUserHome::expiryComesAfterTheReader()
{
    QFETCH(QString, role);
    const QString other = role == Role::Employee ? Role::Employer : Role::Employee;
    TestDatabase db;
    Forms forms;
    const qint64 employee = db.addEmployee();
    const qint64 employer = db.addEmployer();
    db.addReport(employee, employer, db.addJob(employer), Role::SysAdmin, role, true);
    // ID 1 is the first record of either table, so the same number names an employee and an
    // employer. That is what makes the check on the other table below meaningful.
    signIn(role, 1, "Lee", true);

    UiScript ui;
    ui.onModal("TReport", [&](Window& w) {
        // Runs while the reader is open. An expiry done before showing the reader would already
        // have written "out" and shown its message at this point.
        QVERIFY(password(db, role, 1) != "out");
        QVERIFY(ui.messages.isEmpty());
        w.closeWith(2);
    });
    forms.UserHome().Button3Click();

    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(ui.pendingModals(), 0);
    QCOMPARE(ui.texts(), QStringList{kExpired});
    QCOMPARE(ui.messages[0].kind, Kind::Information);
    QCOMPARE(password(db, role, 1), "out");
    QVERIFY(password(db, other, 1) != "out"); // the same ID in the other table stays
    QVERIFY(!query(forms.UserHome(), "ReportQuery").isOpen());
}

void TestUserHome::expiryWithoutReportsAndRepeated()
{
    TestDatabase db;
    Forms forms;
    const qint64 employee = db.addEmployee();
    // The report names this employee but is addressed to the employer, so it does not count for
    // her and the home has nothing to show.
    db.addReport(employee, db.addEmployer(), 1, Role::SysAdmin, Role::Employer);
    signIn(Role::Employee, employee, "Ann", true);
    UiScript ui;

    forms.UserHome().Button3Click();
    // Both messages appear, in this order: first that there are no reports, then that the account
    // has expired. Having nothing to read does not hold back the expiry.
    QCOMPARE(ui.texts(), QStringList({kNoReports, kExpired}));
    QCOMPARE(ui.messages[0].kind, Kind::Error);
    QCOMPARE(ui.messages[1].kind, Kind::Information);
    QCOMPARE(password(db, "Employee", employee), "out");

    // A second visit to My Reports expires the account again.
    db.exec("update Employee set \"Password\" = 'x'");
    forms.UserHome().Button3Click();
    QCOMPARE(ui.texts(), QStringList({kNoReports, kExpired, kNoReports, kExpired}));
    // The password was set to 'x' before this visit, so finding "out" proves that it was written a
    // second time.
    QCOMPARE(password(db, "Employee", employee), "out");
    QCOMPARE(Global().AccountExpired, true);
    // The session still carries the expired flag after both visits, so My Profile goes on being
    // refused.
    forms.UserHome().Button1Click();
    QCOMPARE(ui.texts().last(), kExpiring);
    QVERIFY(ui.shownWindows.isEmpty());
}

// A role word that is not exactly one of the two user roles must stop the report check with a
// single error, before a reader opens or a password changes.
void TestUserHome::roleWordIsCheckedBeforeUse()
{
    TestDatabase db;
    Forms forms;
    const qint64 employee = db.addEmployee();
    db.addReport(employee, db.addEmployer(), 1, Role::SysAdmin, Role::Employee);
    // The first word is a role without a user home, the second differs only in its capital letter,
    // and the third holds SQL: joined into a condition, it would make it true for every row and
    // comment out the rest.
    for (const QString role : {"SysAdmin", "employee", "Employee=1 or 1=1 --"}) {
        signIn(Role::Employee, employee, "Ann", true);
        // Only UserRole is replaced. UserKind and IsEmployeeSide still say employee, so the error
        // has to come from looking at UserRole itself. The account is expiring, so a missed check
        // would show up as "out".
        Global().UserRole = role;
        UiScript ui;
        forms.UserHome().Button3Click();
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].kind, Kind::Error);
        QVERIFY(ui.shownWindows.isEmpty());
        QVERIFY(password(db, "Employee", employee) != "out");
    }
}

void TestUserHome::employeeSearchSendsRequest()
{
    TestDatabase db;
    Forms forms;
    const qint64 acme = db.addEmployer();
    // Ann wants "Driver" in Paris. Of the three jobs below, the first is in Rome and the third has
    // no requests left, so only "Truck Driver" remains, which also shows that her word may be a
    // part of the job's title.
    const qint64 ann = db.addEmployee({{"Job", "Driver"}});
    db.addEmployeeCity(ann, "Paris");
    db.addJob(acme, {{"Location", "Rome"}});
    const qint64 wanted = db.addJob(acme, {{"Job", "Truck Driver"}});
    db.addJob(acme, {{"Requests", 0}});
    signIn(Role::Employee, ann, "Ann");
    leaveStaleContext();

    UiScript ui;
    ui.onModal("TEmployersList", [&](Window& w) {
        const GlobalState& g = Global();
        QVERIFY(g.ResultsMode && !g.JobSelectMode && !g.ReportView && !g.AcceptFlag);
        QCOMPARE(g.ListCaption, "Search results");
        QVERIFY(g.RecordSql.isEmpty() && g.RecordFilter.isEmpty() && g.JobFilter.isEmpty());
        // The home must have closed its own search queries by the time the browser opens.
        for (const char* name : {"Query", "CityQuery", "DegreeQuery"})
            QVERIFY2(!query(forms.UserHome(), name).isOpen(), name);
        Query& jobs = query(w, "JobQuery");
        QCOMPARE(jobs.rowCount(), 1);
        QCOMPARE(jobs.readInt("ID"), wanted);
        // Accept works on the current job, which is the only one listed. The request is sent from
        // here and not by the search itself.
        static_cast<TEmployersList&>(w).AcceptButtonClick();
    });
    forms.UserHome().SearchButtonClick();

    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(ui.pendingModals(), 0);
    // The stale value was 99, so this shows that the search put the signed-in employee in its
    // place.
    QCOMPARE(Global().SelectedEmployeeID, int(ann));
    // One accept writes two reports that differ only in their recipient: the request to the
    // operator first, then the notice to the employer.
    QCOMPARE(reports(), QStringList({row(ann, acme, wanted, "Employee", "SysAdmin"),
                                     row(ann, acme, wanted, "Employee", "Employer")}));
    QCOMPARE(ui.texts(), QStringList{kRequestSent});
}

void TestUserHome::employeeSearchWithoutAccept_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("OK") << 0;
    QTest::newRow("close box") << 1;
}

void TestUserHome::employeeSearchWithoutAccept()
{
    QFETCH(int, way);
    TestDatabase db;
    Forms forms;
    const qint64 ann = db.addEmployee();
    db.addEmployeeCity(ann, "Paris");
    // Gives the search a job to list, so the browser opens and can be left without accepting.
    // Leaving it either way must write no report and show no message.
    db.addJob(db.addEmployer());
    signIn(Role::Employee, ann, "Ann");

    UiScript ui;
    ui.onModal("TEmployersList", [way](Window& w) {
        if (way == 0)
            static_cast<TEmployersList&>(w).OKButtonClick();
        else
            w.close();
    });
    forms.UserHome().SearchButtonClick();

    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(ui.pendingModals(), 0);
    QVERIFY(ui.messages.isEmpty());
    QCOMPARE(reports(), QStringList());
}

// An employer's search takes two windows in a row: he first picks one of his jobs, then sees the
// employees who fit it. Both handlers are queued before the single click that opens them.
void TestUserHome::employerSearchSendsRequest()
{
    TestDatabase db;
    Forms forms;
    const qint64 acme = db.addEmployer();
    const qint64 other = db.addEmployer();
    // Of these four jobs the selection may list two. This one belongs to another employer and the
    // last has no requests left, which leaves the driver's and the cook's job.
    db.addJob(other, {{"Job", "Cook"}});
    db.addJob(acme, {{"Job", "Driver"}});
    const qint64 cook = db.addJob(acme, {{"Job", "Cook"}, {"Degree", 2}, {"Major", "Cooking"}});
    db.addJob(acme, {{"Job", "Cook"}, {"Requests", 0}});
    // Only the chef fits the cook's job with degree 2 in "Cooking": "Head Cook" contains "Cook"
    // and his degree is 3. The driver has the wrong job, and the untrained cook has the right one
    // but only degree 1.
    const qint64 driver = db.addEmployee({{"Job", "Driver"}});
    const qint64 chef = db.addEmployee({{"Job", "Head Cook"}});
    const qint64 untrained = db.addEmployee({{"Job", "Cook"}});
    for (qint64 e : {driver, chef, untrained})
        db.addEmployeeCity(e, "Paris");
    db.addEmployeeDegree(chef, 3, "Cooking");
    db.addEmployeeDegree(untrained, 1, "Cooking");
    signIn(Role::Employer, acme, "Acme");
    leaveStaleContext();

    UiScript ui;
    ui.onModal("TEmployersList", [&](Window& w) {
        const GlobalState& g = Global();
        QVERIFY(g.JobSelectMode && !g.ResultsMode && g.RecordSql.isEmpty() && g.JobSql.isEmpty());
        QCOMPARE(g.RecordFilter, "ID = " + QString::number(acme));
        QCOMPARE(g.ListCaption, "Job selection");
        // The stale 99 must be gone before a job is picked, or it could pass for a choice.
        QCOMPARE(g.SelectedJobID, 0);
        QCOMPARE(query(w, "JobQuery").rowCount(), 2); // his open jobs
        // The row is chosen before the button is pressed, because the button takes the job from
        // the current row. The chosen job is the later of the two, so taking the first by default
        // would be noticed.
        selectRow(query(w, "JobQuery"), cook);
        static_cast<TEmployersList&>(w).OKButtonClick();
    });
    ui.onModal("TEmployeesList", [&](Window& w) {
        const GlobalState& g = Global();
        QCOMPARE(g.SelectedJobID, int(cook)); // kept across the reset
        QVERIFY(g.ResultsMode && !g.JobSelectMode && g.RecordFilter.isEmpty() && g.JobSql.isEmpty());
        QCOMPARE(g.ListCaption, "Search results");
        QCOMPARE(w.windowTitle(), "Search results");
        QVERIFY(!query(forms.UserHome(), "Query").isOpen());
        Query& employees = query(w, "Query");
        QCOMPARE(employees.rowCount(), 1);
        QCOMPARE(employees.readInt("ID"), chef);
        static_cast<TEmployeesList&>(w).AcceptButtonClick();
    });
    forms.UserHome().SearchButtonClick();

    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(ui.pendingModals(), 0);
    QCOMPARE(Global().SelectedEmployerID, int(acme));
    // This is the employee's request mirrored: it comes from "Employer", and the notice goes to
    // the employee instead.
    QCOMPARE(reports(), QStringList({row(chef, acme, cook, "Employer", "SysAdmin"),
                                     row(chef, acme, cook, "Employer", "Employee")}));
    QCOMPARE(ui.texts(), QStringList{kRequestSent});
}

void TestUserHome::employerLeavesJobSelection_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("hasJob");
    QTest::newRow("Cancel") << 0 << true;
    QTest::newRow("close box") << 1 << true;
    // Here the button is pressed on an empty list, so there is no current job to take.
    QTest::newRow("Select without an open job") << 2 << false;
}

void TestUserHome::employerLeavesJobSelection()
{
    QFETCH(int, way);
    QFETCH(bool, hasJob);
    TestDatabase db;
    Forms forms;
    const qint64 acme = db.addEmployer();
    // Without an open job the record still exists but has 0 requests, which keeps it off the list.
    db.addJob(acme, {{"Requests", hasJob ? 1 : 0}});
    // Adds an employee who could be searched for, so that a missing second browser is due to
    // leaving the selection.
    db.addEmployeeCity(db.addEmployee(), "Paris");
    signIn(Role::Employer, acme, "Acme");

    UiScript ui;
    ui.onModal("TEmployersList", [way](Window& w) {
        if (way == 0)
            child<QPushButton>(w, "CancelButton")->click();
        else if (way == 1)
            w.close();
        else
            static_cast<TEmployersList&>(w).OKButtonClick();
    });
    forms.UserHome().SearchButtonClick();

    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(ui.pendingModals(), 0);
    // The employees browser must not follow: without a picked job the search ends after the first
    // window.
    QCOMPARE(ui.shownWindows, QStringList{"TEmployersList"});
    QVERIFY(ui.messages.isEmpty());
    QCOMPARE(reports(), QStringList());
}

// The test class with its Q_OBJECT macro is defined in this source file, so the moc output has to
// be included here, after the class.
KARVEL_TEST_MAIN(TestUserHome)
#include "tst_userhome.moc"
