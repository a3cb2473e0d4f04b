/*
 * Opens the modal report window against a small database filled by each test and checks what it
 * shows, unlocks and deletes. A test adds reports, sets the signed-in role and ID in Global(),
 * registers a handler with ui.onModal and then calls showModal. The handler does its work while
 * the window is up and ends by closing it, after which the test checks ui.problems and the rows
 * left in the Report table. Global() is shared by the reader, the browsers and the checks, so role
 * and ID have to be in place before the window opens.
 */
#include "app/Forms.h"
#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "database/Query.h"
#include "matching/ReportU.h"
#include "session/Global.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using TestSupport::child;
using TestSupport::text;
using TestSupport::TestDatabase;
using TestSupport::UiScript;

namespace {

// Next carries this caption while a report is on show; once none is left it reads "Close". Both
// blanks after the comma count, since the comparison is exact.
const QString kNext = "Delete this,  Next >>";

// One job seeker, one employer and a job whose title differs from the job the
// seeker asked for, so that the texts show which one they name.
struct Parties {
    // Row IDs as the database returned them. Tests also build IDs without a row from them, such as
    // job + 1.
    qint64 ann, acme, job;

    // The employer has to exist before the job, because addJob takes its ID. Degree 2 must match
    // one row in Degree: the job browser joins the two tables, and a later test expects exactly
    // one job from that join.
    explicit Parties(TestDatabase& db)
    {
        ann = db.addEmployee({{"First Name", "Ann"}, {"Last Name", "Lee"}, {"Job", "Driver"}});
        acme = db.addEmployer({{"Title", "Acme Ltd"}});
        job = db.addJob(acme, {{"Job", "Truck Driver"}, {"Degree", 2}, {"Major", "Math"}});
    }

    // The ID goes with the role: "Employee" gives ann, "Employer" gives acme and any other role,
    // such as "SysAdmin", gives -1. Call it before showModal, since the reader picks its reports
    // by these two values.
    void signIn(const QString& role) const
    {
        Global().UserRole = role;
        Global().UserID = role == "Employee" ? int(ann) : role == "Employer" ? int(acme) : -1;
    }
};

} // namespace

// The report reader: what each reader sees, the order in which reports are shown
// and deleted, and the browsers it opens.
class TestReportReader : public QObject
{
    Q_OBJECT

private slots:
    void layoutFollowsTheDesign();
    // Qt Test runs a slot ending in _data first, then calls the slot of the same name once for
    // each row it added.
    void eachReaderSeesItsText_data();
    void eachReaderSeesItsText();
    void readersSeeOnlyTheirOwnReports();
    void nextDeletesOldestFirst();
    void closeBoxDeletesNothing();
    void noListableReportClosesAtOnce();
    void infoButtonsOpenBrowsersOnTheReport();
    void screenshots_data();
    void screenshots();
};

// Measures the window without running it modally, so no report, sign-in or handler is needed.
void TestReportReader::layoutFollowsTheDesign()
{
    TestDatabase db;
    Forms forms;
    TReport& reader = forms.Report();
    QCOMPARE(reader.size(), QSize(292, 360));
    // Equal minimum and maximum sizes mean that the user cannot resize the window, so the fixed
    // places below stay valid.
    QCOMPARE(reader.minimumSize(), reader.maximumSize());
    // Each rectangle is x, y, width and height in pixels, counted from the window's top left
    // corner.
    const QList<std::pair<const char*, QRect>> places = {
        {"ReportPanel", {0, 0, 292, 281}},   {"Memo", {32, 72, 225, 201}},
        {"JobButton", {64, 288, 75, 25}},    {"EmployeeButton", {152, 288, 75, 25}},
        {"AcceptButton", {8, 328, 75, 25}},  {"RejectButton", {88, 328, 75, 25}},
        {"NextButton", {176, 328, 107, 25}},
    };
    for (const auto& [name, place] : places) {
        auto* control = child<QWidget>(reader, name);
        // A control's own position is relative to its parent, which may be a panel; mapTo turns it
        // into window coordinates, so nesting does not matter.
        QCOMPARE(control->mapTo(&reader, QPoint(0, 0)), place.topLeft());
        QCOMPARE(control->size(), place.size());
    }
    QCOMPARE(child<QPlainTextEdit>(reader, "Memo")->font().pixelSize(), 13);
    for (const char* name : {"Label1", "Label2", "Label3"}) {
        auto* heading = child<QLabel>(reader, name);
        QVERIFY(heading->font().bold());
        QCOMPARE(heading->font().pixelSize(), 11);
        // QRect::right() is left + width - 1, so a label at x = 8 that is 38 wide gives 45.
        // Comparing the right edge lets the headings differ in width.
        QCOMPARE(heading->geometry().right(), 45); // right-aligned to a common edge
        // A label narrower than its size hint would cut off its text.
        QVERIFY(heading->width() >= heading->sizeHint().width());
    }
    // Every caption is readable in full within its button.
    for (QPushButton* button : reader.findChildren<QPushButton*>()) {
        QCOMPARE(button->font().pixelSize(), 11);
        // At least 6 pixels of the width must stay free of text: a button 75 wide may hold a
        // caption of up to 69.
        QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= button->width() - 6,
                 qPrintable(button->text()));
        QCOMPARE(button->accessibleName(), button->text());
    }
}

// Each row is one pairing of reader and sender with the names, text and lock state expected.
// Contacts are unlocked in just two rows, E1 and R1, where the operator's acceptance reaches one
// of the two parties. The texts name Driver, the job in the seeker's row, so a text built from the
// job's own title, Truck Driver, would fail.
void TestReportReader::eachReaderSeesItsText_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<QString>("toName");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<QString>("text");
    // Values are matched to columns by position, so the order streamed here must stay that of the
    // addColumn calls above. The QString parameters turn the literals into the type that the
    // columns declare.
    const auto add = [](const char* tag, const QString& reader, const QString& from, bool accept,
                        const QString& fromName, const QString& toName, bool unlocked, const QString& text) {
        QTest::newRow(tag) << reader << from << accept << fromName << toName << unlocked << text;
    };

    add("O1 operator, job seeker's request", "SysAdmin", "Employee", false, "Ann Lee", "Acme Ltd", false,
        "Ann Lee has accepted job Driver from Acme Ltd. You can accept it, that will remove the employee and "
        "one job from the system, or reject it.");
    add("O2 operator, employer's request", "SysAdmin", "Employer", false, "Acme Ltd", "Ann Lee", false,
        "Acme Ltd has accepted Ann Lee for job Driver. You can accept it, that will remove the employee and "
        "one job from the system, or reject it.");
    add("U job seeker, employer's notice", "Employee", "Employer", false, "Acme Ltd", "Ann Lee", false,
        "Acme Ltd has accepted you for job Driver. You should wait for the System Operator to accept too.");
    add("U employer, job seeker's notice", "Employer", "Employee", false, "Ann Lee", "Acme Ltd", false,
        "Ann Lee has accepted you for job Driver. You should wait for the System Operator to accept too.");
    add("E1 job seeker, accepted", "Employee", "SysAdmin", true, "System Operator", "Ann Lee", true,
        "System Operator has accepted the job Driver of Acme Ltd for you. Please remember the contact "
        "information of the employer that can be found from the Job Info button. Your account will be "
        "removed from system, and you cannot login with your current UserID anymore.");
    add("E2 job seeker, rejected", "Employee", "SysAdmin", false, "System Operator", "Ann Lee", false,
        "System Operator has rejected the job Driver of Acme Ltd for you.");
    add("R1 employer, accepted", "Employer", "SysAdmin", true, "System Operator", "Acme Ltd", true,
        "System Operator has accepted Ann Lee for your job Driver. Please remember the contact information "
        "of the employee that can be found from the Employee Info button. One of your job requests will be "
        "removed from the system, and if you have no more requests, your UserID will be removed too.");
    add("R2 employer, rejected", "Employer", "SysAdmin", false, "System Operator", "Acme Ltd", false,
        "System Operator has rejected the request of Ann Lee for your job Driver.");
}

void TestReportReader::eachReaderSeesItsText()
{
    QFETCH(QString, reader);
    QFETCH(QString, from);
    QFETCH(bool, accept);
    TestDatabase db;
    Forms forms;
    UiScript ui;
    const Parties p(db);
    // The sender comes before the addressee, so the reader under test is the one the report is
    // addressed to. The last argument is shown unchanged in DateLabel.
    db.addReport(p.ann, p.acme, p.job, from, reader, accept, "15-12-26");
    p.signIn(reader);
    // Planted so that the check for an empty caption can only pass if opening the reader clears
    // it.
    Global().ListCaption = "left over";
    const bool isOperator = reader == "SysAdmin";
    ui.onModal("TReport", [&](Window& w) {
        // QTEST compares with the current row's column of the given name, here "fromName".
        QTEST(text(w, "FromLabel"), "fromName");
        QTEST(text(w, "ToLabel"), "toName");
        QCOMPARE(text(w, "DateLabel"), "15-12-26");
        QTEST(text(w, "Memo"), "text");
        QTEST(Global().ContactsUnlocked, "unlocked");
        QVERIFY(Global().ReportView);
        QVERIFY(Global().ListCaption.isEmpty()); // the browse context was reset
        // isVisible() is true only while the window itself is shown, so these checks have to run
        // inside the handler.
        QCOMPARE(child<QPushButton>(w, "AcceptButton")->isVisible(), isOperator);
        QCOMPARE(child<QPushButton>(w, "RejectButton")->isVisible(), isOperator);
        // The operator has to answer with Accept or Reject and cannot skip a report with Next.
        QCOMPARE(child<QPushButton>(w, "NextButton")->isEnabled(), !isOperator);
        QCOMPARE(text(w, "NextButton"), kNext);
        for (const char* info : {"JobButton", "EmployeeButton"})
            QVERIFY(child<QPushButton>(w, info)->isVisible() && child<QPushButton>(w, info)->isEnabled());
        // Closing without Next keeps the report, which is why one row is still expected at the
        // end.
        w.close();
    });

    forms.Report().showModal();

    QVERIFY(ui.problems.isEmpty());
    QVERIFY(ui.messages.isEmpty());
    QCOMPARE(db.count("Report"), 1);
}

// The date text serves as a name tag for each report. Of the seven, five are listable, one for
// each reader below, and two point to a job or employer that has no row. Bob's ID is also in the
// notices sent to employers, yet he sees only his result, so the addressed role counts as well as
// the ID.
void TestReportReader::readersSeeOnlyTheirOwnReports()
{
    TestDatabase db;
    Forms forms;
    UiScript ui;
    const Parties p(db);
    const qint64 bob = db.addEmployee({{"First Name", "Bob"}});
    const qint64 other = db.addEmployer({{"Title", "Other"}});
    db.addReport(p.ann, p.acme, p.job, "SysAdmin", "Employee", true, "ann's result");
    db.addReport(bob, p.acme, p.job, "SysAdmin", "Employee", true, "bob's result");
    db.addReport(bob, other, p.job, "Employee", "Employer", false, "other's notice");
    db.addReport(bob, p.acme, p.job, "Employee", "Employer", false, "acme's notice");
    db.addReport(bob, p.acme, p.job, "Employee", "SysAdmin", false, "operator's request");
    db.addReport(p.ann, p.acme, p.job + 1, "SysAdmin", "Employee", false, "no such job");
    // The offset is 5 because there are two employers here, and acme + 1 could be the other one.
    db.addReport(p.ann, p.acme + 5, p.job, "SysAdmin", "Employee", false, "no such employer");

    const QList<std::tuple<QString, int, QStringList>> cases = {
        {"Employee", int(p.ann), {"ann's result"}},   {"Employee", int(bob), {"bob's result"}},
        {"Employer", int(p.acme), {"acme's notice"}}, {"Employer", int(other), {"other's notice"}},
        {"SysAdmin", -1, {"operator's request"}},
    };
    for (const auto& [role, id, expected] : cases) {
        Global().UserRole = role;
        Global().UserID = id;
        QStringList seen;
        // Notes the report shown first and closes. If the window never ran, the list would stay
        // empty and the comparison would fail.
        ui.onModal("TReport", [&seen](Window& w) {
            seen << text(w, "DateLabel");
            w.close();
        });
        forms.Report().showModal();
        QCOMPARE(seen, expected);
    }
    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(db.count("Report"), 7);
}

// Clicks through three reports for one employer. The operator's report is added between them and
// must be neither shown nor deleted, although it names the same employer.
void TestReportReader::nextDeletesOldestFirst()
{
    TestDatabase db;
    Forms forms;
    UiScript ui;
    const Parties p(db);
    const qint64 bob = db.addEmployee({{"First Name", "Bob"}});
    db.addReport(p.ann, p.acme, p.job, "SysAdmin", "Employer", true, "first");
    const qint64 others = db.addReport(bob, p.acme, p.job, "Employee", "SysAdmin", false, "operator's");
    db.addReport(p.ann, p.acme, p.job, "Employee", "Employer", false, "second");
    db.addReport(bob, p.acme, p.job, "Employee", "Employer", false, "third");
    p.signIn("Employer");
    QStringList shown;
    // Starts as true, so the final check passes only if the handler really stored false.
    bool unlockedAfterNext = true;
    ui.onModal("TReport", [&](Window& w) {
        auto& reader = static_cast<TReport&>(w);
        QVERIFY(Global().ContactsUnlocked); // the first is an acceptance
        // Ends because Next closes the window after deleting the last report: three clicks give
        // first, second, third and then a closed window.
        while (!w.isClosed()) {
            shown << text(w, "DateLabel");
            reader.NextButtonClick();
            // After the first click the second report is on show. It is a job seeker's notice, so
            // the contacts unlocked by the acceptance must be locked again.
            if (shown.size() == 1)
                unlockedAfterNext = Global().ContactsUnlocked;
        }
        QCOMPARE(text(w, "NextButton"), "Close");
    });

    forms.Report().showModal();

    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(shown, QStringList({"first", "second", "third"}));
    QVERIFY(!unlockedAfterNext);
    QCOMPARE(db.count("Report"), 1);
    // The count of one was checked just before, so this reads the ID of the sole survivor, which
    // must be the operator's report.
    QCOMPARE(db.scalar("SELECT ReportID FROM Report").toLongLong(), others);
}

void TestReportReader::closeBoxDeletesNothing()
{
    TestDatabase db;
    Forms forms;
    UiScript ui;
    const Parties p(db);
    db.addReport(p.ann, p.acme, p.job, "Employer", "Employee", false, "first");
    db.addReport(p.ann, p.acme, p.job, "SysAdmin", "Employee", false, "second");
    p.signIn("Employee");
    QStringList shown;
    // One handler is registered for each of the two openings that follow.
    for (int opening = 0; opening < 2; ++opening)
        ui.onModal("TReport", [&shown](Window& w) {
            shown << text(w, "DateLabel");
            w.close();
        });

    // A window left through close(), with no result given, returns 2 from showModal.
    QCOMPARE(forms.Report().showModal(), 2);
    forms.Report().showModal();

    QVERIFY(ui.problems.isEmpty());
    // Seeing "first" twice shows that closing neither deletes a report nor moves on to the next
    // one.
    QCOMPARE(shown, QStringList({"first", "first"}));
    QCOMPARE(db.count("Report"), 2);
}

// The only report points to a missing job, so there is nothing to list. No handler is registered,
// because the window must not get as far as running modally.
void TestReportReader::noListableReportClosesAtOnce()
{
    TestDatabase db;
    Forms forms;
    UiScript ui;
    const Parties p(db);
    db.addReport(p.ann, p.acme, p.job + 1, "Employer", "Employee", false);
    p.signIn("Employee");

    forms.Report().showModal();

    QVERIFY(forms.Report().isClosed());
    QVERIFY(ui.shownWindows.isEmpty()); // never ran modally
    QCOMPARE(text(forms.Report(), "NextButton"), "Close");
    // A report that cannot be listed is skipped, not removed.
    QCOMPARE(db.count("Report"), 1);
}

// Handlers are nested here: each browser's handler is registered inside the reader's, just before
// the click that opens that browser. The click returns only after the browser has closed, so the
// checks after it see the state left behind.
void TestReportReader::infoButtonsOpenBrowsersOnTheReport()
{
    TestDatabase db;
    Forms forms;
    UiScript ui;
    const Parties p(db);
    db.addReport(p.ann, p.acme, p.job, "SysAdmin", "Employer", true);
    p.signIn("Employer");
    ui.onModal("TReport", [&](Window& w) {
        auto& reader = static_cast<TReport&>(w);
        // Kept to prove at the end that the browsers did not change the report on screen.
        const QString memo = text(w, "Memo");
        ui.onModal("TEmployersList", [&](Window& browser) {
            const GlobalState& g = Global();
            // The statement selects all jobs with their degrees, and this filter narrows them to
            // the report's job. Only the job half of the context is filled; the record half must
            // be empty.
            QCOMPARE(g.JobFilter, "ID=" + QString::number(p.job));
            QCOMPARE(g.JobSql, Statement("select * from Job, Degree where Degree.ID=Job.Degree;"));
            QVERIFY(g.ResultsMode && g.ReportView && g.ContactsUnlocked);
            QVERIFY(g.RecordSql.isEmpty() && g.RecordFilter.isEmpty());
            // The browser lists that one job with its employer's contacts.
            auto* jobs = browser.findChild<Query*>("JobQuery");
            QVERIFY(jobs && jobs->isOpen());
            QCOMPARE(jobs->rowCount(), 1);
            QCOMPARE(jobs->readInt("ID"), p.job);
            QCOMPARE(browser.findChild<Query*>("ErQuery")->readInt("ID"), p.acme);
            QVERIFY(child<QWidget>(browser, "ContGroup")->isVisible());
            // The browsers are closed with different results, 1 here and 2 below, and the report
            // stays open after both.
            browser.closeWith(1);
        });
        reader.JobButtonClick();
        ui.onModal("TEmployeesList", [&](Window& browser) {
            const GlobalState& g = Global();
            // The mirror case: now the record half selects the job seeker and the job half must
            // have been emptied again.
            QCOMPARE(g.RecordFilter, "ID=" + QString::number(p.ann));
            QCOMPARE(g.RecordSql, Statement("select * from Employee;"));
            QVERIFY(g.ResultsMode && g.ReportView && g.ContactsUnlocked);
            QVERIFY(g.JobSql.isEmpty() && g.JobFilter.isEmpty());
            auto* seekers = browser.findChild<Query*>("Query");
            QVERIFY(seekers && seekers->isOpen());
            QCOMPARE(seekers->rowCount(), 1);
            QCOMPARE(seekers->readInt("ID"), p.ann);
            QVERIFY(child<QWidget>(browser, "ContGroup")->isVisible());
            browser.closeWith(2);
        });
        reader.EmployeeButtonClick();

        // The browsers leave the report on screen and only their own context cleared.
        const GlobalState& g = Global();
        // ReportView and ContactsUnlocked belong to the report still on show, so they outlive the
        // browsers, while ResultsMode ends with them.
        QVERIFY(!g.ResultsMode && g.ReportView && g.ContactsUnlocked);
        QVERIFY(g.JobSql.isEmpty() && g.JobFilter.isEmpty() && g.RecordSql.isEmpty() &&
                g.RecordFilter.isEmpty());
        QCOMPARE(text(w, "Memo"), memo);
        w.close();
    });

    forms.Report().showModal();

    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(ui.shownWindows, QStringList({"TReport", "TEmployersList", "TEmployeesList"}));
}

// The row tags double as screenshot names, so renaming a row changes the name passed to
// checkScreenshot.
void TestReportReader::screenshots_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("accept");

    QTest::newRow("TReport-Operator") << "SysAdmin"
                                      << "Employee" << false;
    QTest::newRow("TReport-JobSeeker") << "Employee"
                                       << "SysAdmin" << true;
    QTest::newRow("TReport-Employer") << "Employer"
                                      << "SysAdmin" << true;
}

void TestReportReader::screenshots()
{
    QFETCH(QString, reader);
    QFETCH(QString, from);
    QFETCH(bool, accept);
    TestDatabase db;
    Forms forms;
    UiScript ui;
    const Parties p(db);
    db.addReport(p.ann, p.acme, p.job, from, reader, accept, "15-12-26");
    // A second report with the opposite answer waits behind the first. The oldest is shown first,
    // so the picture holds the one with the row's own accept value.
    db.addReport(p.ann, p.acme, p.job, from, reader, !accept, "16-12-26");
    p.signIn(reader);
    ui.onModal("TReport", [](Window& w) {
        TestSupport::checkScreenshot(w, QTest::currentDataTag());
        w.close();
    });

    forms.Report().showModal();

    QVERIFY(ui.problems.isEmpty());
}

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included here,
// after the declaration.
KARVEL_TEST_MAIN(TestReportReader)
#include "tst_reportreader.moc"
