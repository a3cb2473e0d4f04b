/*
 * Plays complete requests through the program's own windows, from sign-up to the operator's
 * decision and the reading of the results, and checks the database after each stage. The helpers
 * each cover one visit: they queue handlers for the modal windows in the order they will open,
 * then press a button on the main form, and return when the last window has closed. What a user
 * does at home is passed in as a function that runs while the home window is open. The stages
 * build on each other through the rows they leave in the database and through the IDs that the
 * sign-ups return. Each test runs once with the owner's connection and, on PostgreSQL, once more
 * with a role that has only the desks' rights.
 */
#include "app/Forms.h"
#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "matching/ReportU.h"
#include "matching/UserHomeU.h"
#include "navigation/LoginU.h"
#include "navigation/Main.h"
#include "navigation/Password.h"
#include "navigation/SysOpHomeU.h"
#include "session/Global.h"
#include "session/Settings.h"
#include "signup/NewEmployeeU.h"
#include "signup/NewEmployerU.h"
#include "support/DeskRole.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <memory>

using TestSupport::announcedUserId;
using TestSupport::child;
using TestSupport::pick;
using TestSupport::TestDatabase;
using TestSupport::tick;
using TestSupport::type;
using TestSupport::UiScript;

namespace {

// These are looked up in the list of shown messages, where only an equal text counts as found and
// a part of it does not.
const QString kRequestSent =
    "A request has been sent to System Operator, the result will be sent to you as a report";
const QString kDecisionSent = "Reports has been sent to both employer and employee";
const QString kExpired = "You have no request, so your account has been expired.";

// Finds the row of a grid whose first column reads `id` and makes it current.
bool selectRowWithId(Window& w, const char* grid, int id)
{
    // Searches by the value shown in the grid, as a user would. The result is returned instead of
    // checked here, so that the calling handler can stop on a row that is not listed.
    auto* view = child<QTableView>(w, grid);
    for (int row = 0; row < view->model()->rowCount(); ++row)
        if (view->model()->index(row, 0).data().toInt() == id) {
            view->selectRow(row);
            return true;
        }
    return false;
}

// The program's connection as a role with only the desks' rights, when the run asks
// for it; the work must succeed all the same.
std::unique_ptr<DeskRole> signedInDesk(const TestDatabase& db)
{
    QFETCH_GLOBAL(bool, asDesksRole);
    if (!asDesksRole)
        return nullptr;
    // The caller owns the result and must keep it for the whole test. As the owner there is no
    // role to hold, and the pointer is null.
    auto desk = std::make_unique<DeskRole>(db);
    desk->signIn();
    return desk;
}

} // namespace

// The whole life of a request through the real windows: sign-ups, job entry,
// search, request, notice, the operator's decision, result reports and expiry.
class TestWorkflow : public QObject
{
    Q_OBJECT

private slots:
    // The rows added in initTestCase_data are global: Qt Test runs both tests for each of them,
    // and QFETCH_GLOBAL reads the value.
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();
    void jobSeekerRequestAcceptedThenAccountsExpire();
    void employerRequestRejected();

private:
    int signUpEmployer(Forms& forms, UiScript& ui, const QString& title, int requests, const QString& job);
    int signUpEmployee(Forms& forms, UiScript& ui, const QString& name, const QString& job,
                       std::function<void(TUserHome&)> atHome);
    void logIn(Forms& forms, UiScript& ui, bool employee, int id, std::function<void(TUserHome&)> atHome);
    void operatorDecides(Forms& forms, UiScript& ui, bool accept);
};

void TestWorkflow::initTestCase_data()
{
    QTest::addColumn<bool>("asDesksRole");
    QTest::newRow("as the owner") << false;
    QTest::newRow("as the desks' role") << true;
}

// Runs before each test, so a skip here leaves out the tests of the desks' role on SQLite and lets
// those of the owner run.
void TestWorkflow::init()
{
    QFETCH_GLOBAL(bool, asDesksRole);
    if (asDesksRole && !TestSupport::onPostgres())
        QSKIP("SQLite has no roles: whoever can open the file can change it.");
}

void TestWorkflow::initTestCase()
{
    // operatorDecides types this same password, so the two must be changed together.
    Settings::setOperatorPassword("Operator#1");
}

void TestWorkflow::cleanup()
{
    // The file goes first and the password is set afterwards, so the next test starts with fresh
    // settings but can still log in as the operator.
    QFile::remove(Settings::filePath());
    Settings::setOperatorPassword("Operator#1");
}

int TestWorkflow::signUpEmployer(Forms& forms, UiScript& ui, const QString& title, int requests,
                                 const QString& job)
{
    // Messages of earlier steps are dropped so that the ID and the job message looked for below
    // belong to this sign-up.
    ui.messages.clear();
    // On the login window this button leads on to the sign-up form instead of logging in.
    ui.onModal("TLoginDlg", [](Window& w) { static_cast<TLoginDlg&>(w).Button1Click(); });
    ui.onModal("TNewEmployer", [&](Window& w) {
        auto& signUp = static_cast<TNewEmployer&>(w);
        type(w, "TitleBox", title);
        type(w, "RegNoBox", "REG-" + title);
        type(w, "PasswordBox", "employer1");
        type(w, "RePasswordBox", "employer1");
        type(w, "AddressBox", "1 Harbour Road");
        type(w, "PhoneNoBox", "555-0100");
        // The form is filled in two parts: the employer's own data before Next, the job's data
        // after it.
        signUp.NextButtonClick();
        type(w, "RequestsBox", QString::number(requests));
        type(w, "ExpYearsBox", "1");
        pick(w, "LocationBox", "Paris");
        tick(w, "ShiftBox2");
        type(w, "JobBox", job);
        // Adds the job, which is confirmed by the message checked below. Done only finishes the
        // form, so it has to come last.
        signUp.AddButtonClick();
        child<QPushButton>(w, "DoneButton")->click();
    });
    ui.onModal("TUserHome", [](Window& w) { static_cast<TUserHome&>(w).Button4Click(); });
    forms.MainForm().Button2Click();
    const int id = announcedUserId(ui);
    // On failure the Qt Test macros leave the function with a plain return, which does not compile
    // where an int is returned. The lambda, called at once, gives them a void function.
    [&] {
        QVERIFY(id > 0);
        QVERIFY(ui.texts().contains("Job added successfully"));
        QVERIFY2(ui.problems.isEmpty(), qPrintable(ui.problems.join("; ")));
    }();
    return id;
}

// Signs up an employee and runs atHome in the home window that opens next. The new ID is returned
// only after that window has closed, so atHome cannot use it yet.
int TestWorkflow::signUpEmployee(Forms& forms, UiScript& ui, const QString& name, const QString& job,
                                 std::function<void(TUserHome&)> atHome)
{
    ui.messages.clear();
    ui.onModal("TLoginDlg", [](Window& w) { static_cast<TLoginDlg&>(w).Button1Click(); });
    ui.onModal("TNewEmployee", [&](Window& w) {
        type(w, "FNameBox", name);
        type(w, "LNameBox", "Seeker");
        type(w, "PasswordBox", "seeker12");
        type(w, "RePasswordBox", "seeker12");
        pick(w, "SexBox", "Female");
        type(w, "AgeBox", "30");
        type(w, "ExpYearsBox", "4");
        type(w, "SalaryBox", "900");
        type(w, "PhoneNoBox", "555-0199");
        type(w, "AddressBox", "9 Elm Street");
        type(w, "JobBox", job);
        auto* available = child<QListWidget>(w, "SrcList");
        const auto paris = available->findItems("Paris", Qt::MatchExactly);
        QCOMPARE(paris.size(), 1);
        // The city must be selected in the list before the include button is pressed, because the
        // button takes the selected entries. The shift ticked below is the one the employer's job
        // uses, and both are needed for a match.
        paris.first()->setSelected(true);
        auto& signUp = static_cast<TNewEmployee&>(w);
        signUp.IncludeBtnClick();
        tick(w, "ShiftBox2");
        pick(w, "DegreeBox", "Bachelor");
        type(w, "MajorBox", "Logistics");
        // Adds the degree from the two fields above; the next call finishes the form, so the
        // degree has to be in by then.
        signUp.AddButtonClick();
        signUp.BitBtn1Click();
    });
    ui.onModal("TUserHome", [&](Window& w) {
        atHome(static_cast<TUserHome&>(w));
        static_cast<TUserHome&>(w).Button4Click();
    });
    forms.MainForm().Button1Click();
    return announcedUserId(ui);
}

void TestWorkflow::logIn(Forms& forms, UiScript& ui, bool employee, int id,
                         std::function<void(TUserHome&)> atHome)
{
    // These are the passwords typed at sign-up, so logIn works only for accounts made by the two
    // helpers above.
    const QString password = employee ? "seeker12" : "employer1";
    ui.onModal("TLoginDlg", [=](Window& w) {
        type(w, "UID", QString::number(id));
        type(w, "Pass", password);
        static_cast<TLoginDlg&>(w).OKBtnClick();
    });
    // Capturing atHome by reference is fine here, because the handler runs inside the click below,
    // before this function returns. The home is closed here, so atHome must leave it open.
    ui.onModal("TUserHome", [&](Window& w) {
        atHome(static_cast<TUserHome&>(w));
        static_cast<TUserHome&>(w).Button4Click();
    });
    if (employee)
        forms.MainForm().Button1Click();
    else
        forms.MainForm().Button2Click();
}

void TestWorkflow::operatorDecides(Forms& forms, UiScript& ui, bool accept)
{
    ui.onModal("TPasswordDlg", [](Window& w) {
        type(w, "Password", "Operator#1");
        static_cast<TPasswordDlg&>(w).OKBtnClick();
    });
    ui.onModal("TSysOpHome", [&](Window& w) {
        // The reader is opened from the operator's home, so its handler is queued inside the
        // handler of that window, just before the button that opens it.
        ui.onModal("TReport", [accept](Window& reader) {
            auto& report = static_cast<TReport&>(reader);
            QVERIFY(child<QPushButton>(reader, "AcceptButton")->isVisible());
            // The operator cannot pass over a request without a decision: while Accept is shown,
            // Next is disabled.
            QVERIFY(!child<QPushButton>(reader, "NextButton")->isEnabled());
            if (accept)
                report.AcceptButtonClick();
            else
                report.RejectButtonClick();
            if (!reader.isClosed())
                reader.close(); // other requests stay for later
        });
        // The first click opens the reader and returns when it is closed; the second leaves the
        // operator's home.
        static_cast<TSysOpHome&>(w).Button3Click();
        static_cast<TSysOpHome&>(w).Button4Click();
    });
    forms.MainForm().Button3Click();
}

void TestWorkflow::jobSeekerRequestAcceptedThenAccountsExpire()
{
    TestDatabase db;
    // Declared after the database and before the forms. Locals are destroyed in reverse order, so
    // the windows go first, then the role, and the database last.
    const std::unique_ptr<DeskRole> desk = signedInDesk(db);
    Forms forms;
    forms.MainForm().show();
    UiScript ui;

    // One request is offered, so a single placement fills the job and leaves the employer without
    // an open position. "Senior Truck Driver" contains the "Truck Driver" that the seeker asks
    // for.
    const int employer = signUpEmployer(forms, ui, "Northwind", 1, "Senior Truck Driver");
    const int job = db.scalar("select ID from Job where EmployerID = ?", {employer}).toInt();

    // The job seeker signs up, lands in his home, searches and accepts the job.
    const int seeker = signUpEmployee(forms, ui, "Mia", "Truck Driver", [&](TUserHome& home) {
        ui.onModal("TEmployersList", [&](Window& w) {
            QCOMPARE(w.windowTitle(), "Search results");
            // The employer's contacts stay hidden during a search; they are shown only after the
            // operator has accepted, as checked further down.
            QVERIFY(!child<QGroupBox>(w, "ContGroup")->isVisible());
            QVERIFY(selectRowWithId(w, "JobGrid", job));
            static_cast<TEmployersList&>(w).AcceptButtonClick();
        });
        home.SearchButtonClick();
    });
    QVERIFY(seeker > 0);
    QVERIFY(ui.texts().contains(kRequestSent));
    QCOMPARE(db.count("Report", "\"From\" = 'Employee' and \"For\" = 'SysAdmin'"), 1);
    QCOMPARE(db.count("Report", "\"From\" = 'Employee' and \"For\" = 'Employer'"), 1);

    // The employer reads the notice and deletes it.
    logIn(forms, ui, false, employer, [&](TUserHome& home) {
        ui.onModal("TReport", [](Window& w) {
            QVERIFY(child<QPlainTextEdit>(w, "Memo")->toPlainText().contains("has accepted you for job Truck Driver"));
            // This is the only notice, so Next has nothing to move to and closes the reader. The
            // report just read is deleted, which the count below confirms.
            static_cast<TReport&>(w).NextButtonClick();
            QVERIFY(w.isClosed());
        });
        home.Button3Click();
    });
    QCOMPARE(db.count("Report", "\"For\" = 'Employer'"), 0);

    // The operator accepts: the seeker is placed and the position is filled.
    ui.messages.clear();
    operatorDecides(forms, ui, true);
    QVERIFY(ui.texts().contains(kDecisionSent));
    QCOMPARE(db.scalar("select Found from Employee where ID = ?", {seeker}).toInt(), 1);
    // A placed seeker's cities and degrees are removed, while the employee record itself stays
    // with Found at 1.
    QCOMPARE(db.count("Employee_City", QString("EmployeeID = %1").arg(seeker)), 0);
    QCOMPARE(db.count("Employee_Degree", QString("EmployeeID = %1").arg(seeker)), 0);
    // The job started with 1 request and 0 filled; the placement moves that one across.
    QCOMPARE(db.scalar("select Requests from Job where ID = ?", {job}).toInt(), 0);
    QCOMPARE(db.scalar("select Filled from Job where ID = ?", {job}).toInt(), 1);
    // The request was used up by the decision and the employer's notice was deleted on reading, so
    // only the two results remain, one for each party.
    QCOMPARE(db.count("Report"), 2);
    QCOMPARE(db.count("Report", "\"From\" = 'SysAdmin' and Accept = TRUE"), 2);

    // The placed seeker reads his result, sees the employer's contacts, and expires.
    ui.messages.clear();
    logIn(forms, ui, true, seeker, [&](TUserHome& home) {
        // The flag is set by the login itself, because the seeker has been placed. She can still
        // get in, as her result is waiting to be read.
        QVERIFY(Global().AccountExpired);
        ui.onModal("TReport", [&](Window& w) {
            QVERIFY(child<QPlainTextEdit>(w, "Memo")->toPlainText().startsWith(
                "System Operator has accepted the job Truck Driver of Northwind for you. "));
            ui.onModal("TEmployersList", [](Window& browser) {
                QVERIFY(child<QGroupBox>(browser, "ContGroup")->isVisible());
                QVERIFY(!child<QPushButton>(browser, "AcceptButton")->isVisible());
                browser.close();
            });
            // The job has to be opened before Next is pressed, since Next on the only report
            // deletes it and closes the reader.
            static_cast<TReport&>(w).JobButtonClick();
            static_cast<TReport&>(w).NextButtonClick();
        });
        home.Button3Click();
    });
    QVERIFY(ui.texts().contains(kExpired));
    // Expiry keeps the record and overwrites the password, so the ID still exists but the old
    // password no longer fits.
    QCOMPARE(db.scalar("select \"Password\" from Employee where ID = ?", {seeker}).toString(), "out");

    // The employer, without an open position now, reads his result and expires too.
    ui.messages.clear();
    logIn(forms, ui, false, employer, [&](TUserHome& home) {
        // The employer expires for a different reason than the seeker: his only job has 0 requests
        // left.
        QVERIFY(Global().AccountExpired);
        ui.onModal("TReport", [&](Window& w) {
            QVERIFY(child<QPlainTextEdit>(w, "Memo")->toPlainText().startsWith(
                "System Operator has accepted Mia Seeker for your job Truck Driver. "));
            ui.onModal("TEmployeesList", [](Window& browser) {
                QVERIFY(child<QGroupBox>(browser, "ContGroup")->isVisible());
                browser.close();
            });
            static_cast<TReport&>(w).EmployeeButtonClick();
            static_cast<TReport&>(w).NextButtonClick();
        });
        home.Button3Click();
    });
    QVERIFY(ui.texts().contains(kExpired));

    // Neither can log in again.
    for (const auto& [employee, id] : {std::pair{true, seeker}, std::pair{false, employer}}) {
        ui.messages.clear();
        ui.onModal("TLoginDlg", [employee, id](Window& w) {
            type(w, "UID", QString::number(id));
            type(w, "Pass", employee ? "seeker12" : "employer1");
            static_cast<TLoginDlg&>(w).OKBtnClick();
            // A refused login leaves the dialog open for another try, so the handler has to close
            // it itself or the click below would not return.
            QVERIFY(!w.isClosed());
            w.close();
        });
        if (employee)
            forms.MainForm().Button1Click();
        else
            forms.MainForm().Button2Click();
        // Both accounts get the general login error. The passwords typed were right at sign-up and
        // fail only because "out" has replaced them.
        QCOMPARE(ui.texts(), QStringList{"Invalid User ID or Password"});
    }
    QVERIFY2(ui.problems.isEmpty(), qPrintable(ui.problems.join("; ")));
    QCOMPARE(ui.pendingModals(), 0);
}

void TestWorkflow::employerRequestRejected()
{
    TestDatabase db;
    const std::unique_ptr<DeskRole> desk = signedInDesk(db);
    Forms forms;
    forms.MainForm().show();
    UiScript ui;

    // Two requests are offered, so the count of 2 checked after the rejection shows that nothing
    // was taken off.
    const int employer = signUpEmployer(forms, ui, "Contoso", 2, "Driver");
    const int job = db.scalar("select ID from Job where EmployerID = ?", {employer}).toInt();
    // The seeker only signs up and leaves her home again; in this test the request comes from the
    // employer.
    const int seeker = signUpEmployee(forms, ui, "Noah", "Driver", [](TUserHome&) {});

    // The employer picks his job, finds the seeker and accepts him.
    ui.messages.clear();
    logIn(forms, ui, false, employer, [&](TUserHome& home) {
        // One click on Search opens both browsers, the job selection first and the employees
        // second, so both handlers are queued beforehand in that order.
        ui.onModal("TEmployersList", [&](Window& w) {
            QCOMPARE(w.windowTitle(), "Job selection");
            QVERIFY(selectRowWithId(w, "JobGrid", job));
            static_cast<TEmployersList&>(w).OKButtonClick();
            QCOMPARE(w.result(), 4);
        });
        ui.onModal("TEmployeesList", [&](Window& w) {
            QCOMPARE(w.windowTitle(), "Search results");
            QVERIFY(!child<QGroupBox>(w, "ContGroup")->isVisible());
            QVERIFY(selectRowWithId(w, "DBGrid1", seeker));
            static_cast<TEmployeesList&>(w).AcceptButtonClick();
        });
        home.SearchButtonClick();
    });
    QVERIFY(ui.texts().contains(kRequestSent));
    // Two reports come from one accept: the request to the operator and the notice to the seeker.
    QCOMPARE(db.count("Report", "\"From\" = 'Employer'"), 2);

    ui.messages.clear();
    operatorDecides(forms, ui, false);
    QVERIFY(ui.texts().contains(kDecisionSent));
    QCOMPARE(db.count("Report", "\"From\" = 'Employer' and \"For\" = 'SysAdmin'"), 0);
    QCOMPARE(db.count("Report", "\"From\" = 'Employer' and \"For\" = 'Employee'"), 1); // the notice stays
    // A rejection is reported to both sides just like an acceptance, only with Accept at FALSE.
    QCOMPARE(db.count("Report", "\"From\" = 'SysAdmin' and Accept = FALSE"), 2);
    QCOMPARE(db.scalar("select Requests from Job where ID = ?", {job}).toInt(), 2);
    QCOMPARE(db.scalar("select Found from Employee where ID = ?", {seeker}).toInt(), 0);

    // The seeker reads the notice and the rejection, and stays active.
    ui.messages.clear();
    logIn(forms, ui, true, seeker, [&](TUserHome& home) {
        // Nothing was filled and Found is still 0, so the login does not mark the account as
        // expiring.
        QVERIFY(!Global().AccountExpired);
        ui.onModal("TReport", [](Window& w) {
            auto& report = static_cast<TReport&>(w);
            QVERIFY(child<QPlainTextEdit>(w, "Memo")->toPlainText().startsWith("Contoso has accepted you for job"));
            // Two reports are waiting, the oldest first: the employer's notice, then the
            // operator's rejection. This Next moves on to the second one, and the next press
            // closes the reader.
            report.NextButtonClick();
            QCOMPARE(child<QPlainTextEdit>(w, "Memo")->toPlainText(),
                     "System Operator has rejected the job Driver of Contoso for you.");
            report.NextButtonClick();
            QVERIFY(w.isClosed());
        });
        home.Button3Click();
    });
    QVERIFY(!ui.texts().contains(kExpired));
    // Both reports addressed to the seeker are deleted after reading. The employer's copy of the
    // rejection is outside this condition, as he has not read it yet.
    QCOMPARE(db.count("Report", QString("EmployeeID = %1 and \"For\" = 'Employee'").arg(seeker)), 0);
    QVERIFY2(ui.problems.isEmpty(), qPrintable(ui.problems.join("; ")));
}

KARVEL_TEST_MAIN(TestWorkflow)
#include "tst_workflow.moc"
