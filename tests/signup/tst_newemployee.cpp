/*
 * Drives the employee sign-up window `TNewEmployee` against a test database and checks the
 * messages, the stored rows, the values left in `Global()` and the state of the widgets. The
 * helpers in the unnamed namespace type a complete valid entry and move cities or add
 * certificates, so that a test has to state only what differs from the valid case. Some tests call
 * `FormShow` and the click handlers directly; others register a step with `UiScript::onModal` and
 * then call `showModal`, which runs that step while the window is open. The order matters: the
 * database comes before the window, the window must have been shown before it is filled, and a
 * modal step must be registered before the call that opens its window.
 */
#include "app/Forms.h"
#include "database/Database.h"
#include "database/PasswordHash.h"
#include "database/Query.h"
#include "matching/UserHomeU.h"
#include "navigation/LoginU.h"
#include "navigation/Main.h"
#include "session/Global.h"
#include "signup/NewEmployeeU.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using TestSupport::announcedUserId;
using TestSupport::child;
using TestSupport::rows;
using TestSupport::setEntries;
using TestSupport::text;
using TestSupport::type;
using TestSupport::TestDatabase;
using TestSupport::UiScript;

namespace {

// A complete entry that passes every check (one city is added by `fillValid`).
const QVariantMap kValid = {{"FNameBox", "Ann"},       {"LNameBox", "Lee"},       {"PasswordBox", "secret1"},
                            {"RePasswordBox", "secret1"}, {"SexBox", "Female"},   {"AgeBox", "30"},
                            {"ExpYearsBox", "5"},       {"SalaryBox", "1000"},     {"PhoneNoBox", "555-0101"},
                            {"JobBox", "Driver"},       {"ShiftBox2", true}};

// Reads the rows from top to bottom, so a comparison with the result checks the order of the list
// as well as its contents.
QStringList items(const QListWidget& list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.item(i)->text();
    return texts;
}

// Goes through the rows by index, so the result follows the list order whatever order the items
// were selected in.
QStringList selectedItems(const QListWidget& list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->isSelected())
            texts << list.item(i)->text();
    return texts;
}

// Replaces the selection instead of adding to it. A text that is not in the list is skipped
// without an error, so a misspelled city shows up only later, as a move that did not happen.
void select(QListWidget& list, const QStringList& texts)
{
    list.clearSelection();
    for (int i = 0; i < list.count(); ++i)
        if (texts.contains(list.item(i)->text()))
            list.item(i)->setSelected(true);
}

// Calls the handler directly instead of clicking the button. Calls add up: after `fillValid` has
// moved Berlin, `include(w, {"Paris"})` leaves two chosen cities.
void include(TNewEmployee& w, const QStringList& cities)
{
    select(*child<QListWidget>(w, "SrcList"), cities);
    w.IncludeBtnClick();
}

// Sets both boxes on each call because a successful add empties `MajorBox` but leaves the degree
// picked. The handler is called directly, so it runs even while `AddButton` is disabled;
// `certificateGridHoldsNine` relies on that to try a tenth certificate.
void addCertificate(TNewEmployee& w, const QString& degree, const QString& major)
{
    setEntries(w, {{"DegreeBox", degree}, {"MajorBox", major}});
    w.AddButtonClick();
}

// Needs a window that has already been shown, because Berlin must be in `SrcList` before it can be
// moved. It does not press OK, so the caller can still change entries or cities afterwards.
void fillValid(TNewEmployee& w, const QVariantMap& overrides = {})
{
    QVariantMap entries = kValid;
    // Inserting a map replaces the values of keys already present, so an override wins over
    // `kValid`: with `{{"AgeBox", "15"}}` the age is 15 and the other entries stay valid.
    entries.insert(overrides);
    setEntries(w, entries);
    // Without a chosen city a sign-up stops at "Please select at least one city", so this move is
    // part of a valid entry.
    include(w, {"Berlin"});
}

// Joins the captions of the enabled buttons in a fixed order, so that one comparison covers all
// four. "> >>" means that cities can be chosen but there is none to give back; "< <<" is the
// reverse.
QString enabledCityButtons(const TNewEmployee& w)
{
    QStringList enabled;
    for (const char* name : {"IncludeBtn", "IncAllBtn", "ExcludeBtn", "ExAllBtn"})
        if (child<QPushButton>(w, name)->isEnabled())
            enabled << child<QPushButton>(w, name)->text();
    return enabled.join(' ');
}

} // namespace

// The employee sign-up window.
class TestNewEmployee : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order of declaration and uses a slot ending in `_data` as
    // the source of rows for the slot of the same name. The data slot is not a test itself, and
    // renaming one of a pair without the other breaks the link.
    void controls();
    void checksInOrder_data();
    void checksInOrder();
    void storesTheAccount();
    void eachSignUpReadsItsOwnId();
    void marriedEnablesTheChildNumber();
    void cityMoves_data();
    void cityMoves();
    void certificateGridHoldsNine();
    void nextShowingResetsAllButSexAndJob();
    void databaseFailureStoresNothing_data();
    void databaseFailureStoresNothing();
    void closingWithoutOk_data();
    void closingWithoutOk();
    void signUpThroughTheMainWindow();
    void screenshot();
};

// Checks the window in two stages: first what exists right after construction, then what
// `FormShow` fills in, enables and focuses.
void TestNewEmployee::controls()
{
    // Locals are destroyed in reverse order, so declaring the database first also makes it outlive
    // the window and the query the window holds open.
    TestDatabase db;
    TNewEmployee w;
    QCOMPARE(w.windowTitle(), "New Employee Sign Up!");
    // The comparison is exact, so the two leading blanks in the captions for sex and age count.
    const QList<std::pair<const char*, QString>> labels = {
        {"FNameLabel", "First Name"}, {"LNameLabel", "Last Name"},     {"PasswordLabel", "Password"},
        {"RePasswordLabel", "Retype it"}, {"SexLabel", "  Sex"},       {"AgeLabel", "  Age"},
        {"ChildNoLabel", "Child No."}, {"ExpYearsLabel", "Experience Years"}, {"SalaryLabel", "Min. Salary"},
        {"SrcListLabel", "Available Cities"}, {"DstListLabel", "Selected Cities"},
        {"CertificatesLabel", "Certificates"}};
    // Inside this loop `text` is the expected caption and hides the `TestSupport::text` function.
    for (const auto& [name, text] : labels)
        QCOMPARE(child<QLabel>(w, name)->text(), text);
    QCOMPARE(child<QGroupBox>(w, "PersonalGroup")->title(), "Personal Information");
    QCOMPARE(child<QGroupBox>(w, "ContactGroup")->title(), "Contact Information");
    QCOMPARE(child<QGroupBox>(w, "JobGroup")->title(), "Requested Job");
    QCOMPARE(child<QGroupBox>(w, "TechGroup")->title(), "Technical Information");
    QCOMPARE(child<QLineEdit>(w, "PasswordBox")->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QLineEdit>(w, "RePasswordBox")->echoMode(), QLineEdit::Password);
    // Checked before `FormShow`: the query is already open once the window has been constructed.
    QVERIFY(child<Query>(w, "Query2")->isOpen());

    w.FormShow();
    auto* grid = child<QTableWidget>(w, "CertificatesBox");
    // The grid has its full number of rows while it is still empty. The row count therefore says
    // nothing about how many certificates were entered; `certificateCount` does.
    QCOMPARE(grid->rowCount(), TNewEmployee::MaxCertificates);
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), "Degree");
    QCOMPARE(grid->horizontalHeaderItem(1)->text(), "Major");
    QCOMPARE(child<QComboBox>(w, "DegreeBox")->count(), Database::referenceDegrees().size());
    // The degrees are loaded but none is picked, which is what index -1 means.
    QCOMPARE(child<QComboBox>(w, "DegreeBox")->currentIndex(), -1);
    QCOMPARE(child<QListWidget>(w, "SrcList")->count(), Database::referenceCities().size());
    // `focusWidget` gives the child that holds the focus within this window, so the check works
    // although the window was not put on screen.
    QCOMPARE(w.focusWidget(), child<QLineEdit>(w, "FNameBox"));
    QVERIFY(!child<QLineEdit>(w, "ChildNoBox")->isEnabled());
    QVERIFY(!child<QLabel>(w, "ChildNoLabel")->isEnabled());
    QCOMPARE(enabledCityButtons(w), "> >>");
}

// Rows with one bad entry fix which message belongs to it. Rows with two bad entries fix the
// order, because only the first failing check is reported: personal information before password
// length, length before mismatch, mismatch before age, age before salary, child number before
// experience, phone before job, and city before shift. A new check in the window should get a row
// of each sort.
void TestNewEmployee::checksInOrder_data()
{
    QTest::addColumn<QVariantMap>("entries");
    QTest::addColumn<QString>("message"); // empty: the sign-up completes

    const QString personal = "Please fill the personal information first";
    const QString integer = "Invalid value for integer fields";
    const QString age = "Invalid Age field";
    // This constant hides the `TestSupport::child` function for the rest of the method.
    const QString child = "Invalid Child No. field";
    const QString experience = "Invalid Exprience Years field";
    const QString married = "MarriedBox";
    auto row = [](const char* name, const QVariantMap& entries, const QString& message) {
        QTest::newRow(name) << entries << message;
    };

    row("empty first name", {{"FNameBox", ""}}, personal);
    row("empty last name", {{"LNameBox", ""}}, personal);
    row("empty retyped password", {{"RePasswordBox", ""}}, personal);
    row("empty age", {{"AgeBox", ""}}, personal);
    row("empty experience", {{"ExpYearsBox", ""}}, personal);
    row("no sex", {{"SexBox", ""}}, personal);
    // The child number is required only together with `MarriedBox`. `kValid` has neither and still
    // passes.
    row("married without child number", {{married, true}}, personal);
    row("empty first name before short password", {{"FNameBox", ""}, {"PasswordBox", "abcd"}}, personal);
    row("4 characters, also mismatched", {{"PasswordBox", "abcd"}, {"RePasswordBox", "abce"}},
        "Passwords should be at least 5 characters");
    row("mismatch", {{"RePasswordBox", "Secret1"}}, "Passwords mismatch");
    row("mismatch before age", {{"RePasswordBox", "secret2"}, {"AgeBox", "99"}}, "Passwords mismatch");
    row("age 15", {{"AgeBox", "15"}}, age);
    row("age 66", {{"AgeBox", "66"}}, age);
    // -20 is a well-formed integer, so it gets the range message. "twenty" in the next row cannot
    // be read as a number and gets the integer message.
    row("age -20", {{"AgeBox", "-20"}}, age);
    row("age twenty", {{"AgeBox", "twenty"}}, integer);
    // Both entries are wrong, yet the age range is reported. The fields are thus not all converted
    // to numbers before the first range check; doing so would change the message to the integer
    // one.
    row("age 15 before salary abc", {{"AgeBox", "15"}, {"SalaryBox", "abc"}}, age);
    row("child 10", {{married, true}, {"ChildNoBox", "10"}}, child);
    row("child -1", {{married, true}, {"ChildNoBox", "-1"}}, child);
    row("child two", {{married, true}, {"ChildNoBox", "two"}}, integer);
    row("child 10 before experience 31", {{married, true}, {"ChildNoBox", "10"}, {"ExpYearsBox", "31"}}, child);
    row("experience 31", {{"ExpYearsBox", "31"}}, experience);
    row("experience -1", {{"ExpYearsBox", "-1"}}, experience);
    row("experience 2.5", {{"ExpYearsBox", "2.5"}}, integer);
    row("salary -1", {{"SalaryBox", "-1"}}, "Invalid Salary field");
    row("empty salary", {{"SalaryBox", ""}}, integer);
    // 3000000000 is above 2147483647, the largest signed 32-bit value, so it is reported as
    // unreadable and not as out of range.
    row("salary beyond 32 bits", {{"SalaryBox", "3000000000"}}, integer);
    row("empty phone before empty job", {{"PhoneNoBox", ""}, {"JobBox", ""}}, "Please fill the Phone Number(s) box first");
    row("empty job", {{"JobBox", ""}}, "Please fill the Job field");
    // "cities" is not the name of a widget. `checksInOrder` takes it out of the map and moves the
    // chosen city back.
    row("no city", {{"cities", 0}}, "Please select at least one city");
    row("no city before no shift", {{"cities", 0}, {"ShiftBox2", false}}, "Please select at least one city");
    row("no shift", {{"ShiftBox2", false}}, "Please select at least one shift");

    // From here on the sign-up must succeed. The rows sit on the limits and show that they are
    // inclusive: age 16 to 65, child number 0 to 9, experience 0 to 30, salary from 0.
    row("age 16", {{"AgeBox", "16"}}, "");
    row("age 65", {{"AgeBox", "65"}}, "");
    row("married, child 0", {{married, true}, {"ChildNoBox", "0"}}, "");
    row("married, child 9", {{married, true}, {"ChildNoBox", "9"}}, "");
    row("experience 0", {{"ExpYearsBox", "0"}}, "");
    row("experience 30", {{"ExpYearsBox", "30"}}, "");
    row("salary 0", {{"SalaryBox", "0"}}, "");
    // Two blanks count as a filled box, so the check must not trim the text.
    row("phone of blanks", {{"PhoneNoBox", "  "}}, "");
    row("night shift only", {{"ShiftBox2", false}, {"ShiftBox3", true}}, "");
}

void TestNewEmployee::checksInOrder()
{
    QFETCH(QVariantMap, entries);
    QFETCH(QString, message);
    TestDatabase db;
    TNewEmployee w;
    w.FormShow();
    // `take` also removes the key, so that `setEntries` is not handed a name without a widget. In
    // rows without the key it returns an invalid `QVariant`, which does not equal 0.
    const bool noCity = entries.take("cities") == QVariant(0);
    fillValid(w, entries);
    // `fillValid` has just moved Berlin to the chosen cities; this puts it back, so the form is
    // valid apart from the missing city and whatever the row overrides.
    if (noCity)
        w.ExAllBtnClick();
    UiScript ui;

    w.BitBtn1Click();

    if (message.isEmpty()) {
        // Success is not silent: exactly one message appears, of kind Warning. If that fails, the
        // collected texts are printed to show which check refused the row.
        QVERIFY2(ui.messages.size() == 1 && ui.messages[0].kind == Dialogs::MessageKind::Warning,
                 qPrintable(ui.texts().join('|')));
        QVERIFY(w.isClosed());
        QCOMPARE(w.result(), 1);
        QCOMPARE(db.count("Employee"), 1);
        return;
    }
    // Comparing the whole list also proves that nothing is reported after the first failure.
    QCOMPARE(ui.texts(), QStringList{message});
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
    QVERIFY(!w.isClosed());
    // Counts cannot be negative, so a sum of 0 means that all three tables are empty.
    QCOMPARE(db.count("Employee") + db.count("Employee_City") + db.count("Employee_Degree"), 0);
    // A refused sign-up must leave the entries as typed. The expected text is the row's override
    // if there is one, otherwise the value from `kValid`: the row "age 66" expects "66" in
    // `AgeBox` and "secret1" in `PasswordBox`.
    QCOMPARE(text(w, "PasswordBox"), entries.value("PasswordBox", kValid["PasswordBox"]).toString());
    QCOMPARE(text(w, "AgeBox"), entries.value("AgeBox", kValid["AgeBox"]).toString());
}

// Follows one complete entry into the three tables and the session. It calls `setEntries`
// directly, without `fillValid`, so no value comes from `kValid` unnoticed; `ShiftBox2`, for
// example, is left unticked and must be stored as 0.
void TestNewEmployee::storesTheAccount()
{
    TestDatabase db;
    // Four known names replace the reference cities, so the expected order below does not depend
    // on the reference data.
    db.exec("delete from City");
    for (const char* city : {"Alpha", "Beta", "Delta", "Gamma"})
        db.exec("insert into City (Name) values (?)", {city});
    db.addEmployee(); // an earlier account
    Global().AccountExpired = true; // left by the previous login
    TNewEmployee w;
    w.FormShow();
    setEntries(w, {{"FNameBox", "-"},
                   {"LNameBox", "O'Neil"},
                   {"PasswordBox", "pa55word"},
                   {"RePasswordBox", "pa55word"},
                   {"SexBox", "Male"},
                   {"AgeBox", "41"},
                   {"MarriedBox", true},
                   {"ChildNoBox", "3"},
                   {"ExpYearsBox", "12"},
                   {"EmployedBox", true},
                   {"SalaryBox", "2500"},
                   {"AddressBox", "1 Main St\nSpringfield"},
                   {"PhoneNoBox", "555-0101\n555-0102"},
                   {"JobBox", "Electrician"},
                   {"ResumeBox", ""},
                   {"ExpertiesBox", "wiring"},
                   {"ShiftBox1", true},
                   {"ShiftBox3", true}});
    // The selected cities are moved from the bottom up, so they arrive as Gamma, Beta, Alpha. The
    // rows read back below must keep that order.
    include(w, {"Alpha", "Beta", "Gamma"});
    addCertificate(w, "Bachelor", "Physics");
    addCertificate(w, "Bachelor", "Physics"); // the same degree twice is two certificates
    addCertificate(w, "Master", "Electrical Engineering");
    UiScript ui;

    w.BitBtn1Click();

    QCOMPARE(w.result(), 1);
    // The earlier account has ID 1, so this leaves just the new one.
    const QList<QVariantMap> employees = rows("select * from Employee where ID > 1");
    QCOMPARE(employees.size(), 1);
    const QVariantMap e = employees[0];
    const int id = e["ID"].toInt();
    QCOMPARE(id, 2);
    QCOMPARE(Global().UserID, id);
    // The session keeps the name as typed, although the same "-" is stored as NULL in the "First
    // Name" column.
    QCOMPARE(Global().UserName, "-");
    QVERIFY(!Global().AccountExpired);
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Warning);
    // The quotes are part of the search text, so a 2 inside another number would not match.
    QVERIFY2(ui.messages[0].text.contains("\"2\""), qPrintable(ui.messages[0].text));
    QVERIFY(!ui.messages[0].text.contains("pa55word"));

    const QString hash = e["Password"].toString();
    // The stored text is tested with `verify`, not compared with a fixed hash, so the test does
    // not depend on the exact form of the hash.
    QVERIFY(PasswordHash::verify("pa55word", hash));
    QVERIFY(hash != "out" && !hash.contains("pa55word"));
    QVERIFY(e["First Name"].isNull()); // "-" is no value
    QCOMPARE(e["Last Name"].toString(), "O'Neil");
    QCOMPARE(e["Age"].toInt(), 41);
    QCOMPARE(e["Sex"].toString(), "Male");
    QCOMPARE(e["Married"].toInt(), 1);
    QCOMPARE(e["Child Number"].toInt(), 3);
    QCOMPARE(e["Address"].toString(), "1 Main St\nSpringfield");
    QCOMPARE(e["Phone Number(s)"].toString(), "555-0101\n555-0102");
    QCOMPARE(e["Employed"].toInt(), 1);
    QCOMPARE(e["Salary"].toInt(), 2500);
    QCOMPARE(e["Job"].toString(), "Electrician");
    QCOMPARE(e["ExperienceYears"].toInt(), 12);
    QCOMPARE(e["Experties"].toString(), "wiring");
    // `ResumeBox` was left empty, and an empty text is stored as NULL, not as an empty string.
    QVERIFY(e["Resume"].isNull());
    QCOMPARE(e["Shift1"].toInt(), 1);
    QCOMPARE(e["Shift2"].toInt(), 0);
    QCOMPARE(e["Shift3"].toInt(), 1);
    QCOMPARE(e["Found"].toInt(), 0);

    QStringList cities;
    // SQL promises no row order without an `order by`, so the order of arrival has to be requested
    // explicitly.
    for (const QVariantMap& c : rows("select * from Employee_City where EmployeeID = ? order by " + TestSupport::arrivalOrder(), {id}))
        cities << c["City"].toString();
    QCOMPARE(cities, QStringList({"Gamma", "Beta", "Alpha"})); // in the order of arrival
    QStringList certificates;
    for (const QVariantMap& d : rows("select * from Employee_Degree where EmployeeID = ? order by " + TestSupport::arrivalOrder(), {id}))
        certificates << d["DegreeID"].toString() + " " + d["Major"].toString();
    // A certificate row holds the ID of the degree, not its name: here Bachelor is 3 and Master is
    // 4. The repeated "3 Physics" shows that duplicates are not merged.
    QCOMPARE(certificates, QStringList({"3 Physics", "3 Physics", "4 Electrical Engineering"}));
    QVERIFY(text(w, "PasswordBox").isEmpty()); // not kept once stored
}

// Uses one window for two sign-ups in a row, so an ID or a name left over from the first would
// show up in the second.
void TestNewEmployee::eachSignUpReadsItsOwnId()
{
    TestDatabase db;
    TNewEmployee w;
    UiScript ui;
    QList<int> ids;
    for (const char* name : {"Ann", "Bob"}) {
        // `showModal` returns only when the window has closed, so the typing has to be registered
        // beforehand, once per showing. Capturing by reference works because the step runs inside
        // the `showModal` call below, while `name` and `w` still exist.
        ui.onModal("TNewEmployee", [&](Window&) {
            fillValid(w, {{"FNameBox", name}});
            w.BitBtn1Click();
        });
        QCOMPARE(w.showModal(), 1);
        ids << Global().UserID;
        QCOMPARE(Global().UserName, name);
    }
    // The second ID must be larger, which rules out that the ID of Ann's account was read again
    // for Bob's.
    QVERIFY(ids[0] > 0 && ids[1] > ids[0]);
    QCOMPARE(ui.texts().size(), 2);
    QVERIFY(ui.texts()[0].contains(QString("\"%1\"").arg(ids[0])));
    QVERIFY(ui.texts()[1].contains(QString("\"%1\"").arg(ids[1])));
    // Ties the ID in the session to the right row: it must lead to Bob's record, not just to some
    // existing one.
    QCOMPARE(db.scalar("select \"First Name\" from Employee where ID = ?", {ids[1]}).toString(), "Bob");
    QVERIFY(ui.problems.isEmpty());
}

void TestNewEmployee::marriedEnablesTheChildNumber()
{
    TestDatabase db;
    TNewEmployee w;
    w.FormShow();
    fillValid(w);
    auto* childNo = child<QLineEdit>(w, "ChildNoBox");
    // `click` behaves like a user's click: it toggles the box and emits `clicked`, which
    // `setChecked` would not do.
    child<QCheckBox>(w, "MarriedBox")->click();
    QVERIFY(childNo->isEnabled() && child<QLabel>(w, "ChildNoLabel")->isEnabled());
    // The 3 is typed so that unticking has something to clear. If it stayed in the disabled box,
    // it could be stored for an unmarried person.
    childNo->setText("3");
    child<QCheckBox>(w, "MarriedBox")->click();
    QVERIFY(!childNo->isEnabled() && !child<QLabel>(w, "ChildNoLabel")->isEnabled());
    QVERIFY(childNo->text().isEmpty());
    UiScript ui;
    w.BitBtn1Click();
    QCOMPARE(w.result(), 1);
    // The cleared child number is stored as NULL, which keeps "not given" apart from a real 0.
    QVERIFY(db.scalar("select \"Child Number\" from Employee").isNull());
    QCOMPARE(db.scalar("select Married from Employee").toInt(), 0);
}

// The source list starts as Alpha, Beta, Delta, Gamma. A row first moves `included`, then makes
// its selection in `list` and presses `button`; the remaining columns describe both lists, the
// selection and the buttons afterwards.
void TestNewEmployee::cityMoves_data()
{
    QTest::addColumn<QStringList>("included"); // moved with ">" first
    QTest::addColumn<QString>("list");         // where the selection is made
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("src");
    QTest::addColumn<QStringList>("dst");
    QTest::addColumn<QStringList>("selectedAfter"); // in the list moved from
    QTest::addColumn<QString>("enabled");

    const QStringList none;
    // The last selected item moves first: Gamma, then Beta, then Alpha. Delta is the only one left
    // and becomes selected.
    QTest::newRow("three selected arrive reversed")
        << none << "SrcList" << QStringList{"Alpha", "Beta", "Gamma"} << ">" << QStringList{"Delta"}
        << QStringList{"Gamma", "Beta", "Alpha"} << QStringList{"Delta"} << "> >> < <<";
    // Even without a move the handler leaves a selection behind: the first item, Alpha.
    QTest::newRow("nothing selected moves nothing")
        << none << "SrcList" << none << ">" << QStringList{"Alpha", "Beta", "Delta", "Gamma"} << none
        << QStringList{"Alpha"} << "> >>";
    // Beta was at index 1. Once it is gone, index 1 holds Delta, which becomes the selected item.
    QTest::newRow("middle item: its successor is selected")
        << none << "SrcList" << QStringList{"Beta"} << ">" << QStringList{"Alpha", "Delta", "Gamma"}
        << QStringList{"Beta"} << QStringList{"Delta"} << "> >> < <<";
    // Gamma was at index 3, but only indexes 0 to 2 remain, so the selection falls back to index
    // 2, Delta.
    QTest::newRow("last item: the new last is selected")
        << none << "SrcList" << QStringList{"Gamma"} << ">" << QStringList{"Alpha", "Beta", "Delta"}
        << QStringList{"Gamma"} << QStringList{"Delta"} << "> >> < <<";
    // The first move leaves Delta, Beta in the target list. Delta then returns between Alpha and
    // Gamma, not at the end, and Beta is selected in the list it left.
    QTest::newRow("back to its alphabetical place")
        << QStringList{"Beta", "Delta"} << "DstList" << QStringList{"Delta"} << "<"
        << QStringList{"Alpha", "Delta", "Gamma"} << QStringList{"Beta"} << QStringList{"Beta"} << "> >> < <<";
    QTest::newRow("the only chosen city back")
        << QStringList{"Beta"} << "DstList" << QStringList{"Beta"} << "<"
        << QStringList{"Alpha", "Beta", "Delta", "Gamma"} << none << none << "> >>";
    // The selection of Beta does not matter to ">>". Unlike ">", it keeps the list order, so
    // Alpha, Beta and Delta follow the Gamma that is already there.
    QTest::newRow(">> appends in list order")
        << QStringList{"Gamma"} << "SrcList" << QStringList{"Beta"} << ">>" << none
        << QStringList{"Gamma", "Alpha", "Beta", "Delta"} << none << "< <<";
    QTest::newRow("<< returns all alphabetically")
        << QStringList{"Alpha", "Gamma"} << "DstList" << QStringList{"Alpha"} << "<<"
        << QStringList{"Alpha", "Beta", "Delta", "Gamma"} << none << none << "> >>";
}

void TestNewEmployee::cityMoves()
{
    QFETCH(QStringList, included);
    QFETCH(QString, list);
    QFETCH(QStringList, selected);
    QFETCH(QString, button);
    QFETCH(QStringList, src);
    QFETCH(QStringList, dst);
    QFETCH(QStringList, selectedAfter);
    QFETCH(QString, enabled);
    TestDatabase db;
    // The cities are inserted out of order on purpose of the check further down: the alphabetical
    // list there cannot come from the order of insertion.
    db.exec("delete from City");
    for (const char* city : {"Gamma", "Alpha", "Delta", "Beta"})
        db.exec("insert into City (Name) values (?)", {city});
    TNewEmployee w;
    w.FormShow();
    w.show();
    auto* srcList = child<QListWidget>(w, "SrcList");
    auto* dstList = child<QListWidget>(w, "DstList");
    QCOMPARE(items(*srcList), QStringList({"Alpha", "Beta", "Delta", "Gamma"}));
    if (!included.isEmpty())
        include(w, included);
    QListWidget* from = list == "SrcList" ? srcList : dstList;
    select(*from, selected);

    // Maps a caption to its handler. Looking up an unknown caption in this map would give a null
    // member pointer, and calling that is undefined, so a row must use one of these four captions.
    const QMap<QString, void (TNewEmployee::*)()> buttons = {{">", &TNewEmployee::IncludeBtnClick},
                                                               {"<", &TNewEmployee::ExcludeBtnClick},
                                                               {">>", &TNewEmployee::IncAllBtnClick},
                                                               {"<<", &TNewEmployee::ExAllBtnClick}};
    (w.*buttons[button])();

    QCOMPARE(items(*srcList), src);
    QCOMPARE(items(*dstList), dst);
    QCOMPARE(selectedItems(*from), selectedAfter);
    // The focus stays in the list the cities were moved from, also when that list is now empty.
    QCOMPARE(w.focusWidget(), from);
    QCOMPARE(enabledCityButtons(w), enabled);
}

void TestNewEmployee::certificateGridHoldsNine()
{
    TestDatabase db;
    TNewEmployee w;
    w.FormShow();
    auto* grid = child<QTableWidget>(w, "CertificatesBox");
    auto* add = child<QPushButton>(w, "AddButton");

    addCertificate(w, "", "Physics"); // no degree: nothing happens
    addCertificate(w, "Master", "");  // no major: nothing happens
    QCOMPARE(w.certificateCount(), 0);
    // A null item means that the cell was never written; an item with an empty text would fail
    // here.
    QVERIFY(grid->item(0, 0) == nullptr);

    // `i` is the number of certificates after the add, so the new one is in row `i - 1`: the ninth
    // lands in row 8. The button is tested before each add, hence it may switch off only after the
    // ninth.
    for (int i = 1; i <= TNewEmployee::MaxCertificates; ++i) {
        QVERIFY(add->isEnabled());
        addCertificate(w, "Diploma", QString("Major %1").arg(i));
        QCOMPARE(w.certificateCount(), i);
        QCOMPARE(grid->item(i - 1, 1)->text(), QString("Major %1").arg(i));
        QCOMPARE(grid->currentRow(), i - 1);
        QVERIFY(child<QLineEdit>(w, "MajorBox")->text().isEmpty());
        QCOMPARE(text(w, "DegreeBox"), "Diploma"); // the degree stays picked
    }
    QVERIFY(!add->isEnabled()); // the tenth is refused
    // The disabled button would swallow a click, so the direct call tests the limit inside the
    // handler itself.
    addCertificate(w, "Master", "Tenth");
    QCOMPARE(w.certificateCount(), TNewEmployee::MaxCertificates);
    QCOMPARE(grid->rowCount(), TNewEmployee::MaxCertificates);
    QCOMPARE(grid->item(TNewEmployee::MaxCertificates - 1, 1)->text(), "Major 9");

    fillValid(w);
    UiScript ui;
    w.BitBtn1Click();
    QCOMPARE(w.result(), 1);
    QCOMPARE(db.count("Employee_Degree"), TNewEmployee::MaxCertificates);
    // Diploma is stored as degree 1, and the nine rows differ only in their major.
    QCOMPARE(db.count("Employee_Degree", "DegreeID = 1"), TNewEmployee::MaxCertificates);
}

// Fills nearly the whole window, completes a sign-up, then shows the same window object again to
// see what was reset. Only the sex and the job may carry over.
void TestNewEmployee::nextShowingResetsAllButSexAndJob()
{
    TestDatabase db;
    TNewEmployee w;
    UiScript ui;
    ui.onModal("TNewEmployee", [&](Window&) {
        fillValid(w, {{"SexBox", "Male"}, {"JobBox", "Welder"}, {"MarriedBox", true}, {"ChildNoBox", "2"},
                      {"EmployedBox", true}, {"AddressBox", "x"}, {"ResumeBox", "y"}, {"ExpertiesBox", "z"}});
        // Empties the source list, so the full list expected at the next showing proves that the
        // cities were put back.
        w.IncAllBtnClick();
        addCertificate(w, "Master", "Law");
        w.BitBtn1Click();
    });
    QCOMPARE(w.showModal(), 1);
    ui.onModal("TNewEmployee", [&](Window&) {
        QCOMPARE(text(w, "SexBox"), "Male");
        QCOMPARE(text(w, "JobBox"), "Welder");
        for (const char* name : {"FNameBox", "LNameBox", "PasswordBox", "RePasswordBox", "AgeBox", "ChildNoBox",
                                 "ExpYearsBox", "SalaryBox", "AddressBox", "PhoneNoBox", "ResumeBox",
                                 "ExpertiesBox", "MajorBox", "DegreeBox"})
            QVERIFY2(text(w, name).isEmpty(), name);
        for (const char* name : {"MarriedBox", "EmployedBox", "ShiftBox1", "ShiftBox2", "ShiftBox3"})
            QVERIFY2(!child<QCheckBox>(w, name)->isChecked(), name);
        // The first showing had ticked `MarriedBox`, so unticking it on reset must also disable
        // the number box again.
        QVERIFY(!child<QLineEdit>(w, "ChildNoBox")->isEnabled());
        QCOMPARE(child<QListWidget>(w, "SrcList")->count(), Database::referenceCities().size());
        QCOMPARE(child<QListWidget>(w, "DstList")->count(), 0);
        QCOMPARE(enabledCityButtons(w), "> >>");
        QCOMPARE(w.certificateCount(), 0);
        QVERIFY(child<QTableWidget>(w, "CertificatesBox")->item(0, 0) == nullptr);
        QVERIFY(child<QPushButton>(w, "AddButton")->isEnabled());
        // Ends the second showing; the value passed here is what `showModal` returns.
        w.closeWith(2);
    });
    QCOMPARE(w.showModal(), 2);
    QVERIFY(ui.problems.isEmpty());
}

// One row for each table that a sign-up writes to. A refusal in any of them must leave all three
// empty, so the inserts have to succeed or be undone together.
void TestNewEmployee::databaseFailureStoresNothing_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("account") << "Employee";
    QTest::newRow("cities") << "Employee_City";
    QTest::newRow("certificates") << "Employee_Degree";
}

void TestNewEmployee::databaseFailureStoresNothing()
{
    QFETCH(QString, table);
    TestDatabase db;
    db.failWhen("BEFORE INSERT ON " + table, "row refused");
    // A recognisable value: a failed sign-up must not touch the user in the session.
    Global().UserID = 7;
    TNewEmployee w;
    w.FormShow();
    fillValid(w);
    // With Berlin, Paris and one certificate the sign-up has something to insert into each of the
    // three tables, so the refusal is reached in every row.
    include(w, {"Paris"});
    addCertificate(w, "Master", "Law");
    UiScript ui;

    w.BitBtn1Click();
    w.BitBtn1Click(); // a second OK leaves nothing behind either

    QCOMPARE(ui.messages.size(), 2);
    for (const auto& m : ui.messages) {
        QCOMPARE(m.kind, Dialogs::MessageKind::Error);
        QVERIFY2(m.text.contains("row refused"), qPrintable(m.text));
    }
    QVERIFY(!w.isClosed());
    QCOMPARE(db.count("Employee") + db.count("Employee_City") + db.count("Employee_Degree"), 0);
    QCOMPARE(Global().UserID, 7);

    // The entries were not typed again, so this also shows that the failures left the form usable.
    // Two cities and one certificate mean that the failed tries added no duplicates.
    db.stopFailing();
    w.BitBtn1Click();
    QCOMPARE(w.result(), 1);
    QCOMPARE(db.count("Employee"), 1);
    QCOMPARE(db.count("Employee_City"), 2);
    QCOMPARE(db.count("Employee_Degree"), 1);
    // The ID is read back instead of expecting 1, because failed inserts may use up numbers.
    QCOMPARE(Global().UserID, db.scalar("select ID from Employee").toInt());
}

// The result tells the caller how the window was left: -1 for Cancel or Esc and 2 for the close
// box, both distinct from the 1 of a completed sign-up.
void TestNewEmployee::closingWithoutOk_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("result");
    QTest::newRow("Cancel") << "BitBtn2" << -1;
    QTest::newRow("Esc") << "Esc" << -1;
    QTest::newRow("close box") << "close box" << 2;
}

void TestNewEmployee::closingWithoutOk()
{
    QFETCH(QString, way);
    QFETCH(int, result);
    TestDatabase db;
    TNewEmployee w;
    UiScript ui;
    ui.onModal("TNewEmployee", [&](Window&) {
        // The form is complete and valid, so the empty table below can only be due to OK not
        // having been pressed.
        fillValid(w);
        if (way == "Esc")
            QTest::keyClick(&w, Qt::Key_Escape);
        else if (way == "close box")
            w.close();
        else
            child<QPushButton>(w, way)->click();
    });
    QCOMPARE(w.showModal(), result);
    QCOMPARE(db.count("Employee"), 0);
    QVERIFY(text(w, "PasswordBox").isEmpty());
    QVERIFY(ui.messages.isEmpty());
    QVERIFY(ui.problems.isEmpty());
}

// Runs the whole path a new user takes: main window, login window, sign-up, home window and back
// to the main window, then a second visit that logs in with the ID and password just created.
void TestNewEmployee::signUpThroughTheMainWindow()
{
    TestDatabase db;
    // Takes ID 1, so the new account must get 2 and cannot be confused with a first row.
    db.addEmployee();
    Forms forms;
    TMainForm& main = forms.MainForm();
    main.show();
    UiScript ui;
    // `Button1Click` on the main window works through the whole chain of modal windows before it
    // returns, so the steps for all of them are registered first.
    ui.onModal("TLoginDlg", [&](Window&) { forms.LoginDlg().Button1Click(); });
    ui.onModal("TNewEmployee", [&](Window& w) {
        QVERIFY(!main.isVisible());
        fillValid(static_cast<TNewEmployee&>(w), {{"FNameBox", "Zoe"}, {"PasswordBox", "zoe-pass"},
                                                  {"RePasswordBox", "zoe-pass"}});
        static_cast<TNewEmployee&>(w).BitBtn1Click();
    });
    // Set only inside the home window's step, so it stays 0 if that window never opens.
    int homeUser = 0;
    ui.onModal("TUserHome", [&](Window& w) {
        homeUser = Global().UserID;
        QCOMPARE(Global().UserName, "Zoe");
        w.closeWith(2);
    });
    main.Button1Click();
    QCOMPARE(homeUser, 2);
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(announcedUserId(ui), 2);
    QVERIFY(main.isVisible());

    // Later the new account logs in with the User ID it was given.
    Global().UserID = 0;
    ui.onModal("TLoginDlg", [&](Window& w) {
        type(w, "UID", "2");
        type(w, "Pass", "zoe-pass");
        forms.LoginDlg().OKBtnClick();
    });
    ui.onModal("TUserHome", [&](Window& w) {
        homeUser = Global().UserID;
        QVERIFY(!Global().AccountExpired);
        w.closeWith(2);
    });
    main.Button1Click();
    QCOMPARE(homeUser, 2);
    // Still the one message from the sign-up: the login adds none.
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.shownWindows, QStringList({"TLoginDlg", "TNewEmployee", "TUserHome", "TLoginDlg", "TUserHome"}));
    QVERIFY(ui.problems.isEmpty());
}

void TestNewEmployee::screenshot()
{
    TestDatabase db;
    TNewEmployee w;
    UiScript ui;
    // Fills the window for the comparison and closes it without OK, so no account is stored.
    ui.onModal("TNewEmployee", [&](Window&) {
        fillValid(w, {{"MarriedBox", true},
                      {"ChildNoBox", "2"},
                      {"AddressBox", "12 Harbour Road\nSpringfield"},
                      {"PhoneNoBox", "555-0101"},
                      {"ResumeBox", "Ten years of driving delivery vans."},
                      {"ExpertiesBox", "Logistics"}});
        include(w, {"Paris", "Rome"});
        addCertificate(w, "Bachelor", "Logistics");
        addCertificate(w, "Diploma", "Mechanics");
        TestSupport::checkScreenshot(w, "TNewEmployee");
        w.closeWith(2);
    });
    w.showModal();
}

// The class with `Q_OBJECT` is defined in a source file, not a header, so the generated moc file
// has to be included below it.
KARVEL_TEST_MAIN(TestNewEmployee)
#include "tst_newemployee.moc"
