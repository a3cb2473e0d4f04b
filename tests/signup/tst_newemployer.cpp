/*
 * Drives the employer window `TNewEmployer` through its two phases and checks messages, rows,
 * session values and enabled controls. In the first phase Next checks and stores the employer;
 * that switches the window to the second phase, where Add can store one job after another and Done
 * closes it. `signUp` performs the first phase and `fillJob` types a valid job, so tests of the
 * second phase call them in that order and then press Add. Because the employer is stored at Next,
 * it remains stored however the window is closed later, and its ID links the jobs to it.
 */
#include "app/Forms.h"
#include "database/Database.h"
#include "database/PasswordHash.h"
#include "database/Query.h"
#include "matching/UserHomeU.h"
#include "navigation/LoginU.h"
#include "navigation/Main.h"
#include "session/Global.h"
#include "signup/NewEmployerU.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using TestSupport::announcedUserId;
using TestSupport::child;
using TestSupport::rows;
using TestSupport::setEntries;
using TestSupport::setEntry;
using TestSupport::text;
using TestSupport::type;
using TestSupport::TestDatabase;
using TestSupport::UiScript;

namespace {

// A complete first phase that passes the checks of Next. The tests override single entries of it.
const QVariantMap kEmployer = {{"TitleBox", "Acme"},         {"RegNoBox", "R-77"},         {"PasswordBox", "secret1"},
                               {"RePasswordBox", "secret1"}, {"AddressBox", "2 High St"}, {"PhoneNoBox", "555-0202"}};
// Holds only what the window does not preset. The number of requests, the ages and the degree keep
// the values from the opening: 1, 16 to 65 and "-".
const QVariantMap kJob = {{"LocationBox", "Paris"}, {"ShiftBox2", true}, {"JobBox", "Driver"}, {"ExpYearsBox", "2"}};

// Shows the window and stores the employer with Next; the window is then in its second phase.
void signUp(TNewEmployer& w, const QVariantMap& overrides = {})
{
    // Resets the window to its first phase, so `signUp` can also be used on a window that is
    // already open, and anything typed before is lost.
    w.FormShow();
    QVariantMap entries = kEmployer;
    // Overrides replace the defaults with the same key. They may be invalid on purpose, in which
    // case Next refuses them and the window stays in its first phase.
    entries.insert(overrides);
    setEntries(w, entries);
    w.NextButtonClick();
}

// Follows `signUp`, since the job entries belong to the second phase. Boxes named in neither
// `kJob` nor `overrides` keep their contents, while a second call puts the `kJob` values back, for
// instance Paris as the location.
void fillJob(TNewEmployer& w, const QVariantMap& overrides = {})
{
    QVariantMap entries = kJob;
    entries.insert(overrides);
    setEntries(w, entries);
}

// "Next Cancel" in the first phase, "Add Job Done" in the second.
QString enabledControls(const TNewEmployer& w)
{
    // Groups are listed by object name and buttons by caption, in a fixed order, so one string
    // comparison detects both a missing and an unexpected control.
    QStringList enabled;
    for (const char* name : {"GenGroup", "ContGroup", "TechGroup"})
        if (child<QWidget>(w, name)->isEnabled())
            enabled << name;
    for (const char* name : {"NextButton", "CancelButton", "AddButton", "DoneButton"})
        if (child<QPushButton>(w, name)->isEnabled())
            enabled << child<QPushButton>(w, name)->text();
    return enabled.join(' ');
}

// The highest ID is the newest job. Without jobs the map is empty, and a lookup in it gives an
// invalid value instead of an error.
QVariantMap lastJob()
{
    const QList<QVariantMap> jobs = rows("select * from Job order by ID desc");
    return jobs.isEmpty() ? QVariantMap{} : jobs.first();
}

} // namespace

// The employer sign-up and job entry window.
class TestNewEmployer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot once for each row of its `_data` partner. The database and the window
    // are locals of the test, so no row sees what an earlier one stored.
    void opensInTheFirstPhase();
    void nextChecksInOrder_data();
    void nextChecksInOrder();
    void nextStoresTheEmployer();
    void addJobChecksInOrder_data();
    void addJobChecksInOrder();
    void storesTheJob_data();
    void storesTheJob();
    void requestsRefusedByTheDatabase_data();
    void requestsRefusedByTheDatabase();
    void keepsEntriesForTheNextJob();
    void closing_data();
    void closing();
    void nextOpeningKeepsOnlySex();
    void signUpThroughTheMainWindow();
    void screenshot();
};

// Checks captions and the open query straight after construction, then the presets, focus and
// enabled controls that `FormShow` establishes.
void TestNewEmployer::opensInTheFirstPhase()
{
    TestDatabase db;
    TNewEmployer w;
    QCOMPARE(w.windowTitle(), "New Employers Sign Up!");
    QVERIFY(child<Query>(w, "Query2")->isOpen());
    QCOMPARE(child<QGroupBox>(w, "GenGroup")->title(), "General Information");
    QCOMPARE(child<QGroupBox>(w, "ContGroup")->title(), "Contact Information");
    QCOMPARE(child<QGroupBox>(w, "TechGroup")->title(), "Technical Information");
    QCOMPARE(child<QLabel>(w, "ExpYearsLabel")->text(), "Min. Experience Years");
    QCOMPARE(child<QLabel>(w, "Panel2Label")->text(), "Shifts");
    w.FormShow();
    // The job group and its buttons stay disabled until an employer is stored, as a job needs an
    // employer to belong to.
    QCOMPARE(enabledControls(w), "GenGroup ContGroup Next Cancel");
    // Being the default button, Next is what the Enter key triggers in this phase.
    QVERIFY(child<QPushButton>(w, "NextButton")->isDefault());
    QCOMPARE(w.focusWidget(), child<QLineEdit>(w, "TitleBox"));
    // The presets are valid as they stand: 16 and 65 are the outermost ages that Add accepts.
    QCOMPARE(text(w, "RequestsBox"), "1");
    QCOMPARE(text(w, "MinAgeBox"), "16");
    QCOMPARE(text(w, "MaxAgeBox"), "65");
    QCOMPARE(text(w, "SexBox"), "");
    QCOMPARE(text(w, "LocationBox"), "");
    QCOMPARE(child<QComboBox>(w, "LocationBox")->count(), Database::referenceCities().size());
    auto* degrees = child<QComboBox>(w, "DegreeBox");
    QCOMPARE(degrees->currentText(), "-");
    // The entry "-" for no degree comes before the reference degrees, so the list is one longer
    // and the first real degree is at index 1.
    QCOMPARE(degrees->count(), 1 + Database::referenceDegrees().size());
    QCOMPARE(degrees->itemText(1), Database::referenceDegrees().first());
    QCOMPARE(child<QComboBox>(w, "SexBox")->count(), 3);
}

// Rows with two faults pin the order of the checks: general information, then password length,
// then mismatch, then contact information. In "4 characters, also mismatched" both password checks
// would fail, and the length is the one reported.
void TestNewEmployer::nextChecksInOrder_data()
{
    QTest::addColumn<QVariantMap>("entries");
    QTest::addColumn<QString>("message"); // empty: the employer is stored

    const QString general = "Please fill the general information first";
    const QString contact = "Please fill the contact information first";
    auto row = [](const char* name, const QVariantMap& entries, const QString& message) {
        QTest::newRow(name) << entries << message;
    };
    row("empty title", {{"TitleBox", ""}}, general);
    row("empty title before short password", {{"TitleBox", ""}, {"PasswordBox", "abc"}}, general);
    row("empty reg. no.", {{"RegNoBox", ""}}, general);
    row("empty retyped password", {{"RePasswordBox", ""}}, general);
    row("4 characters, also mismatched", {{"PasswordBox", "abcd"}, {"RePasswordBox", "abce"}},
        "Passwords should be at least 5 characters");
    row("mismatch before missing contact", {{"RePasswordBox", "secret2"}, {"PhoneNoBox", ""}}, "Passwords mismatch");
    row("empty phone numbers", {{"PhoneNoBox", ""}}, contact);
    row("empty address", {{"AddressBox", ""}}, contact);
    // Five characters is the shortest password accepted.
    row("5 characters", {{"PasswordBox", "abcde"}, {"RePasswordBox", "abcde"}}, "");
    // A dash counts as a filled box here and is stored as typed, whereas the optional job entries
    // treat it as no value.
    row("dashes are values here", {{"TitleBox", "-"}, {"AddressBox", "-"}}, "");
}

void TestNewEmployer::nextChecksInOrder()
{
    QFETCH(QVariantMap, entries);
    QFETCH(QString, message);
    TestDatabase db;
    TNewEmployer w;
    UiScript ui;
    signUp(w, entries);
    if (message.isEmpty()) {
        // A stored employer is announced with a single Warning, which carries the new User ID.
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Warning);
        QCOMPARE(db.count("Employer"), 1);
        QCOMPARE(enabledControls(w), "TechGroup Add Job Done");
        return;
    }
    QCOMPARE(ui.texts(), QStringList{message});
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
    QCOMPARE(db.count("Employer"), 0);
    // A refusal must not change the phase, so that the entries can be corrected and Next pressed
    // again.
    QCOMPARE(enabledControls(w), "GenGroup ContGroup Next Cancel");
    // The password stays in its box after a refusal; the expected text is the row's override or
    // else the value from `kEmployer`. Once the employer is stored the box is emptied, as the next
    // test checks.
    QCOMPARE(text(w, "PasswordBox"), entries.value("PasswordBox", kEmployer["PasswordBox"]).toString());
}

// Checks the stored row and the session after Next alone: no job has been added, yet the employer
// is complete and already the current user.
void TestNewEmployer::nextStoresTheEmployer()
{
    TestDatabase db;
    db.addEmployer();
    // Holds the ID of the earlier employer, so a session that was not updated would fail the
    // comparison with 2 below.
    Global().UserID = 1;
    Global().AccountExpired = true;
    TNewEmployer w;
    UiScript ui;
    signUp(w, {{"TitleBox", "-"}, {"AddressBox", "2 High St\nLeeds"}, {"PasswordBox", "pa55word"},
               {"RePasswordBox", "pa55word"}});

    // Skips the earlier employer, which has ID 1.
    const QList<QVariantMap> employers = rows("select * from Employer where ID > 1");
    QCOMPARE(employers.size(), 1);
    const QVariantMap e = employers[0];
    QCOMPARE(e["ID"].toInt(), 2);
    QCOMPARE(Global().UserID, 2);
    QCOMPARE(Global().UserName, "-");
    QVERIFY(!Global().AccountExpired);
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Warning);
    // The ID is searched for together with its quotes, so a 2 within another number does not
    // count.
    QVERIFY2(ui.messages[0].text.contains("\"2\""), qPrintable(ui.messages[0].text));
    QVERIFY(!ui.messages[0].text.contains("pa55word"));
    QVERIFY(PasswordHash::verify("pa55word", e["Password"].toString()));
    QVERIFY(e["Password"].toString() != "out");
    QCOMPARE(e["Title"].toString(), "-"); // stored as typed
    QCOMPARE(e["Address"].toString(), "2 High St\nLeeds");
    QCOMPARE(e["Tel"].toString(), "555-0202");
    QCOMPARE(e["Registration No."].toString(), "R-77");
    QCOMPARE(enabledControls(w), "TechGroup Add Job Done");
    // The default moves from Next to Add, so Enter now adds a job.
    QVERIFY(child<QPushButton>(w, "AddButton")->isDefault());
    QVERIFY(!child<QPushButton>(w, "NextButton")->isDefault());
    QVERIFY(text(w, "PasswordBox").isEmpty()); // not kept once stored
}

// The entries are laid over `kJob` after a successful Next. Rows with two faults pin that the
// lower age is tested before the upper one is read, the location before the shift, the shift
// before the job, and the job before the pair of degree and major.
void TestNewEmployer::addJobChecksInOrder_data()
{
    QTest::addColumn<QVariantMap>("entries");
    QTest::addColumn<QString>("message"); // empty: the job is stored

    const QString ages = "Invalid Age fields";
    const QString integer = "Invalid value for integer fields";
    const QString experience = "Invalid Exprience Years field";
    const QString degree = "Please fill both Degree and Major fields, or none of them";
    auto row = [](const char* name, const QVariantMap& entries, const QString& message) {
        QTest::newRow(name) << entries << message;
    };
    row("min. age 15", {{"MinAgeBox", "15"}}, ages);
    row("min. age -20", {{"MinAgeBox", "-20"}}, ages);
    row("max. age 66", {{"MaxAgeBox", "66"}}, ages);
    row("max. age 15", {{"MaxAgeBox", "15"}}, ages);
    // The lower age must be strictly below the upper one, so 30 and 30 is refused although both
    // lie within 16 to 65.
    row("equal ages", {{"MinAgeBox", "30"}, {"MaxAgeBox", "30"}}, ages);
    row("ages reversed", {{"MinAgeBox", "40"}, {"MaxAgeBox", "30"}}, ages);
    row("min. age abc", {{"MinAgeBox", "abc"}}, integer);
    row("empty max. age", {{"MaxAgeBox", ""}}, integer);
    // The range of the lower age is reported before the upper one is converted. Converting both
    // first would give the integer message instead.
    row("min. age 15 before max. age abc", {{"MinAgeBox", "15"}, {"MaxAgeBox", "abc"}}, ages);
    // Experience is required, so an empty box is a bad integer. An empty salary, by contrast, is
    // accepted further down.
    row("empty experience", {{"ExpYearsBox", ""}}, integer);
    row("experience 31", {{"ExpYearsBox", "31"}}, experience);
    row("experience -1", {{"ExpYearsBox", "-1"}}, experience);
    row("salary -1", {{"SalaryBox", "-1"}}, "Invalid Salary field");
    row("salary abc", {{"SalaryBox", "abc"}}, integer);
    row("no location", {{"LocationBox", ""}}, "Please select a Location");
    row("no location before no shift", {{"LocationBox", ""}, {"ShiftBox2", false}}, "Please select a Location");
    row("no shift", {{"ShiftBox2", false}}, "Please select at least one shift");
    row("no shift before empty job", {{"ShiftBox2", false}, {"JobBox", ""}}, "Please select at least one shift");
    row("empty job", {{"JobBox", ""}}, "Please fill the Job field");
    row("empty job before degree without major", {{"JobBox", ""}, {"DegreeBox", "Master"}},
        "Please fill the Job field");
    row("degree without major", {{"DegreeBox", "Master"}}, degree);
    // A dash typed as the major counts as no major, so it does not complete the degree.
    row("degree with major -", {{"DegreeBox", "Master"}, {"MajorBox", "-"}}, degree);
    // The rule works both ways: the degree is still at its preset "-", so a major alone is refused
    // too.
    row("major without degree", {{"MajorBox", "Law"}}, degree);

    row("ages 16 and 65", {{"MinAgeBox", "16"}, {"MaxAgeBox", "65"}}, "");
    row("experience 0", {{"ExpYearsBox", "0"}}, "");
    row("experience 30", {{"ExpYearsBox", "30"}}, "");
    row("empty salary", {{"SalaryBox", ""}}, "");
    row("salary 0", {{"SalaryBox", "0"}}, "");
    // The degree is already "-" from the opening, so with this major both are absent, and the pair
    // is valid.
    row("degree - and major -", {{"MajorBox", "-"}}, "");
    row("degree and major", {{"DegreeBox", "Master"}, {"MajorBox", "Law"}}, "");
    row("part-time only", {{"ShiftBox2", false}, {"ShiftBox1", true}}, "");
}

void TestNewEmployer::addJobChecksInOrder()
{
    QFETCH(QVariantMap, entries);
    QFETCH(QString, message);
    TestDatabase db;
    TNewEmployer w;
    UiScript ui;
    signUp(w);
    // Next has left its announcement in the list. Clearing it lets the comparisons below see
    // nothing but the messages from Add.
    ui.messages.clear();
    fillJob(w, entries);

    w.AddButtonClick();

    if (message.isEmpty()) {
        QCOMPARE(ui.texts(), QStringList{"Job added successfully"});
        QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Information);
        QCOMPARE(db.count("Job"), 1);
        return;
    }
    QCOMPARE(ui.texts(), QStringList{message});
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
    QCOMPARE(db.count("Job"), 0);
    // The job box is emptied after a successful add, so finding its text unchanged confirms that
    // the refusal reset nothing.
    QCOMPARE(text(w, "JobBox"), entries.value("JobBox", kJob["JobBox"]).toString());
    QCOMPARE(enabledControls(w), "TechGroup Add Job Done");
}

// `stored` is keyed by column name and lists only the columns a row wants compared; other columns
// are not checked.
void TestNewEmployer::storesTheJob_data()
{
    QTest::addColumn<QVariantMap>("entries");
    QTest::addColumn<QVariantMap>("stored"); // column -> value; an invalid QVariant is NULL

    // A default-constructed `QVariant` is invalid, which `storesTheJob` takes to mean that the
    // column must be NULL.
    const QVariant null;
    // Uses values that differ from the presets and from `kJob`, so a box that is not read would
    // show. The degree is stored as an ID, 3 for Bachelor, and "Filled" starts at 0 without a box
    // of its own.
    QTest::newRow("every entry") << QVariantMap{{"RequestsBox", "3"},
                                                {"MinAgeBox", "20"},
                                                {"MaxAgeBox", "40"},
                                                {"SexBox", "Female"},
                                                {"ExpYearsBox", "4"},
                                                {"SalaryBox", "3200"},
                                                {"LocationBox", "Rome"},
                                                {"JobBox", "Nurse"},
                                                {"DegreeBox", "Bachelor"},
                                                {"MajorBox", "Nursing"},
                                                {"ShiftBox1", true},
                                                {"ShiftBox2", false},
                                                {"ShiftBox3", true},
                                                {"NotesBox", "n"},
                                                {"ExpertiesBox", "care\nwards"},
                                                {"PrioritiesBox", "p"}}
                                 << QVariantMap{{"Requests", 3},
                                                {"Min. Age", 20},
                                                {"Max. Age", 40},
                                                {"Sex", "Female"},
                                                {"Min. Experience Years", 4},
                                                {"Salary", 3200},
                                                {"Location", "Rome"},
                                                {"Job", "Nurse"},
                                                {"Degree", 3},
                                                {"Major", "Nursing"},
                                                {"Shift1", 1},
                                                {"Shift2", 0},
                                                {"Shift3", 1},
                                                {"Notes", "n"},
                                                {"Experties", "care\nwards"},
                                                {"Priorities", "p"},
                                                {"Filled", 0}};
    // Requests 1 comes from the preset and Shift2 from `kJob`. The dash for the sex and the empty
    // optional boxes must all end up as NULL.
    QTest::newRow("nothing optional") << QVariantMap{{"SexBox", "-"}}
                                      << QVariantMap{{"Requests", 1}, {"Salary", null},   {"Sex", null},
                                                     {"Degree", null}, {"Major", null},   {"Notes", null},
                                                     {"Experties", null}, {"Priorities", null}, {"Shift2", 1}};
    QTest::newRow("no sex chosen") << QVariantMap{{"SexBox", ""}} << QVariantMap{{"Sex", null}};
    QTest::newRow("major typed as -") << QVariantMap{{"MajorBox", "-"}} << QVariantMap{{"Degree", null}, {"Major", null}};
    // A dash or an empty box gives NULL for the requests, while the next rows show that 0 and -2
    // are stored as typed.
    QTest::newRow("requests -") << QVariantMap{{"RequestsBox", "-"}} << QVariantMap{{"Requests", null}};
    QTest::newRow("requests empty") << QVariantMap{{"RequestsBox", ""}} << QVariantMap{{"Requests", null}};
    QTest::newRow("requests 0") << QVariantMap{{"RequestsBox", "0"}} << QVariantMap{{"Requests", 0}};
    QTest::newRow("requests -2") << QVariantMap{{"RequestsBox", "-2"}} << QVariantMap{{"Requests", -2}};
}

void TestNewEmployer::storesTheJob()
{
    QFETCH(QVariantMap, entries);
    QFETCH(QVariantMap, stored);
    TestDatabase db;
    // Makes the new employer number 2, so a job linked to the first employer by mistake would be
    // noticed.
    db.addEmployer();
    TNewEmployer w;
    UiScript ui;
    signUp(w);
    ui.messages.clear();
    fillJob(w, entries);
    w.AddButtonClick();
    QCOMPARE(ui.texts(), QStringList{"Job added successfully"});

    const QVariantMap job = lastJob();
    QCOMPARE(job["EmployerID"].toInt(), 2);
    // Values are compared as strings, so the test does not depend on the numeric type the database
    // driver returns: an expected 3 matches "3".
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (!it.value().isValid())
            QVERIFY2(job[it.key()].isNull(), qPrintable(it.key()));
        else
            QCOMPARE(job[it.key()].toString(), it.value().toString());
    }
}

// The requests are not covered by the window's own integer message; these texts reach the
// database, which refuses them. 40000 is a valid integer but exceeds 32767, the largest signed
// 16-bit value.
void TestNewEmployer::requestsRefusedByTheDatabase_data()
{
    QTest::addColumn<QString>("requests");
    QTest::newRow("letters") << "abc";
    QTest::newRow("fraction") << "1.5";
    QTest::newRow("beyond a small integer") << "40000";
}

void TestNewEmployer::requestsRefusedByTheDatabase()
{
    QFETCH(QString, requests);
    TestDatabase db;
    TNewEmployer w;
    UiScript ui;
    signUp(w);
    ui.messages.clear();
    fillJob(w, {{"RequestsBox", requests}, {"NotesBox", "kept"}});

    w.AddButtonClick();

    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
    // Only the presence of a text is checked, because its wording is not one of the window's own
    // messages.
    QVERIFY(!ui.messages[0].text.isEmpty());
    QCOMPARE(db.count("Job"), 0);
    // After a refusal by the database the entries must survive just as they do after a failed
    // check, so the number can be corrected without retyping the rest.
    QCOMPARE(text(w, "RequestsBox"), requests);
    QCOMPARE(text(w, "NotesBox"), "kept");
    QCOMPARE(enabledControls(w), "TechGroup Add Job Done");
}

// After a successful add the job, the notes, the experties and the priorities are emptied and the
// requests return to 1. The conditions in `kept` and the shifts stay, so similar jobs can be
// entered quickly.
void TestNewEmployer::keepsEntriesForTheNextJob()
{
    TestDatabase db;
    TNewEmployer w;
    UiScript ui;
    signUp(w);
    ui.messages.clear();
    const QVariantMap kept = {{"MinAgeBox", "21"},   {"MaxAgeBox", "50"},      {"SexBox", "Male"},
                              {"ExpYearsBox", "3"},  {"SalaryBox", "2000"},    {"LocationBox", "Rome"},
                              {"DegreeBox", "Master"}, {"MajorBox", "Law"}};
    // Supplies the job "Driver" and the second shift from `kJob`; the location and the experience
    // in `kept` replace the ones there.
    fillJob(w, kept);
    setEntries(w, {{"ShiftBox1", true}, {"ShiftBox3", true}, {"RequestsBox", "4"}, {"NotesBox", "n"},
                   {"ExpertiesBox", "e"}, {"PrioritiesBox", "p"}});

    w.AddButtonClick();

    QCOMPARE(ui.texts(), QStringList{"Job added successfully"});
    for (const char* name : {"JobBox", "NotesBox", "ExpertiesBox", "PrioritiesBox"})
        QVERIFY2(text(w, name).isEmpty(), name);
    QCOMPARE(text(w, "RequestsBox"), "1");
    for (auto it = kept.begin(); it != kept.end(); ++it)
        QCOMPARE(text(w, it.key()), it.value().toString());
    // Shifts 1 and 3 were ticked above and shift 2 by `fillJob`; the add must clear none of them.
    for (const char* name : {"ShiftBox1", "ShiftBox2", "ShiftBox3"})
        QVERIFY2(child<QCheckBox>(w, name)->isChecked(), name);

    // The job name is the one required box that was emptied, so filling it is enough for the
    // second add to pass.
    setEntry(w, "JobBox", "Clerk");
    w.AddButtonClick();
    QCOMPARE(ui.texts(), QStringList({"Job added successfully", "Job added successfully"}));
    const QList<QVariantMap> jobs = rows("select * from Job order by ID");
    QCOMPARE(jobs.size(), 2);
    QCOMPARE(jobs[1]["Job"].toString(), "Clerk");
    // The first job asked for 4; the second gets the 1 that the reset put back.
    QCOMPARE(jobs[1]["Requests"].toInt(), 1);
    QCOMPARE(jobs[1]["Major"].toString(), "Law");
    for (const QVariantMap& job : jobs)
        QCOMPARE(job["EmployerID"].toInt(), Global().UserID);
}

// `employers` is the number of rows expected afterwards: 0 if the window closes before Next and 1
// after it, whichever way is used. Done reports 1 even if no job was added.
void TestNewEmployer::closing_data()
{
    QTest::addColumn<bool>("afterNext");
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("employers");
    QTest::newRow("Cancel") << false << "CancelButton" << -1 << 0;
    QTest::newRow("Esc") << false << "Esc" << -1 << 0;
    QTest::newRow("close box before Next") << false << "close box" << 2 << 0;
    QTest::newRow("close box after Next") << true << "close box" << 2 << 1;
    QTest::newRow("Done right after Next") << true << "DoneButton" << 1 << 1;
}

void TestNewEmployer::closing()
{
    QFETCH(bool, afterNext);
    QFETCH(QString, way);
    QFETCH(int, result);
    QFETCH(int, employers);
    TestDatabase db;
    TNewEmployer w;
    UiScript ui;
    ui.onModal("TNewEmployer", [&](Window&) {
        // No `signUp` here: `showModal` has already shown the window, so typing the entries is
        // enough.
        setEntries(w, kEmployer);
        if (afterNext) {
            w.NextButtonClick();
            QTest::keyClick(&w, Qt::Key_Escape); // Cancel is disabled: Esc does nothing
            QVERIFY(!w.isClosed());
        }
        // Two ways have names of their own. Any other text is taken as the name of the button to
        // click, so it must match one in the window.
        if (way == "Esc")
            QTest::keyClick(&w, Qt::Key_Escape);
        else if (way == "close box")
            w.close();
        else
            child<QPushButton>(w, way)->click();
    });
    QCOMPARE(w.showModal(), result);
    QCOMPARE(db.count("Employer"), employers);
    QCOMPARE(db.count("Job"), 0);
    // Covers the rows that close before Next as well, so the password has to be cleared on closing
    // and not just when the employer is stored.
    QVERIFY(text(w, "PasswordBox").isEmpty());
    QVERIFY(ui.problems.isEmpty());
}

// Leaves the first showing in the second phase with a job typed but not added, then opens the same
// window object again. The sex is the one entry that may carry over.
void TestNewEmployer::nextOpeningKeepsOnlySex()
{
    TestDatabase db;
    TNewEmployer w;
    UiScript ui;
    ui.onModal("TNewEmployer", [&](Window&) {
        signUp(w);
        fillJob(w, {{"SexBox", "Female"}, {"MinAgeBox", "30"}, {"SalaryBox", "10"}, {"DegreeBox", "Master"},
                    {"MajorBox", "Law"}, {"RequestsBox", "5"}, {"NotesBox", "n"}});
        w.closeWith(2);
    });
    w.showModal();
    ui.onModal("TNewEmployer", [&](Window&) {
        QCOMPARE(text(w, "SexBox"), "Female");
        // The window was closed in its second phase, so this shows that opening returns it to the
        // first.
        QCOMPARE(enabledControls(w), "GenGroup ContGroup Next Cancel");
        for (const char* name : {"TitleBox", "RegNoBox", "PasswordBox", "RePasswordBox", "AddressBox", "PhoneNoBox",
                                 "ExpYearsBox", "SalaryBox", "LocationBox", "JobBox", "MajorBox", "NotesBox",
                                 "ExpertiesBox", "PrioritiesBox"})
            QVERIFY2(text(w, name).isEmpty(), name);
        QCOMPARE(text(w, "MinAgeBox"), "16");
        QCOMPARE(text(w, "RequestsBox"), "1");
        QCOMPARE(text(w, "DegreeBox"), "-");
        // The lists have been filled several times by now; unchanged counts prove that they are
        // rebuilt and not appended to.
        QCOMPARE(child<QComboBox>(w, "DegreeBox")->count(), 1 + Database::referenceDegrees().size());
        QCOMPARE(child<QComboBox>(w, "LocationBox")->count(), Database::referenceCities().size());
        // `fillJob` had ticked this shift, so an unticked box means it was reset.
        QVERIFY(!child<QCheckBox>(w, "ShiftBox2")->isChecked());
        w.closeWith(2);
    });
    w.showModal();
    QVERIFY(ui.problems.isEmpty());
}

// Follows an employer from the main window through login, sign-up with one job, and the home
// window back to the main window, then logs in again with the new ID and password.
void TestNewEmployer::signUpThroughTheMainWindow()
{
    TestDatabase db;
    db.addEmployer();
    Forms forms;
    TMainForm& main = forms.MainForm();
    main.show();
    UiScript ui;
    ui.onModal("TLoginDlg", [&](Window&) { forms.LoginDlg().Button1Click(); });
    ui.onModal("TNewEmployer", [&](Window& w) {
        // The cast is valid because this step is registered under the name of that window class.
        auto& signUpWindow = static_cast<TNewEmployer&>(w);
        QVERIFY(!main.isVisible());
        signUp(signUpWindow, {{"TitleBox", "Globex"}, {"PasswordBox", "globex-1"}, {"RePasswordBox", "globex-1"}});
        fillJob(signUpWindow);
        signUpWindow.AddButtonClick();
        // Done closes the window with result 1, after which the home window opens. A close without
        // that step would give another result.
        child<QPushButton>(w, "DoneButton")->click();
    });
    // Changed only in the steps for the home window; a 0 afterwards would mean that it did not
    // open.
    int homeUser = 0;
    ui.onModal("TUserHome", [&](Window& w) {
        homeUser = Global().UserID;
        QCOMPARE(Global().UserName, "Globex");
        QVERIFY(!Global().AccountExpired);
        w.closeWith(2);
    });
    // Runs the login, sign-up and home windows one after the other and returns after the last has
    // closed, which is why their steps are registered above.
    main.Button2Click();
    QCOMPARE(homeUser, 2);
    // The first message announces the User ID and the second confirms the job, in that order.
    QCOMPARE(ui.texts().size(), 2);
    QCOMPARE(announcedUserId(ui), 2);
    QCOMPARE(ui.texts()[1], "Job added successfully");
    QVERIFY(main.isVisible());

    // Later the employer logs in with the User ID it was given; its job is open.
    Global().UserID = 0;
    ui.onModal("TLoginDlg", [&](Window& w) {
        type(w, "UID", "2");
        type(w, "Pass", "globex-1");
        forms.LoginDlg().OKBtnClick();
    });
    // A step is registered again for the second visit. `homeUser` still holds 2 from the first, so
    // the list of shown windows below is what proves that the home window opened twice.
    ui.onModal("TUserHome", [&](Window& w) {
        homeUser = Global().UserID;
        QVERIFY(!Global().AccountExpired);
        w.closeWith(2);
    });
    main.Button2Click();
    QCOMPARE(homeUser, 2);
    QCOMPARE(ui.shownWindows, QStringList({"TLoginDlg", "TNewEmployer", "TUserHome", "TLoginDlg", "TUserHome"}));
    QVERIFY(ui.problems.isEmpty());
}

// Brings the window into its second phase with a filled job for the comparison. The job is not
// added, but the employer is stored by `signUp`.
void TestNewEmployer::screenshot()
{
    TestDatabase db;
    TNewEmployer w;
    UiScript ui;
    ui.onModal("TNewEmployer", [&](Window&) {
        signUp(w, {{"AddressBox", "2 High Street\nLeeds"}});
        fillJob(w, {{"SexBox", "-"},
                    {"SalaryBox", "3000"},
                    {"DegreeBox", "Bachelor"},
                    {"MajorBox", "Logistics"},
                    {"NotesBox", "Own car an advantage."},
                    {"ExpertiesBox", "Route planning"},
                    {"PrioritiesBox", "Clean licence"}});
        TestSupport::checkScreenshot(w, "TNewEmployer");
        w.closeWith(2);
    });
    w.showModal();
}

// `Q_OBJECT` is used in a class defined in this source file, so the generated moc file must be
// included after the class.
KARVEL_TEST_MAIN(TestNewEmployer)
#include "tst_newemployer.moc"
