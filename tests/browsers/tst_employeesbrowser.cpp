/*
 * Shows the employees browser with a real test database behind it and checks what it displays, how
 * it closes and what it leaves in the global state. A test fills the database, sets the browse
 * context, queues a script with onModal and then calls showModal, which runs the script while the
 * window is up. The context and the script must therefore be in place before showModal. Results
 * come back through its return value and through Global().SelectedEmployeeID. Several tests show
 * one window object more than once, to catch state carried over between showings.
 */
#include "browsers/EmployeesListU.h"
#include "database/Query.h"
#include "session/Global.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using TestSupport::child;
using TestSupport::column;
using TestSupport::endWindow;
using TestSupport::grid;
using TestSupport::TestDatabase;
using TestSupport::text;
using TestSupport::UiScript;

namespace {

// Ann (married, two cities, two certificates), Bob, and Cid who has been placed.
struct People {
    qint64 ann;
    qint64 bob;
    qint64 cid;
};

// Inserts in a fixed order into a new database, so the IDs are 1, 2 and 3, and filters such as "ID
// = 2" in the data tables rely on that. Fields left out take the test database's defaults: Cid is
// later expected to be Female, 30 and at 1 Main St.
People addPeople(TestDatabase& db)
{
    People p;
    p.ann = db.addEmployee({{"First Name", "Ann"},
                            {"Last Name", "Lee"},
                            {"Job", "Driver"},
                            {"Sex", "Female"},
                            {"Age", 31},
                            {"Married", true},
                            {"Child Number", 2},
                            {"Address", "1 Main St"},
                            {"Resume", "Drove buses"},
                            {"Shift1", true},
                            {"Shift2", false}});
    p.bob = db.addEmployee({{"First Name", "Bob"},
                            {"Last Name", "Roe"},
                            {"Job", "Cook"},
                            {"Sex", "Male"},
                            {"Age", 45},
                            {"Married", false},
                            {"Address", "9 Side St"},
                            {"Resume", "Cooked"},
                            {"Shift1", false},
                            {"Shift3", true}});
    // Found keeps Cid out of the window's own statement, so he appears only where a test passes
    // SQL without that condition.
    p.cid = db.addEmployee({{"First Name", "Cid"}, {"Last Name", "Poe"}, {"Found", true}});
    // Paris goes in before Berlin, and the tests expect Berlin first, so a list in order of
    // insertion would be noticed. The degrees work likewise: 3 is added before 4, but 4 is
    // expected on top.
    db.addEmployeeCity(p.ann, "Paris");
    db.addEmployeeCity(p.ann, "Berlin");
    db.addEmployeeCity(p.bob, "Rome");
    db.addEmployeeDegree(p.ann, 3, "Physics");
    db.addEmployeeDegree(p.ann, 4, "Optics");
    db.addEmployeeDegree(p.bob, 1, "Cooking");
    return p;
}

bool checked(Window& w, const char* name)
{
    return child<QCheckBox>(w, name)->isChecked();
}

// A widget counts as visible only while its window is shown too, so this has meaning only inside a
// modal script.
bool visible(Window& w, const char* name)
{
    return child<QWidget>(w, name)->isVisible();
}

// Sets up what the window reads from the global state when it is shown. An empty statement leaves
// the window on its own default, and an empty filter adds no restriction.
void setBrowseContext(const QString& role, const QString& caption, const Statement& sql,
                      const QString& filter, bool results, bool reportView, bool unlocked)
{
    GlobalState& g = Global();
    g.UserRole = role;
    // The reset comes before the assignments, so leftovers of an earlier showing are cleared
    // without losing the new values.
    g.ResetBrowseContext();
    g.ListCaption = caption;
    g.RecordSql = sql;
    g.RecordFilter = filter;
    g.ResultsMode = results;
    g.ReportView = reportView;
    g.ContactsUnlocked = unlocked;
}

} // namespace

// The employees browser in each mode its callers select, following the current
// job seeker with his details, cities and certificates.
class TestEmployeesBrowser : public QObject
{
    Q_OBJECT

private slots:
    void constructionReadsNothing();
    void modes_data();
    void modes();
    void closing_data();
    void closing();
    void movingFollowsTheCurrentJobSeeker();
    void lockedContactsAreEmpty_data();
    void lockedContactsAreEmpty();
    void emptyList_data();
    void emptyList();
    void readsAfreshEachShowing();
    void controlsAreReadOnly();
    void statementLackingAColumnFails();
    void screenshots();
};

void TestEmployeesBrowser::constructionReadsNothing()
{
    TestDatabase db;
    TEmployeesList w;
    for (const char* name : {"Query", "CityQuery", "DegreeQuery"}) {
        auto* q = w.findChild<Query*>(name);
        // findChild matches on type and object name and gives null when nothing fits, hence the
        // check before the pointer is used.
        QVERIFY2(q, name);
        QVERIFY(!q->isOpen());
        // Filtering is already switched on before there is any filter text; the context supplies
        // that at showing time.
        QVERIFY(q->isFiltered());
    }
    QCOMPARE(w.findChild<Query*>("Query")->statement().text, "select * from Employee where Found = FALSE;");
}

// The first six columns and the unlocked flag are the context to set; the last four are what the
// window must then show.
void TestEmployeesBrowser::modes_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("listCaption");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("results");
    QTest::addColumn<bool>("reportView");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("contact");
    QTest::addColumn<bool>("accept");

    // IDs: Ann 1, Bob 2, Cid 3 (placed).
    QTest::newRow("operator's list leaves the placed out")
        << "SysAdmin"
        << ""
        << "" << QVariantList{} << "" << false << false << false << "Employees" << QStringList{"Ann", "Bob"}
        << true << false;
    // No SQL is given, so the filter narrows the default statement to Bob. Contacts are visible
    // although the role is not the operator's, because this is not a results showing.
    QTest::newRow("own profile") << "Employee"
                                 << "Bob - Profile"
                                 << "" << QVariantList{} << "ID = 2" << false << false << false
                                 << "Bob - Profile" << QStringList{"Bob"} << true << false;
    // The value 40 is bound to the placeholder: Ann at 31 drops out and Bob at 45 stays.
    QTest::newRow("search results for an employer")
        << "Employer"
        << "Search results"
        << "select * from Employee where Found = FALSE and Age >= ?;" << QVariantList{40} << "" << true
        << false << false << "Search results" << QStringList{"Bob"} << false << true;
    // Leaving out Rome keeps Ann's rows for Berlin and Paris, so she is listed twice; the browser
    // must not merge rows of the same person.
    QTest::newRow("search results list every joined row")
        << "Employer"
        << "Search results"
        << "select * from Employee, Employee_City where Employee.ID = Employee_City.EmployeeID and City <> ? "
           "order by City;"
        << QVariantList{"Rome"} << "" << true << false << false << "Search results"
        << QStringList{"Ann", "Ann"} << false << true;
    // Results together with the report view hide the Accept button. Cid is found because this SQL
    // does not test Found.
    QTest::newRow("Employee Info shows the placed to the operator")
        << "SysAdmin"
        << ""
        << "select * from Employee;" << QVariantList{} << "ID=3" << true << true << false << "Employees"
        << QStringList{"Cid"} << true << false;
    QTest::newRow("Employee Info hides contacts from a party")
        << "Employer"
        << ""
        << "select * from Employee;" << QVariantList{} << "ID=1" << true << true << false << "Employees"
        << QStringList{"Ann"} << false << false;
    // Differs from the row before only in the unlocked flag, which alone brings the contact group
    // back.
    QTest::newRow("Employee Info after an acceptance shows contacts")
        << "Employer"
        << ""
        << "select * from Employee;" << QVariantList{} << "ID=1" << true << true << true << "Employees"
        << QStringList{"Ann"} << true << false;
}

void TestEmployeesBrowser::modes()
{
    QFETCH(QString, role);
    QFETCH(QString, listCaption);
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    QFETCH(QString, filter);
    QFETCH(bool, results);
    QFETCH(bool, reportView);
    QFETCH(bool, unlocked);
    QFETCH(QString, caption);
    QFETCH(QStringList, names);
    QFETCH(bool, contact);
    QFETCH(bool, accept);

    TestDatabase db;
    addPeople(db);
    UiScript ui;
    TEmployeesList w;
    setBrowseContext(role, listCaption, Statement(sql, values), filter, results, reportView, unlocked);
    // Declared outside the script because it is filled while the window is open and compared after
    // it has closed.
    qint64 firstId = 0;
    // Only queued here; it runs once showModal has opened the window. A failed check inside
    // returns from the lambda alone, so the test function itself carries on.
    ui.onModal("TEmployeesList", [&](Window&) {
        QCOMPARE(w.windowTitle(), caption);
        QCOMPARE(column(grid(w, "DBGrid1"), 1), names);
        QCOMPARE(visible(w, "ContGroup"), contact);
        QCOMPARE(visible(w, "AcceptButton"), accept);
        QVERIFY(visible(w, "BitBtn1"));
        QCOMPARE(w.focusWidget(), grid(w, "DBGrid1"));
        // Column 0 holds the ID and column 1 the first name that the list check reads.
        firstId = grid(w, "DBGrid1")->model()->index(0, 0).data().toLongLong();
        if (accept)
            w.AcceptButtonClick();
        else
            w.BitBtn1Click();
    });
    const int result = w.showModal();
    QCOMPARE(result, accept ? 3 : 2);
    // Only Accept hands over a choice. After OK the selection must be 0, even though a row was
    // current.
    QCOMPARE(Global().SelectedEmployeeID, accept ? firstId : 0);
    QVERIFY(ui.problems.isEmpty());
    QVERIFY(ui.messages.isEmpty());
}

// These cases cover the buttons, the keys and the close box. Only Accept gives 3; the other ways
// out share the result 2.
void TestEmployeesBrowser::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("Accept on the second row") << "accept" << 3;
    QTest::newRow("OK") << "ok" << 2;
    QTest::newRow("Enter presses OK") << "enter" << 2;
    QTest::newRow("Esc presses OK") << "esc" << 2;
    QTest::newRow("close box") << "close" << 2;
}

void TestEmployeesBrowser::closing()
{
    QFETCH(QString, how);
    QFETCH(int, result);

    TestDatabase db;
    const People p = addPeople(db);
    UiScript ui;
    TEmployeesList w;
    setBrowseContext("Employer", "Search results", Statement("select * from Employee where Found = FALSE;"),
                     "", true, false, false);
    ui.onModal("TEmployeesList", [&](Window&) {
        QTableView* list = grid(w, "DBGrid1");
        // Moving off the first row shows that Accept takes the current row: it must hand over Bob,
        // not Ann.
        list->selectRow(1);
        // The pairs translate the cases that press a named button. Enter, Esc and the close box
        // have no entry, since they do not name one.
        endWindow(w, list, how, {{"accept", "AcceptButton"}, {"ok", "BitBtn1"}});
    });
    QCOMPARE(w.showModal(), result);
    QCOMPARE(Global().SelectedEmployeeID, result == 3 ? p.bob : 0);
    QVERIFY(ui.problems.isEmpty());
}

// Checks that the fields and the two detail lists follow the row selected in the main list, for
// moves by selection and by keyboard.
void TestEmployeesBrowser::movingFollowsTheCurrentJobSeeker()
{
    TestDatabase db;
    const People p = addPeople(db);
    UiScript ui;
    TEmployeesList w;
    // The operator's role outside results keeps the contacts visible, so the address can be
    // compared, and the SQL without a Found test brings in Cid as a third row.
    setBrowseContext("SysAdmin", "", Statement("select * from Employee;"), "", false, false, false);
    ui.onModal("TEmployeesList", [&](Window&) {
        QTableView* list = grid(w, "DBGrid1");
        auto* query = w.findChild<Query*>("Query");
        // What the window must show for one row. Certificates and majors are the two columns of
        // the same grid, so their entries belong together by position.
        struct Expected {
            qint64 id;
            QString sex, age, address, resume, childNo;
            bool married, partTime, nightShift;
            QStringList cities, certificates, majors;
        };
        // Ordered like the main list, since the same index selects the row and picks the
        // expectation. Cid has no cities or degrees, so both detail grids must empty when he is
        // reached and fill again on the way back.
        const QList<Expected> rows = {
            {p.ann,
             "Female",
             "31",
             "1 Main St",
             "Drove buses",
             "2",
             true,
             true,
             false,
             {"Berlin", "Paris"},
             {"Master", "Bachelor"},
             {"Optics", "Physics"}},
            {p.bob,
             "Male",
             "45",
             "9 Side St",
             "Cooked",
             "",
             false,
             false,
             true,
             {"Rome"},
             {"Diploma"},
             {"Cooking"}},
            {p.cid, "Female", "30", "1 Main St", "", "", false, false, false, {}, {}, {}},
        };
        // Down and up again, so every row is reached from both neighbours.
        for (const int r : {0, 1, 2, 1, 0}) {
            list->selectRow(r);
            const Expected& e = rows[r];
            // The grid's selection and the query's own position must agree, because the fields are
            // read from the query's current row.
            QCOMPARE(query->position(), r);
            QCOMPARE(query->readInt("ID"), e.id);
            QCOMPARE(text(w, "SexBox"), e.sex);
            QCOMPARE(text(w, "AgeBox"), e.age);
            QCOMPARE(text(w, "ChildNoBox"), e.childNo);
            QCOMPARE(text(w, "AddressBox"), e.address);
            QCOMPARE(text(w, "DBMemo1"), e.resume);
            QCOMPARE(checked(w, "MarriedBox"), e.married);
            QCOMPARE(checked(w, "ShiftBox1"), e.partTime);
            QCOMPARE(checked(w, "ShiftBox3"), e.nightShift);
            // The child number is enabled only for a married person: Ann shows 2 in an enabled
            // field, Bob a blank in a disabled one.
            QCOMPARE(child<QLineEdit>(w, "ChildNoBox")->isEnabled(), e.married);
            QCOMPARE(child<QLabel>(w, "ChildNoLabel")->isEnabled(), e.married);
            QCOMPARE(column(grid(w, "DBGrid2"), 0), e.cities);
            QCOMPARE(column(grid(w, "DBGrid3"), 0), e.certificates);
            QCOMPARE(column(grid(w, "DBGrid3"), 1), e.majors);
        }
        // The keyboard moves the same way.
        QTest::keyClick(list, Qt::Key_Down);
        // The loop ended on row 0, so one press of Down lands on row 1, which is Bob.
        QCOMPARE(query->readInt("ID"), p.bob);
        QCOMPARE(column(grid(w, "DBGrid2"), 0), QStringList{"Rome"});
        w.BitBtn1Click();
    });
    w.showModal();
    QVERIFY(ui.problems.isEmpty());
}

// Pairs of role and flags with whether contacts may be shown. An employer sees them only with both
// the report view and the unlocked flag; the operator sees them regardless.
void TestEmployeesBrowser::lockedContactsAreEmpty_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("reportView");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<bool>("shown");

    QTest::newRow("search results for an employer") << "Employer" << false << false << false;
    QTest::newRow("Employee Info before an acceptance") << "Employer" << true << false << false;
    QTest::newRow("Employee Info after an acceptance") << "Employer" << true << true << true;
    QTest::newRow("search results for the operator") << "SysAdmin" << false << false << true;
}

void TestEmployeesBrowser::lockedContactsAreEmpty()
{
    QFETCH(QString, role);
    QFETCH(bool, reportView);
    QFETCH(bool, unlocked);
    QFETCH(bool, shown);

    TestDatabase db;
    addPeople(db);
    UiScript ui;
    TEmployeesList w;
    // Cid was added without an address, so the last entry is the test database's default.
    const QStringList addresses = {"1 Main St", "9 Side St", "1 Main St"};
    // Between two operator's lists, so that contacts left from the first showing, or
    // withholding that outlasts its own showing, would be noticed.
    const QList<std::pair<QString, bool>> showings = {{"SysAdmin", false}, {role, true}, {"SysAdmin", false}};
    // The second member of a pair switches results on. With it off, the two flags are forced to
    // false as well, so the outer showings are plain operator's lists.
    for (const auto& [reader, results] : showings) {
        setBrowseContext(reader, "", Statement("select * from Employee;"), "", results, results && reportView,
                         results && unlocked);
        // Outside results the contacts are expected; within results the data row decides.
        const bool contacts = !results || shown;
        ui.onModal("TEmployeesList", [&](Window&) {
            QCOMPARE(visible(w, "ContGroup"), contacts);
            for (const int r : {0, 1, 2, 1, 0}) {
                grid(w, "DBGrid1")->selectRow(r);
                // Hiding the group is not enough: the fields themselves must hold no text when
                // contacts are withheld.
                QCOMPARE(text(w, "AddressBox"), contacts ? addresses[r] : QString());
                // None of the three was given a phone number, so the same default is expected on
                // each row.
                QCOMPARE(text(w, "PhoneNoBox"), contacts ? "555-0101" : QString());
                QVERIFY(!text(w, "SexBox").isEmpty()); // the rest of the row is shown
            }
            w.BitBtn1Click();
        });
        w.showModal();
    }
    QVERIFY(ui.problems.isEmpty());
}

// Only a results showing replaces its caption when nothing matches. The window's default caption
// and a caption passed in by the caller stay as they are.
void TestEmployeesBrowser::emptyList_data()
{
    QTest::addColumn<bool>("results");
    QTest::addColumn<QString>("listCaption");
    QTest::addColumn<QString>("caption");
    QTest::newRow("search results") << true << "Search results"
                                    << "No employee found";
    QTest::newRow("own list") << false << ""
                              << "Employees";
    QTest::newRow("own caption") << false << "Zed - Profile"
                                 << "Zed - Profile";
}

void TestEmployeesBrowser::emptyList()
{
    QFETCH(bool, results);
    QFETCH(QString, listCaption);
    QFETCH(QString, caption);

    TestDatabase db;
    addPeople(db);
    UiScript ui;
    TEmployeesList w;
    // First show a married job seeker, so that stale details would be noticed.
    setBrowseContext("SysAdmin", "", {}, "ID = 1", false, false, false);
    // Ann has a marriage, children, cities and degrees, so this showing fills the details that the
    // next one must clear.
    ui.onModal("TEmployeesList", [&](Window&) { w.BitBtn1Click(); });
    w.showModal();

    // No one has ID 99, so the filter leaves an empty list whichever role is set.
    setBrowseContext("Employer", listCaption, {}, "ID = 99", results, false, false);
    ui.onModal("TEmployeesList", [&](Window&) {
        QCOMPARE(w.windowTitle(), caption);
        QCOMPARE(grid(w, "DBGrid1")->model()->rowCount(), 0);
        QCOMPARE(grid(w, "DBGrid2")->model()->rowCount(), 0);
        QCOMPARE(grid(w, "DBGrid3")->model()->rowCount(), 0);
        QCOMPARE(text(w, "SexBox"), QString());
        QCOMPARE(text(w, "DBMemo1"), QString());
        QVERIFY(!checked(w, "MarriedBox"));
        QVERIFY(!child<QLineEdit>(w, "ChildNoBox")->isEnabled());
        // Accept cannot name a job seeker who is not there.
        auto* accept = child<QPushButton>(w, "AcceptButton");
        QCOMPARE(accept->isVisible(), results);
        // Accept is disabled on an empty list even in the cases where it is not visible.
        QVERIFY(!accept->isEnabled());
        // Calling the handler directly goes past the disabled button, so the handler itself must
        // refuse and leave the window open.
        w.AcceptButtonClick();
        QVERIFY(!w.isClosed());
        w.BitBtn1Click();
    });
    QCOMPARE(w.showModal(), 2);
    QCOMPARE(Global().SelectedEmployeeID, 0);
    QVERIFY(ui.problems.isEmpty());
}

// Shows one window twice and adds a person in between. The second showing must list the newcomer,
// so rows cannot be kept from the first.
void TestEmployeesBrowser::readsAfreshEachShowing()
{
    TestDatabase db;
    addPeople(db);
    UiScript ui;
    TEmployeesList w;
    Global().ResetBrowseContext();
    ui.onModal("TEmployeesList", [&](Window&) { w.BitBtn1Click(); });
    w.showModal();

    // Dan is not marked as placed, so he joins the default list as its third row, where Cid
    // remains left out.
    const qint64 dan = db.addEmployee({{"First Name", "Dan"}});
    db.addEmployeeCity(dan, "Oslo");
    db.addEmployeeDegree(dan, 5, "Law");
    Global().ResetBrowseContext();
    ui.onModal("TEmployeesList", [&](Window&) {
        QTableView* list = grid(w, "DBGrid1");
        QCOMPARE(column(list, 1), (QStringList{"Ann", "Bob", "Dan"}));
        list->selectRow(2);
        // The detail lists have to be read anew as well, since Dan's city and degree did not exist
        // at the first showing.
        QCOMPARE(column(grid(w, "DBGrid2"), 0), QStringList{"Oslo"});
        QCOMPARE(column(grid(w, "DBGrid3"), 1), QStringList{"Law"});
        w.BitBtn1Click();
    });
    w.showModal();
    QVERIFY(ui.problems.isEmpty());
}

// Sends typing and a click to the controls of the first row, Ann, and expects both the widgets and
// the table to stay unchanged.
void TestEmployeesBrowser::controlsAreReadOnly()
{
    TestDatabase db;
    addPeople(db);
    UiScript ui;
    TEmployeesList w;
    Global().ResetBrowseContext();
    ui.onModal("TEmployeesList", [&](Window&) {
        auto* sex = child<QLineEdit>(w, "SexBox");
        QTest::keyClicks(sex, "xyz");
        QCOMPARE(sex->text(), "Female");
        auto* resume = child<QPlainTextEdit>(w, "DBMemo1");
        QTest::keyClicks(resume, "xyz");
        QCOMPARE(resume->toPlainText(), "Drove buses");
        auto* married = child<QCheckBox>(w, "MarriedBox");
        QTest::mouseClick(married, Qt::LeftButton, {}, married->rect().center());
        QVERIFY(married->isChecked());
        QVERIFY(!child<QWidget>(w, "Panel2")->isEnabled());
        // Ann and Cid are the two women, he through the default. Had the typing reached Ann's row,
        // the count would have dropped to 1.
        QCOMPARE(db.count("Employee", "Sex = 'Female'"), 2);
        w.BitBtn1Click();
    });
    w.showModal();
    QVERIFY(ui.problems.isEmpty());
}

void TestEmployeesBrowser::statementLackingAColumnFails()
{
    TestDatabase db;
    addPeople(db);
    UiScript ui;
    TEmployeesList w;
    // The statement is valid SQL but returns only ID and Age, so the failure comes from the window
    // looking up a column that is not in the result.
    setBrowseContext("Employer", "Search results", Statement("select ID, Age from Employee;"), "", true,
                     false, false);
    ui.onModal("TEmployeesList", [&](Window&) { w.BitBtn1Click(); });
    // The missing column is reported as one error message, and the window still ends with the
    // ordinary OK result.
    QCOMPARE(w.showModal(), 2);
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
    QVERIFY(ui.messages[0].text.startsWith("Unknown column"));
    QVERIFY(ui.problems.isEmpty());
}

void TestEmployeesBrowser::screenshots()
{
    TestDatabase db;
    addPeople(db);
    // Adds a third row that is not placed, so the pictures list Ann, Bob and Eve.
    db.addEmployee({{"First Name", "Eve"}, {"Last Name", "Moss"}, {"Job", "Accountant"}, {"Age", 27}});
    UiScript ui;
    TEmployeesList w;
    setBrowseContext("SysAdmin", "", {}, "", false, false, false);
    ui.onModal("TEmployeesList", [&](Window&) {
        TestSupport::checkScreenshot(w, "TEmployeesList");
        w.BitBtn1Click();
    });
    w.showModal();
    // The second picture differs in layout: for an employer in results the contact group is gone
    // and Accept appears.
    setBrowseContext("Employer", "Search results", Statement("select * from Employee where Found = FALSE;"),
                     "", true, false, false);
    ui.onModal("TEmployeesList", [&](Window&) {
        // The suffix keeps this picture apart from the one of the same window taken above.
        TestSupport::checkScreenshot(w, "TEmployeesList-SearchResults");
        w.BitBtn1Click();
    });
    w.showModal();
    QVERIFY(ui.problems.isEmpty());
}

KARVEL_TEST_MAIN(TestEmployeesBrowser)
#include "tst_employeesbrowser.moc"
