/*
 * Drives the program's start-up, main window, shared state and operator sign-in through its real
 * windows. Most tests create a TestDatabase first, then either build the Forms themselves or write
 * settings and call runKarvel, which returns 1 for a failed start and 0 for a normal end. Modal
 * windows block the click that opens them, so a test queues its answers in a UiScript beforehand
 * and checks the recorded windows and messages afterwards. Tests share the settings file, which is
 * removed around each of them, and the state behind Global().
 */
#include "app/Forms.h"
#include "app/Startup.h"
#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "database/Database.h"
#include "database/ErrorTexts.h"
#include "matching/ReportU.h"
#include "matching/UserHomeU.h"
#include "navigation/LoginU.h"
#include "navigation/Main.h"
#include "navigation/Password.h"
#include "navigation/SysOpHomeU.h"
#include "navigation/logic/SignInThrottle.h"
#include "session/Global.h"
#include "session/Settings.h"
#include "signup/NewEmployeeU.h"
#include "signup/NewEmployerU.h"
#include "statistics/StatisticsU.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QTimer>

using TestSupport::child;
using TestSupport::TestDatabase;
using TestSupport::UiScript;

namespace {

// Shared by the sign-in tests. It runs inside a UiScript handler while the dialog is showing, so
// its check covers each retry: text left from a wrong attempt would fail the next showing.
void typePassword(Window& dialog, const QString& text)
{
    auto* edit = child<QLineEdit>(dialog, "Password");
    QVERIFY(edit->text().isEmpty()); // every showing starts empty
    edit->setText(text);
}

} // namespace

// Start-up, the main window, the global state and the operator's sign-in.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these two by name and runs them around each test function, and again around
    // each row of a data-driven one. A slot ending in _data supplies the rows for the slot of the
    // same name.
    void init();
    void cleanup();
    void initialGlobalState();
    void resetKeepsTheSignedInUser();
    void windowsAreCreatedInOrderWithCaptions();
    void mainWindowShowsWelcomeText();
    void operatorSignInRetriesUntilRight();
    void operatorAttemptsWaitAfterRepeatedFailures();
    void operatorDialogCancelledEveryWay_data();
    void operatorDialogCancelledEveryWay();
    void noOperatorPasswordMatchesNothing();
    void exitEndsTheProgram();
    void startWithoutDatabaseFails();
    void startWithUnreachableDatabaseFails_data();
    void startWithUnreachableDatabaseFails();
    void startOnTheConfiguredServer();
    void startMakesTheSettingsPrivate();
    void startRefusesSettingsItCannotMakePrivate();
    void startWithUnreadableTableFails_data();
    void startWithUnreadableTableFails();
    void screenshots();
};

// A missing file only makes remove return false, which is ignored, so the first test needs no
// special case.
void TestStartup::init()
{
    QFile::remove(Settings::filePath());
}

// Runs after a failed test as well, so its settings cannot reach the next one.
void TestStartup::cleanup()
{
    QFile::remove(Settings::filePath());
}

void TestStartup::initialGlobalState()
{
    // A fresh local object rather than Global(), so values set by other tests play no part.
    const GlobalState g;
    QCOMPARE(g.UserID, 0);
    QVERIFY(g.UserKind.isEmpty() && g.UserName.isEmpty() && g.UserRole.isEmpty() && g.EnteredPassword.isEmpty());
    QVERIFY(g.ListCaption.isEmpty() && g.RecordSql.isEmpty() && g.JobSql.isEmpty());
    QVERIFY(g.RecordFilter.isEmpty() && g.JobFilter.isEmpty());
    QVERIFY(!g.IsEmployeeSide && !g.AccountExpired && !g.ResultsMode && !g.JobSelectMode);
    QVERIFY(!g.ReportView && !g.ContactsUnlocked && !g.AcceptFlag);
}

// Gives the fields values that differ from their defaults, then checks which group survives
// ResetBrowseContext: the identity stays, while the statements, filters, flags and selections go.
void TestStartup::resetKeepsTheSignedInUser()
{
    GlobalState g;
    g.UserID = 7;
    g.UserKind = "Employer";
    g.UserName = "Acme";
    g.UserRole = "Employer";
    g.IsEmployeeSide = false;
    g.AccountExpired = true;
    g.EnteredPassword = "x";
    g.ListCaption = "Search results";
    g.RecordSql = Statement("select * from Employee where Age >= ?;", {16});
    g.RecordFilter = "ID = 7";
    g.JobSql = Statement("select * from Job;");
    g.JobFilter = "ID=3";
    g.ResultsMode = g.JobSelectMode = g.ReportView = g.ContactsUnlocked = g.AcceptFlag = true;
    g.SelectedEmployeeID = g.SelectedEmployerID = g.SelectedJobID = 4;

    g.ResetBrowseContext();

    QCOMPARE(g.UserID, 7);
    QCOMPARE(g.UserKind, "Employer");
    QCOMPARE(g.UserName, "Acme");
    QCOMPARE(g.UserRole, "Employer");
    QVERIFY(g.AccountExpired);
    QCOMPARE(g.EnteredPassword, "x");
    // The bound values are checked apart from the text: the 16 belonging to the old statement must
    // go along with it.
    QVERIFY(g.ListCaption.isEmpty() && g.RecordSql.isEmpty() && g.RecordSql.values.isEmpty());
    QVERIFY(g.RecordFilter.isEmpty() && g.JobSql.isEmpty() && g.JobFilter.isEmpty());
    QVERIFY(!g.ResultsMode && !g.JobSelectMode && !g.ReportView && !g.ContactsUnlocked && !g.AcceptFlag);
    // The three IDs were 4 each, so a single one left over would give 4 and an untouched set 12.
    QCOMPARE(g.SelectedEmployeeID + g.SelectedEmployerID + g.SelectedJobID, 0);
}

void TestStartup::windowsAreCreatedInOrderWithCaptions()
{
    TestDatabase db;
    Forms forms;
    const QList<std::pair<Window*, QString>> expected = {
        {&forms.MainForm(), "Karvel"},
        {&forms.EmployeesList(), "Employees"},
        {&forms.EmployersList(), "Employers"},
        {&forms.PasswordDlg(), "System Operator Login"},
        {&forms.SysOpHome(), "System Operator - Home"},
        {&forms.LoginDlg(), "Login"},
        {&forms.UserHome(), "Home"},
        {&forms.NewEmployee(), "New Employee Sign Up!"},
        {&forms.NewEmployer(), "New Employers Sign Up!"},
        {&forms.Report(), "Report"},
        {&forms.Statistics(), "Statistics"},
    };
    // Paired with the list above by index, so a new window goes into both at the same position.
    // The scripts in these tests pass the same names to onModal.
    const QStringList classes = {"TMainForm",  "TEmployeesList", "TEmployersList", "TPasswordDlg",
                                 "TSysOpHome", "TLoginDlg",      "TUserHome",      "TNewEmployee",
                                 "TNewEmployer", "TReport",        "TStatistics"};
    // Counting starts from whatever number the main window has, and only the steps of one matter:
    // Employees at index 1 must have first + 1, Statistics at index 10 first + 10.
    const int first = forms.MainForm().creationOrder();
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(expected[i].first->creationOrder(), first + i);
        QCOMPARE(expected[i].first->windowTitle(), expected[i].second);
        QCOMPARE(expected[i].first->objectName(), classes[i]);
    }
}

void TestStartup::mainWindowShowsWelcomeText()
{
    TestDatabase db;
    Forms forms;
    // findChild gives null for an unknown name, so the pointer is verified before the text is
    // read.
    auto* memo = forms.MainForm().findChild<QPlainTextEdit*>("Memo");
    QVERIFY(memo && memo->isReadOnly());
    const QStringList lines = memo->toPlainText().split('\n');
    // Checked before the lines are indexed, because lines[11] needs all twelve. Blank lines count,
    // as split keeps empty parts.
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines[0], "Welcome!");
    QCOMPARE(lines[2], "  Dear  user,");
    QCOMPARE(lines[7], "So, to start :");
    QCOMPARE(lines[11], "and If you are the System Operator, press the 'System Operator' button.");
    const QStringList buttons = {"Employees", "Employers", "System Operator", "Exit"};
    for (int i = 0; i < 4; ++i) {
        // Button names count from 1 and the list from 0, so index 2 looks up Button3 and expects
        // 'System Operator'.
        auto* button = forms.MainForm().findChild<QPushButton*>(QString("Button%1").arg(i + 1));
        QVERIFY(button);
        QCOMPARE(button->text(), buttons[i]);
        QCOMPARE(button->accessibleName(), buttons[i]);
    }
}

// Everything is scripted before the click, since Button3Click returns only after the last dialog
// and the operator's home have closed.
void TestStartup::operatorSignInRetriesUntilRight()
{
    TestDatabase db;
    Settings::setOperatorPassword("Op3rator!");
    Forms forms;
    forms.MainForm().show();
    UiScript ui;
    // Three near misses: another word, the right one with a small first letter, and the right one
    // with a space at the end. The check must therefore respect case and must not trim.
    for (const QString wrong : {"wrong", "op3rator!", "Op3rator! "}) {
        ui.onModal("TPasswordDlg", [wrong](Window& w) {
            typePassword(w, wrong);
            static_cast<TPasswordDlg&>(w).OKBtnClick();
        });
    }
    ui.onModal("TPasswordDlg", [](Window& w) {
        typePassword(w, "Op3rator!");
        QTest::keyClick(&w, Qt::Key_Return); // Enter presses OK
    });
    // Noted while the operator's home is up, because the main window is visible again once the
    // click has returned.
    bool mainHidden = false;
    ui.onModal("TSysOpHome", [&](Window& w) {
        mainHidden = !forms.MainForm().isVisible();
        // The operator has no row of his own; -1 marks him, while 0 means that nobody is signed
        // in.
        QCOMPARE(Global().UserID, -1);
        QVERIFY(Global().EnteredPassword.isEmpty()); // not kept after the check
        w.closeWith(2);
    });

    forms.MainForm().Button3Click();

    QCOMPARE(ui.texts(), QStringList({"Invalid Password", "Invalid Password", "Invalid Password"}));
    for (const auto& m : ui.messages)
        QCOMPARE(m.kind, Dialogs::MessageKind::Error);
    QVERIFY(ui.problems.isEmpty());
    // Zero means that every scripted dialog really appeared: four password showings and one home.
    QCOMPARE(ui.pendingModals(), 0);
    QVERIFY(mainHidden);
    QVERIFY(forms.MainForm().isVisible());
    QCOMPARE(Global().UserRole, "SysAdmin");
}

// Replaces the throttle's clock and its waiting with local ones, so the delays are checked without
// spending real time.
void TestStartup::operatorAttemptsWaitAfterRepeatedFailures()
{
    TestDatabase db;
    Settings::setOperatorPassword("Op3rator!");
    Forms forms;
    forms.MainForm().show();
    auto* ok = child<QPushButton>(forms.PasswordDlg(), "OKBtn");
    std::chrono::milliseconds now{0};
    QList<qint64> waits;
    const auto recordWait = [&](std::chrono::milliseconds wait) {
        waits << wait.count();
        QVERIFY(!ok->isEnabled()); // one attempt at a time
        // Moves the fake clock on by the wait just asked for, as a real pause would. Otherwise
        // time would stand still for the throttle.
        now += wait;
    };
    // The new throttle also starts without failures counted by earlier sign-ins, on which the
    // expected waits depend.
    signInThrottle() = SignInThrottle([&now] { return now; }, recordWait);
    UiScript ui;
    // Attempts 0 to 4 are wrong and attempt 5 is right. The right password must wait too, because
    // the delay depends on the failures before it.
    for (int i = 0; i < 6; ++i) {
        ui.onModal("TPasswordDlg", [i](Window& w) {
            typePassword(w, i < 5 ? "wrong" : "Op3rator!");
            static_cast<TPasswordDlg&>(w).OKBtnClick();
        });
    }
    ui.onModal("TSysOpHome", [](Window& w) { w.closeWith(2); });

    forms.MainForm().Button3Click();

    // The fifth attempt waits 1 s, the sixth 2 s; the answer is the same throughout.
    QCOMPARE(waits, (QList<qint64>{1000, 2000}));
    // Five equal texts: the attempt that had to wait is answered just like the four that did not.
    QCOMPARE(ui.texts(), QStringList(5, "Invalid Password"));
    // recordWait saw the button disabled; it must be usable again once the attempt is over.
    QVERIFY(ok->isEnabled());
    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(ui.shownWindows.last(), "TSysOpHome");
}

void TestStartup::operatorDialogCancelledEveryWay_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("Cancel") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close box") << 2;
}

// The right password is typed in each case, so only the way of leaving decides. A dialog that
// signed in on Esc or on the close box would be caught here.
void TestStartup::operatorDialogCancelledEveryWay()
{
    QFETCH(int, way);
    TestDatabase db;
    Settings::setOperatorPassword("Op3rator!");
    Forms forms;
    forms.MainForm().show();
    UiScript ui;
    ui.onModal("TPasswordDlg", [way](Window& w) {
        typePassword(w, "Op3rator!");
        if (way == 0)
            static_cast<TPasswordDlg&>(w).CancelBtnClick();
        else if (way == 1)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            w.close();
        // All three ways must give the same result, read here while the handler still has the
        // dialog at hand.
        QCOMPARE(w.result(), -1);
    });
    forms.MainForm().Button3Click();
    QVERIFY(ui.messages.isEmpty());
    QVERIFY(ui.problems.isEmpty());
    // The password dialog alone was shown: no second try and no operator's home.
    QCOMPARE(ui.shownWindows, QStringList{"TPasswordDlg"});
    QVERIFY(forms.MainForm().isVisible());
    QCOMPARE(Global().UserID, 0);
    QVERIFY(Global().EnteredPassword.isEmpty());
}

// init has removed the settings file, so no password is set. An unset password must not count as
// an empty one that an empty entry would match.
void TestStartup::noOperatorPasswordMatchesNothing()
{
    TestDatabase db;
    QVERIFY(!Settings::hasOperatorPassword());
    QVERIFY(!Settings::isOperatorPassword(""));
    QVERIFY(!Settings::isOperatorPassword("anything"));
}

void TestStartup::exitEndsTheProgram()
{
    TestDatabase db;
    Forms forms;
    forms.MainForm().show();
    // The timer fires only when exec runs its event loop. Clicking before exec would be too early,
    // since a quit without a running loop has no effect.
    QTimer::singleShot(0, &forms.MainForm(), [&] { forms.MainForm().Button4Click(); });
    QCOMPARE(QApplication::exec(), 0); // returns only because the program ended
    QVERIFY(!forms.MainForm().isVisible());

    // The same window is shown again and closed directly, which must end the event loop just as
    // the Exit button does.
    forms.MainForm().show();
    QTimer::singleShot(0, &forms.MainForm(), [&] { forms.MainForm().close(); });
    QCOMPARE(QApplication::exec(), 0);
}

void TestStartup::startWithoutDatabaseFails()
{
    // The folder exists but holds no database file, and it is deleted with this object at the end
    // of the test.
    QTemporaryDir empty;
    Settings::setDatabaseDir(empty.path());
    UiScript ui;
    QCOMPARE(runKarvel(), 1);
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
    QVERIFY(ui.messages[0].text.contains("karvel.db"));
}

void TestStartup::startWithUnreachableDatabaseFails_data()
{
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<QString>("expected"); // in the error box
    QTest::addColumn<bool>("needsServer");
    // The expected text stops after the port, so the rest of the connection string and the
    // driver's own words may vary. The timeout limits how long the row can take.
    QTest::newRow("no server at the port") << "host=127.0.0.1 port=1 connect_timeout=5"
                                           << "Cannot connect to the database PostgreSQL (host=127.0.0.1 port=1"
                                           << false;
    // The error must point to the PostgreSQL password file as the place for a password.
    QTest::newRow("password in the settings") << "host=127.0.0.1 password=s3cret" << "~/.pgpass" << false;
    // Whether the server asks for a password or trusts the host, it refuses the role: a
    // server that asks says only that the password failed.
    QTest::newRow("role the server refuses")
        << "user=karvel_no_such_role"
        << (qEnvironmentVariableIsEmpty("PGPASSWORD")
                ? QString("Cannot connect to the database PostgreSQL (user=karvel_no_such_role")
                : ErrorTexts::sentence(DbError::Kind::WrongPassword))
        << true;
}

void TestStartup::startWithUnreachableDatabaseFails()
{
    QFETCH(QString, conninfo);
    QFETCH(QString, expected);
    QFETCH(bool, needsServer);
    // Skips only the row that needs a server; the other two run with either engine.
    if (needsServer && !TestSupport::onPostgres())
        QSKIP("Needs the PostgreSQL server of the _pg run.");
    // Written as by hand: the admin tool refuses a password.
    QSettings(Settings::filePath(), QSettings::IniFormat).setValue("DatabaseConnection", conninfo);
    UiScript ui;

    QCOMPARE(runKarvel(), 1);

    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
    // Looks for a part of the text only, and prints the whole message when it is missing.
    QVERIFY2(ui.messages[0].text.contains(expected), qPrintable(ui.messages[0].text));
    QVERIFY(ui.shownWindows.isEmpty());
    QVERIFY(!Database::isOpen());
}

void TestStartup::startOnTheConfiguredServer()
{
    if (!TestSupport::onPostgres())
        QSKIP("Needs the PostgreSQL server of the _pg run.");
    TestDatabase db;
    // Closes the test's own connection, so that the open database seen by the timer below is the
    // one runKarvel opened.
    Database::close();
    Settings::setDatabaseLocation(db.location());
    UiScript ui;
    // The main window is up: the database is open on the configured server.
    QTimer::singleShot(0, [] {
        QVERIFY(Database::isOpen());
        QCOMPARE(Database::engine(), Engine::Postgres);
        QApplication::exit(0);
    });
    QCOMPARE(runKarvel(), 0);
    QVERIFY(ui.messages.isEmpty());
    Database::open(db.location()); // for the test database's own clean-up
}

void TestStartup::startMakesTheSettingsPrivate()
{
    TestDatabase db;
    Database::close();
    Settings::setDatabaseLocation(db.location());
    const QString file = Settings::filePath();
    const QString folder = QFileInfo(file).absolutePath();
    // Opened up by hand, or by an older program.
    QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0755), 0);
    QCOMPARE(chmod(QFile::encodeName(file).constData(), 0644), 0);
    UiScript ui;
    // Starts at 0, which is no expected mode, so the comparison fails if the timer never ran. The
    // mode is read while the program is up, to show that the start itself narrowed it.
    int fileModeWhenUp = 0;
    QTimer::singleShot(0, [&] {
        fileModeWhenUp = TestSupport::fileMode(file);
        QApplication::exit(0);
    });

    QCOMPARE(runKarvel(), 0);

    QVERIFY(ui.messages.isEmpty());
    QCOMPARE(fileModeWhenUp, 0600);
    QCOMPARE(TestSupport::fileMode(folder), 0700);
    Database::open(db.location()); // for the test database's own clean-up
}

void TestStartup::startRefusesSettingsItCannotMakePrivate()
{
    const QString folder = QFileInfo(Settings::filePath()).absolutePath();
    // The real folder has to go first, because a link cannot be created under a name that exists.
    QVERIFY(QDir(folder).removeRecursively());
    // A folder whose permissions nobody may change, not even root.
    QVERIFY(QFile::link("/proc/self", folder));
    // Removes the link and not its target. The guard also runs when a check below leaves the
    // function early, so later tests can have a real settings folder again.
    const auto removeLink = qScopeGuard([&] { QFile::remove(folder); });
    UiScript ui;

    QCOMPARE(runKarvel(), 1);

    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
    QCOMPARE(ui.messages[0].text, "Cannot make the settings folder " + folder + " private.");
    QVERIFY(ui.shownWindows.isEmpty());
    QVERIFY(!Database::isOpen());
}

void TestStartup::startWithUnreadableTableFails_data()
{
    QTest::addColumn<QString>("table");
    // The sign-up windows read both lists while start-up creates them.
    QTest::newRow("City") << "City";
    QTest::newRow("Degree") << "Degree";
}

void TestStartup::startWithUnreadableTableFails()
{
    QFETCH(QString, table);
    TestDatabase db;
    // The table keeps its columns, so the database opens; reading any row fails.
    QString failure = "integer overflow";
    if (TestSupport::onPostgres()) {
        failure = "division by zero";
        // The renamed table keeps the rows while a view takes over its name, so the program's
        // statements still find what they ask for.
        db.exec("ALTER TABLE " + table + " RENAME TO Kept");
        // Divided by zero row by row, so that only reading a row fails.
        db.exec("CREATE VIEW " + table + " AS SELECT *, 1 / (length(Kept::text) - length(Kept::text)) AS Broken FROM Kept");
    } else {
        // The inner value is the smallest 64-bit integer, -9223372036854775808, and its absolute
        // value does not fit. The column is computed on reading, so adding it succeeds.
        db.exec("ALTER TABLE " + table + " ADD COLUMN Broken INTEGER AS (abs(-9223372036854775807 - 1))");
    }
    Settings::setDatabaseLocation(db.location());
    UiScript ui;

    QCOMPARE(runKarvel(), 1);

    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
    QVERIFY2(ui.messages[0].text.contains(failure), qPrintable(ui.messages[0].text));
    QVERIFY(ui.shownWindows.isEmpty());
    // Ended in order: no window outlives the start, the database is closed.
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY2(!qobject_cast<Window*>(widget), qPrintable(widget->objectName()));
    QVERIFY(!Database::isOpen());
}

void TestStartup::screenshots()
{
    TestDatabase db;
    Forms forms;
    // The list type is spelled out because the two pointers have different classes, from which a
    // braced list could not deduce a common one.
    for (Window* w : std::initializer_list<Window*>{&forms.MainForm(), &forms.PasswordDlg()})
        TestSupport::checkScreenshot(*w, w->objectName());
}

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included
// at the end.
KARVEL_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
