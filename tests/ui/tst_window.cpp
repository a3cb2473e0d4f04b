/*
 * Checks that a window's accessible name equals its title, both after the forms are created and
 * while a window is shown modally. For the modal case each data row gives a window's object name,
 * the global state to set and the caption expected. The scripted action copies title and name and
 * closes the window, and the comparison follows once showModal has returned.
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
#include "signup/NewEmployeeU.h"
#include "signup/NewEmployerU.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTest>

using TestSupport::TestDatabase;
using TestSupport::UiScript;

namespace {

// A fixed list: a form left out is skipped by the creation test and cannot be found by
// windowNamed.
QList<Window*> allWindows(const Forms& forms)
{
    return {&forms.MainForm(),  &forms.EmployeesList(), &forms.EmployersList(), &forms.PasswordDlg(),
            &forms.SysOpHome(), &forms.LoginDlg(),      &forms.UserHome(),      &forms.NewEmployee(),
            &forms.NewEmployer(), &forms.Report()};
}

// Searches by object name, such as TLoginDlg. An unknown name ends the process through qFatal, so
// the function needs no return value for that case.
Window& windowNamed(const Forms& forms, const QString& className)
{
    for (Window* window : allWindows(forms))
        if (window->objectName() == className)
            return *window;
    qFatal("No window %s", qPrintable(className));
}

// The fields of the global state that decide a caption at show.
void setState(const QVariantMap& state)
{
    // A key missing from `state` gives an invalid QVariant, which turns into an empty string or
    // false. Each call thus resets all seven fields, and nothing set for one data row carries over
    // to the next.
    GlobalState& g = Global();
    g.UserKind = state.value("UserKind").toString();
    g.UserName = state.value("UserName").toString();
    g.ListCaption = state.value("ListCaption").toString();
    g.RecordFilter = state.value("RecordFilter").toString();
    g.JobFilter = state.value("JobFilter").toString();
    g.ResultsMode = state.value("ResultsMode").toBool();
    g.JobSelectMode = state.value("JobSelectMode").toBool();
}

} // namespace

// What the window base class does for every window.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void createdWindowsAreNamedAfterTheirCaptions();
    void nameFollowsTheCaptionSetAtShow_data();
    void nameFollowsTheCaptionSetAtShow();
};

void TestWindow::createdWindowsAreNamedAfterTheirCaptions()
{
    // Declared before the forms, so it is open when they are created and is destroyed after them.
    TestDatabase db;
    Forms forms;
    for (Window* window : allWindows(forms)) {
        // Without this check two empty strings would pass the comparison below.
        QVERIFY(!window->windowTitle().isEmpty());
        QCOMPARE(window->accessibleName(), window->windowTitle());
    }
}

void TestWindow::nameFollowsTheCaptionSetAtShow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QVariantMap>("state");
    QTest::addColumn<QString>("caption");

    QTest::newRow("employees login") << "TLoginDlg" << QVariantMap{{"UserKind", "Employee"}} << "Employees Login";
    QTest::newRow("employers login") << "TLoginDlg" << QVariantMap{{"UserKind", "Employer"}} << "Employers Login";
    QTest::newRow("user home") << "TUserHome" << QVariantMap{{"UserName", "Ava"}} << "Ava - Home";
    QTest::newRow("employee profile") << "TEmployeesList" << QVariantMap{{"ListCaption", "Ava - Profile"}}
                                      << "Ava - Profile";
    QTest::newRow("employer profile") << "TEmployersList" << QVariantMap{{"ListCaption", "Acme - Profile"}}
                                      << "Acme - Profile";
    QTest::newRow("job selection") << "TEmployersList"
                                   << QVariantMap{{"ListCaption", "Job selection"}, {"JobSelectMode", true}}
                                   << "Job selection";
    QTest::newRow("employees found") << "TEmployeesList"
                                     << QVariantMap{{"ListCaption", "Search results"}, {"ResultsMode", true}}
                                     << "Search results";
    QTest::newRow("jobs found") << "TEmployersList"
                                << QVariantMap{{"ListCaption", "Search results"}, {"ResultsMode", true}}
                                << "Search results";
    // Only one employee is added, so the filter on ID 999 is meant to leave no record, and the
    // expected caption is no longer ListCaption.
    QTest::newRow("no employee found")
        << "TEmployeesList"
        << QVariantMap{{"ListCaption", "Search results"}, {"ResultsMode", true}, {"RecordFilter", "ID = 999"}}
        << "No employee found";
    QTest::newRow("no job found")
        << "TEmployersList"
        << QVariantMap{{"ListCaption", "Search results"}, {"ResultsMode", true}, {"JobFilter", "ID=999"}}
        << "No job found";
}

void TestWindow::nameFollowsTheCaptionSetAtShow()
{
    QFETCH(QString, window);
    QFETCH(QVariantMap, state);
    QFETCH(QString, caption);
    TestDatabase db;
    // One employee and one job, so that the unfiltered result cases have something to find and
    // keep their ListCaption.
    db.addEmployee({{"First Name", "Ava"}});
    db.addJob(db.addEmployer());
    Forms forms;
    // Must come before showModal, because the caption is decided at show.
    setState(state);

    UiScript ui;
    QString shownCaption;
    QString announcedName;
    // Only copies the texts: a failing QCOMPARE in here would return from the lambda alone and
    // skip closeWith. The captured locals outlive the call, since the action runs within
    // showModal.
    ui.onModal(window, [&](Window& w) {
        shownCaption = w.windowTitle();
        announcedName = w.accessibleName();
        w.closeWith(2);
    });
    windowNamed(forms, window).showModal();
    // No box, no problem and no pending modal together mean that the announced window ran its
    // action, so the copied texts are really its own.
    QVERIFY(ui.messages.isEmpty());
    QVERIFY2(ui.problems.isEmpty(), qPrintable(ui.problems.join("; ")));
    QCOMPARE(ui.pendingModals(), 0);

    QCOMPARE(shownCaption, caption);
    // What a screen reader announces for the window.
    QCOMPARE(announcedName, caption);
}

KARVEL_TEST_MAIN(TestWindow)
#include "tst_window.moc"
