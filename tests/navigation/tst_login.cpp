/*
 * Drives the login dialog through its own widgets and checks what a sign-in attempt leaves behind.
 * A test fills a database, puts the kind of account into Global, and queues a handler in a
 * UiScript. It then calls showModal, which blocks while the handler types and presses buttons.
 * showModal returns 1 for a sign-in, 2 for the sign-up button and -1 for a cancel. After that the
 * test compares the messages the script collected and the user fields in Global. The handler has
 * to be queued before showModal, because nothing after that call runs until the dialog is closed.
 */
#include "app/Forms.h"
#include "database/PasswordHash.h"
#include "database/Query.h"
#include "matching/UserHomeU.h"
#include "navigation/LoginU.h"
#include "navigation/Main.h"
#include "navigation/logic/SignInThrottle.h"
#include "session/Global.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using std::chrono::milliseconds;
using TestSupport::child;
using TestSupport::TestDatabase;
using TestSupport::UiScript;

namespace {

// Sets both globals together so that they agree. Call it before the dialog is shown, since the
// caption and the account table follow the kind.
void enterAs(const QString& kind)
{
    Global().UserKind = kind;
    Global().IsEmployeeSide = kind == Role::Employee;
}

void type(Window& dialog, const QString& uid, const QString& pass)
{
    TestSupport::type(dialog, "UID", uid);
    TestSupport::type(dialog, "Pass", pass);
}

// Shows the dialog, types the entries and presses OK; anything still open is cancelled.
int login(TLoginDlg& dialog, UiScript& ui, const QString& uid, const QString& pass)
{
    // A refused attempt leaves the dialog open, so the handler cancels it. Without that showModal
    // would not return; with it a refusal comes back as -1 and a sign-in as 1.
    ui.onModal("TLoginDlg", [&](Window& w) {
        type(w, uid, pass);
        dialog.OKBtnClick();
        if (!w.isClosed())
            dialog.CancelBtnClick();
    });
    return dialog.showModal();
}

} // namespace

// The login dialog of job seekers and employers.
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot once for each row that its partner ending in _data adds, so the two
    // names must stay matched.
    void showingResetsTheDialog_data();
    void showingResetsTheDialog();
    void signsIn_data();
    void signsIn();
    void refused_data();
    void refused();
    void userIdThatIsNoNumber_data();
    void userIdThatIsNoNumber();
    void closesWithItsResults_data();
    void closesWithItsResults();
    void readsOnlyAccountTables();
    void refusalsTakeAsLongWithOrWithoutAccount();
    void repeatedFailuresWaitWithOkDisabled_data();
    void repeatedFailuresWaitWithOkDisabled();
    void throughTheMainWindow();
    void screenshot();
};

void TestLogin::showingResetsTheDialog_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Employees") << "Employee" << "Employees Login";
    QTest::newRow("Employers") << "Employer" << "Employers Login";
}

void TestLogin::showingResetsTheDialog()
{
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    TestDatabase db;
    TLoginDlg dialog;
    // No kind has been entered yet, so this is the neutral caption. The caption of the kind is
    // expected only once the dialog is shown.
    QCOMPARE(dialog.windowTitle(), "Login");
    QCOMPARE(child<QPlainTextEdit>(dialog, "Memo1")->toPlainText().split('\n'), TLoginDlg::helpText());
    QCOMPARE(TLoginDlg::helpText().size(), 7);
    QCOMPARE(TLoginDlg::helpText()[6], "then choose  'OK'.");
    QCOMPARE(child<QLineEdit>(dialog, "Pass")->echoMode(), QLineEdit::Password);
    QVERIFY(child<QPushButton>(dialog, "OKBtn")->isDefault());

    enterAs(kind);
    UiScript ui;
    ui.onModal("TLoginDlg", [&](Window& w) {
        QCOMPARE(w.windowTitle(), caption);
        QVERIFY(child<QLineEdit>(w, "UID")->text().isEmpty());
        QVERIFY(child<QLineEdit>(w, "Pass")->text().isEmpty());
        QCOMPARE(w.focusWidget(), child<QLineEdit>(w, "UID"));
        type(w, "12", "typed");
        dialog.OKBtnClick(); // no such account: the entries stay
        QCOMPARE(child<QLineEdit>(w, "UID")->text(), "12");
        QCOMPARE(child<QLineEdit>(w, "Pass")->text(), "typed");
        dialog.CancelBtnClick();
    });
    // The same dialog object is shown a second time below, which proves that the fields are
    // emptied by the showing and not by the construction.
    QCOMPARE(dialog.showModal(), -1);
    ui.onModal("TLoginDlg", [&](Window& w) {
        QVERIFY(child<QLineEdit>(w, "UID")->text().isEmpty()); // the next showing empties them
        QVERIFY(child<QLineEdit>(w, "Pass")->text().isEmpty());
        dialog.CancelBtnClick();
    });
    dialog.showModal();
    QVERIFY(ui.problems.isEmpty());
}

// For a job seeker the account counts as expired once Found is true. For an employer it does when
// no job has Requests above zero: 0 and 2 leave it open, 0 and -1 or no job at all expire it.
void TestLogin::signsIn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("found");
    QTest::addColumn<QList<int>>("jobRequests");
    QTest::addColumn<bool>("expired");

    // Employers have no Found value. The test reads this column in its job seeker branch only, so
    // the invalid variant is never stored.
    const QVariant none;
    QTest::newRow("job seeker") << "Employee" << QVariant(false) << QList<int>{} << false;
    // A variant that has the type bool but no value is null, which tests a missing Found apart
    // from a false one. Both must count as not placed.
    QTest::newRow("job seeker, Found NULL") << "Employee" << QVariant(QMetaType::fromType<bool>()) << QList<int>{}
                                            << false;
    QTest::newRow("placed job seeker") << "Employee" << QVariant(true) << QList<int>{} << true;
    QTest::newRow("employer with an open job") << "Employer" << none << QList<int>{0, 2} << false;
    QTest::newRow("employer, every job filled") << "Employer" << none << QList<int>{0, -1} << true;
    QTest::newRow("employer without jobs") << "Employer" << none << QList<int>{} << true;
}

void TestLogin::signsIn()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, found);
    QFETCH(QList<int>, jobRequests);
    QFETCH(bool, expired);
    TestDatabase db;
    // These accounts take ID 1 in both tables, so the account under test gets ID 2. A lookup that
    // ignored the ID and took the first row would give the wrong name.
    db.addEmployee({{"First Name", "Bob"}}, "other1");
    db.addEmployer({{"Title", "Other Ltd"}}, "other1");
    qint64 id = 0;
    if (kind == Role::Employee) {
        id = db.addEmployee({{"First Name", "Ann"}, {"Found", found}}, "pa55word");
    } else {
        id = db.addEmployer({{"Title", "Acme"}}, "pa55word");
        for (int requests : jobRequests)
            db.addJob(id, {{"Requests", requests}});
        db.addJob(1, {{"Requests", 5}}); // another employer's open job does not count
    }
    // Starts from the opposite of the expected value, so the check below passes only if the
    // sign-in itself writes the flag.
    Global().AccountExpired = !expired;
    enterAs(kind);
    TLoginDlg dialog;
    UiScript ui;

    QCOMPARE(login(dialog, ui, QString::number(id), "pa55word"), 1);

    QVERIFY(ui.messages.isEmpty());
    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(Global().UserID, int(id));
    QCOMPARE(Global().UserName, kind == Role::Employee ? "Ann" : "Acme");
    QCOMPARE(Global().AccountExpired, expired);
    QVERIFY(!dialog.findChild<Query*>("Query")->isOpen());
    QVERIFY(child<QLineEdit>(dialog, "Pass")->text().isEmpty()); // the password is not kept
}

// The IDs refer to the accounts that the test adds, in the order it adds them. Changing that order
// changes what the rows test.
void TestLogin::refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("pass");

    QTest::newRow("ID 0") << "Employee" << "0" << "";
    QTest::newRow("unknown ID") << "Employer" << "99" << "pa55word";
    QTest::newRow("empty password") << "Employee" << "1" << "";
    // Differs from the real password in its last character only, so a comparison that stopped
    // early would let it through.
    QTest::newRow("wrong password") << "Employer" << "1" << "pa55wore";
    QTest::newRow("password in other case") << "Employee" << "1" << "PA55WORD";
    // Employee 2 has this password but employer 2 does not, so the row fails if the lookup uses
    // the wrong table.
    QTest::newRow("ID of the other table") << "Employer" << "2" << "pa55word";
    // The Password column of an expired account holds the word out. Typing that word must not
    // match it.
    QTest::newRow("expired account, typed out") << "Employee" << "3" << "out";
    QTest::newRow("expired employer, typed out") << "Employer" << "3" << "out";
}

void TestLogin::refused()
{
    QFETCH(QString, kind);
    QFETCH(QString, uid);
    QFETCH(QString, pass);
    TestDatabase db;
    // Employees 1 and 2 can sign in and 3 is expired. Employer 1 can sign in, 2 and 3 are expired.
    db.addEmployee({}, "pa55word");
    db.addEmployee({}, "pa55word");
    db.addEmployee({{"Password", "out"}});
    db.addEmployer({}, "pa55word");
    db.addEmployer({{"Password", "out"}});
    db.addEmployer({{"Password", "out"}});
    enterAs(kind);
    // Values that no account here would produce, so any write to Global during a refused attempt
    // shows up in the comparisons below.
    Global().UserID = 42;
    Global().UserName = "Before";
    Global().AccountExpired = true;
    TLoginDlg dialog;
    UiScript ui;
    bool stayedOpen = false;
    ui.onModal("TLoginDlg", [&](Window& w) {
        type(w, uid, pass);
        dialog.OKBtnClick();
        stayedOpen = !w.isClosed();
        dialog.CancelBtnClick();
    });

    QCOMPARE(dialog.showModal(), -1);

    QVERIFY(stayedOpen);
    // The text is the same for each reason in the data, so the answer does not reveal whether the
    // ID exists.
    QCOMPARE(ui.texts(), QStringList{"Invalid User ID or Password"});
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
    QCOMPARE(Global().UserID, 42);
    QCOMPARE(Global().UserName, "Before");
    QVERIFY(Global().AccountExpired);
    QVERIFY(!dialog.findChild<Query*>("Query")->isOpen());
}

void TestLogin::userIdThatIsNoNumber_data()
{
    QTest::addColumn<QString>("uid");
    QTest::newRow("letters") << "abc";
    QTest::newRow("empty") << "";
    QTest::newRow("number and letters") << "12x";
    QTest::newRow("fraction") << "1.5";
    // One more than 2147483647, the largest signed 32-bit integer. It must be reported as invalid
    // and not wrap to a negative ID.
    QTest::newRow("beyond 32 bits") << "2147483648";
}

void TestLogin::userIdThatIsNoNumber()
{
    QFETCH(QString, uid);
    TestDatabase db;
    db.addEmployee({}, "pa55word");
    enterAs(Role::Employee);
    TLoginDlg dialog;
    UiScript ui;
    QCOMPARE(login(dialog, ui, uid, "pa55word"), -1);
    // The message quotes the entry as typed, so the empty row expects two quotes with nothing
    // between them.
    QCOMPARE(ui.texts(), QStringList{"'" + uid + "' is not a valid integer value"});
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
    QCOMPARE(Global().UserID, 0);
}

void TestLogin::closesWithItsResults_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("result");
    QTest::newRow("Sign Up Now!") << "Button1" << 2;
    QTest::newRow("Cancel") << "CancelBtn" << -1;
    QTest::newRow("Esc") << "Esc" << -1;
    QTest::newRow("close box") << "close box" << -1;
}

void TestLogin::closesWithItsResults()
{
    QFETCH(QString, way);
    QFETCH(int, result);
    TestDatabase db;
    const qint64 id = db.addEmployer({}, "pa55word");
    db.addJob(id);
    enterAs(Role::Employer);
    TLoginDlg dialog;
    UiScript ui;
    ui.onModal("TLoginDlg", [&](Window& w) {
        type(w, QString::number(id), "pa55word"); // a valid entry changes nothing
        // Esc and the close box have no button to click. Any other value is taken as the object
        // name of a button, so a new button needs just a data row.
        if (way == "Esc")
            QTest::keyClick(&w, Qt::Key_Escape);
        else if (way == "close box")
            w.close();
        else
            child<QPushButton>(w, way)->click();
    });
    QCOMPARE(dialog.showModal(), result);
    QVERIFY(ui.messages.isEmpty());
    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(Global().UserID, 0);
    QVERIFY(child<QLineEdit>(dialog, "Pass")->text().isEmpty());
}

void TestLogin::readsOnlyAccountTables()
{
    TestDatabase db;
    db.addEmployee({}, "pa55word");
    db.addReport(1, 1, 1, "Employee", "SysAdmin");
    // A table without accounts, a name that differs only in case, and a valid name with one more
    // character. The kind has to match exactly, otherwise the attempt ends in an error that names
    // it.
    for (const QString kind : {"Report", "employee", "Employee;"}) {
        // Set by hand because enterAs would make IsEmployeeSide false for these kinds. Here the
        // kind alone is wrong.
        Global().UserKind = kind;
        Global().IsEmployeeSide = true;
        TLoginDlg dialog;
        UiScript ui;
        QCOMPARE(login(dialog, ui, "1", "pa55word"), -1);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
        QVERIFY2(ui.messages[0].text.contains(kind), qPrintable(ui.messages[0].text));
        QCOMPARE(Global().UserID, 0);
    }
}

// Compares the time of three kinds of refusal. The factor of two leaves room for noise: if a wrong
// password takes 60 ms, the other two must take more than 30 ms. An answer that skipped the
// password check would fall far below that.
void TestLogin::refusalsTakeAsLongWithOrWithoutAccount()
{
    TestDatabase db;
    // The program's own cost, so that the password check outweighs reading the row.
    PasswordHash::setCost(PasswordHash::Cost::Interactive);
    // The guard also runs when a failed check returns early, so the higher cost does not slow down
    // the tests that follow.
    const auto restored = qScopeGuard([] { PasswordHash::setCost(PasswordHash::Cost::Minimal); });
    const qint64 live = db.addEmployee({}, "pa55word");
    const qint64 expired = db.addEmployee({{"Password", "out"}});
    enterAs(Role::Employee);
    TLoginDlg dialog;
    UiScript ui;
    // The fastest of three refusals, so that a busy machine can only slow an answer down.
    const auto fastestRefusal = [&](qint64 id) {
        qint64 fastest = std::numeric_limits<qint64>::max();
        ui.onModal("TLoginDlg", [&](Window& w) {
            for (int i = 0; i < 3; ++i) {
                type(w, QString::number(id), "guess1");
                QElapsedTimer timer;
                timer.start();
                dialog.OKBtnClick();
                fastest = std::min(fastest, timer.nsecsElapsed());
            }
            dialog.CancelBtnClick();
        });
        dialog.showModal();
        return fastest;
    };
    const qint64 wrongPassword = fastestRefusal(live);
    QVERIFY2(2 * fastestRefusal(99) > wrongPassword, "an unknown User ID is refused faster");
    QVERIFY2(2 * fastestRefusal(expired) > wrongPassword, "an expired account is refused faster");
    // Three accounts with three attempts each give nine messages, which shows that each timed
    // click really ended in a refusal.
    QCOMPARE(ui.texts(), QStringList(9, "Invalid User ID or Password"));
}

void TestLogin::repeatedFailuresWaitWithOkDisabled_data()
{
    QTest::addColumn<bool>("cancelWhileWaiting");
    QTest::newRow("waits, then checks") << false;
    QTest::newRow("cancelled while waiting") << true;
}

void TestLogin::repeatedFailuresWaitWithOkDisabled()
{
    QFETCH(bool, cancelWhileWaiting);
    TestDatabase db;
    const qint64 id = db.addEmployee({{"First Name", "Ann"}}, "pa55word");
    enterAs(Role::Employee);
    TLoginDlg dialog;
    auto* ok = child<QPushButton>(dialog, "OKBtn");
    UiScript ui;
    milliseconds now{0};
    QList<qint64> waits;
    // Stands in for the real wait. It runs inside OKBtnClick, so it can look at the button and
    // cancel the dialog in the middle of an attempt. Moving the clock on by the wait makes the
    // delay count as served.
    const auto recordWait = [&](milliseconds wait) {
        waits << wait.count();
        QVERIFY(!ok->isEnabled()); // one attempt at a time
        if (cancelWhileWaiting)
            dialog.CancelBtnClick();
        now += wait;
    };
    signInThrottle() = SignInThrottle([&now] { return now; }, recordWait);
    ui.onModal("TLoginDlg", [&](Window&) {
        // These attempts come after 0, 1, 2 and 3 failures, which are still free. The fourth
        // failure sets the delay of 1000 ms that the fifth attempt has to wait.
        for (int i = 0; i < 4; ++i) {
            type(dialog, QString::number(id), "wrong");
            dialog.OKBtnClick();
        }
        QVERIFY(waits.isEmpty());
        type(dialog, QString::number(id), "pa55word");
        dialog.OKBtnClick();
        QVERIFY(ok->isEnabled());
    });

    // The fifth password is correct in both rows. Cancelling during the wait must still give -1
    // and leave UserID at 0, so the attempt may not go on to sign in once the wait is over.
    QCOMPARE(dialog.showModal(), cancelWhileWaiting ? -1 : 1);

    QCOMPARE(waits, QList<qint64>{1000});
    QCOMPARE(ui.texts(), QStringList(4, "Invalid User ID or Password"));
    QCOMPARE(Global().UserID, cancelWhileWaiting ? 0 : int(id));
    if (!cancelWhileWaiting) {
        // The sign-in ended the run of failures: the next mistakes are free again.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(login(dialog, ui, QString::number(id), "wrong"), -1);
        QCOMPARE(waits.size(), 1);
    }
    QVERIFY(ui.problems.isEmpty());
}

void TestLogin::throughTheMainWindow()
{
    TestDatabase db;
    const qint64 employee = db.addEmployee({{"First Name", "Ann"}}, "pa55word");
    Forms forms;
    TMainForm& main = forms.MainForm();
    main.show();
    UiScript ui;
    // Both this handler and the one for the home window are queued before Button1Click, because
    // that call returns only after both windows have closed.
    ui.onModal("TLoginDlg", [&](Window& w) {
        QCOMPARE(w.windowTitle(), "Employees Login");
        type(w, QString::number(employee), "wrong");
        forms.LoginDlg().OKBtnClick();
        QVERIFY(!w.isClosed()); // no limit on attempts
        type(w, QString::number(employee), "pa55word");
        QTest::keyClick(child<QLineEdit>(w, "Pass"), Qt::Key_Return); // Enter presses OK
    });
    // Recorded while the home window is open, since the main window is visible again by the time
    // Button1Click returns.
    bool mainHidden = false;
    ui.onModal("TUserHome", [&](Window& w) {
        mainHidden = !main.isVisible();
        QCOMPARE(Global().UserID, int(employee));
        QCOMPARE(Global().UserName, "Ann");
        w.closeWith(2);
    });
    main.Button1Click();
    QCOMPARE(ui.texts(), QStringList{"Invalid User ID or Password"});
    QVERIFY(mainHidden);
    QVERIFY(main.isVisible());

    // Esc in the employers' login returns to the main window and opens nothing else.
    ui.onModal("TLoginDlg", [&](Window& w) {
        QCOMPARE(w.windowTitle(), "Employers Login");
        QTest::keyClick(&w, Qt::Key_Escape);
    });
    main.Button2Click();
    // The last entry is the employers' login with no home window after it, so the cancelled login
    // led nowhere else.
    QCOMPARE(ui.shownWindows, QStringList({"TLoginDlg", "TUserHome", "TLoginDlg"}));
    QVERIFY(ui.problems.isEmpty());
    QVERIFY(main.isVisible());
}

void TestLogin::screenshot()
{
    TestDatabase db;
    enterAs(Role::Employee);
    TLoginDlg dialog;
    UiScript ui;
    ui.onModal("TLoginDlg", [&](Window& w) {
        // Fixed entries keep the picture the same from run to run.
        type(w, "1024", "secret");
        TestSupport::checkScreenshot(w, "TLoginDlg");
        dialog.CancelBtnClick();
    });
    dialog.showModal();
}

// The moc file is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
KARVEL_TEST_MAIN(TestLogin)
#include "tst_login.moc"
