/*
 * Checks the CSV export of the operator's two lists, job seekers and employers, against a real
 * database. Most tests fill a TestDatabase, then export in one of two ways: through a browser
 * window whose Export button a UiScript clicks, or straight through ListExport with the queries
 * held in Lists, where the page size and the progress answers can be chosen. The file is then
 * parsed by the strict readCsv, or compared as raw bytes, and the folder is searched for
 * leftovers. The windows take their mode from the shared Global() state, so a test sets it before
 * showing a window and cleanup() resets it. The last test generates the same data on PostgreSQL
 * and SQLite and expects identical files.
 */
#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "admin/Generator.h"
#include "browsers/logic/ListExport.h"
#include "database/Database.h"
#include "database/Query.h"
#include "session/Global.h"
#include "support/HostileTexts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <stdexcept>

using TestSupport::child;
using TestSupport::fileMode;
using TestSupport::TestDatabase;
using TestSupport::UiScript;
using TestSupport::UsualUmask;

namespace {

// The records of a CSV file read by RFC 4180, after the byte-order mark that every
// export starts with. Throws on anything else: a line break outside quotes, a quote
// inside an unquoted field, a last record without its CRLF.
QList<QStringList> readCsv(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        throw std::runtime_error("no byte-order mark");
    // The mark is three bytes long, so the text starts at byte 3. It is decoded before parsing, so
    // positions in the error messages count UTF-16 units after the mark, not bytes of the file.
    const QString text = QString::fromUtf8(bytes.mid(3));
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;     // inside a quoted field
    bool fieldQuoted = false; // the field began with a quote
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Past the end, next is a null character, so a lone CR as the last character is not taken
        // for a line end and is reported as malformed.
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        // Inside quotes commas and line breaks are plain text, and two quotes stand for one. The
        // input a,"b""c" followed by CRLF gives the record a and b"c: the first of the doubled
        // quotes sees a quote as next, the second is added and skipped, and the quote before CR
        // closes the field.
        if (quoted) {
            if (c != '"')
                field += c;
            else if (next == '"')
                field += text[++i];
            else
                quoted = false;
        } else if (c == '"' && field.isEmpty() && !fieldQuoted) {
            // fieldQuoted stays true after the closing quote, which is how the last branches know
            // that only a comma or CRLF may follow. With "ab"c the c is rejected rather than
            // joined to the field.
            quoted = fieldQuoted = true;
        } else if (c == ',' || (c == '\r' && next == '\n')) {
            // A comma and a line end both finish a field, so a record ending in a comma gets an
            // empty last field. Column counts therefore stay exact, which the comparisons with
            // whole expected rows rely on.
            record << field;
            field.clear();
            fieldQuoted = false;
            if (c == '\r') {
                records << record;
                record.clear();
                // Steps over the LF of the pair, which would otherwise be read as a bare line
                // break and rejected.
                ++i;
            }
        } else if (c == '\r' || c == '\n' || c == '"' || fieldQuoted) {
            throw std::runtime_error("malformed CSV at character " + std::to_string(i));
        } else {
            field += c;
        }
    }
    // A complete file leaves nothing pending, because the final CRLF moves the field into the
    // record and the record into the list.
    if (quoted || !field.isEmpty() || !record.isEmpty())
        throw std::runtime_error("the last record does not end with CRLF");
    return records;
}

// Gives an empty array both for an empty file and for one that cannot be opened, so a test that
// must tell these apart has to check the folder's listing as well.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held. The bytes may still be buffered when the size is checked; they
// reach the disk when the QFile is destroyed on return.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The order matters twice: kPeopleRows is written cell by cell in this order, and
// hostileTextsStayText finds its cells by looking up a name's position here.
const QStringList kEmployeeHeader = {
    "ID", "First Name", "Last Name", "Age", "Sex", "Married", "Child Number", "Address", "Phone Number(s)",
    "Employed", "Salary", "Job", "ExperienceYears", "Experties", "Resume", "Shift1", "Shift2", "Shift3", "Found",
    "Cities", "Certificates"};

// The first five columns belong to the employer and the other 18, from "Job ID" on, to one of its
// jobs.
const QStringList kEmployerHeader = {
    "ID", "Title", "Address", "Tel", "Registration No.", "Job ID", "Requests", "Job", "Location", "Salary", "Shift1",
    "Shift2", "Shift3", "Min. Age", "Max. Age", "Sex", "Min. Experience Years", "Degree", "Major", "Experties",
    "Priorities", "Notes", "Filled"};

// Ann (1: two cities, two certificates), Bob (2: one of each), Cid (3) who has been
// placed, Dan (4) with neither cities nor certificates and no age.
void addPeople(TestDatabase& db)
{
    // Ids are expected to run from 1 in the order of these calls, as kPeopleRows names them.
    // Fields left out here are filled with defaults: Ann is given no address, yet her expected row
    // has "1 Main St".
    const qint64 ann = db.addEmployee({{"First Name", "Ann"},
                                       {"Last Name", "Lee"},
                                       {"Age", 31},
                                       {"Married", true},
                                       {"Child Number", 2},
                                       {"Resume", "Drove buses"},
                                       {"Shift1", true},
                                       {"Shift2", false}});
    const qint64 bob = db.addEmployee({{"First Name", "Bob"},
                                       {"Last Name", "Roe"},
                                       {"Job", "Cook"},
                                       {"Sex", "Male"},
                                       {"Age", 45},
                                       {"Address", "9 Side St"},
                                       {"Experties", "Soups"},
                                       {"Employed", true},
                                       {"Shift3", true}});
    const qint64 cid = db.addEmployee({{"First Name", "Cid"}, {"Found", true}});
    // A null QVariant overrides the default, so that Dan's age and salary must come out as empty
    // cells and not as 0.
    db.addEmployee({{"First Name", "Dan"}, {"Last Name", "Fox"}, {"Age", QVariant()}, {"Salary", QVariant()}});
    // Paris goes in before Berlin, while the expected cell reads "Berlin; Paris", so an export
    // that kept the order of insertion would fail. Ann's certificates work the same way: degree 4
    // is added second and expected first.
    db.addEmployeeCity(ann, "Paris");
    db.addEmployeeCity(ann, "Berlin");
    db.addEmployeeCity(bob, "Rome");
    db.addEmployeeCity(cid, "Oslo");
    db.addEmployeeDegree(ann, 3, "Physics");
    db.addEmployeeDegree(ann, 4, "Optics");
    db.addEmployeeDegree(bob, 1, "Cooking");
}

// What the operator's list of job seekers shows, as the file must carry it.
const QList<QStringList> kPeopleRows = {
    {"1", "Ann", "Lee", "31", "Female", "TRUE", "2", "1 Main St", "555-0101", "FALSE", "1000", "Driver", "5", "",
     "Drove buses", "TRUE", "FALSE", "FALSE", "FALSE", "Berlin; Paris", "Master (Optics); Bachelor (Physics)"},
    {"2", "Bob", "Roe", "45", "Male", "FALSE", "", "9 Side St", "555-0101", "TRUE", "1000", "Cook", "5", "Soups", "",
     "FALSE", "TRUE", "TRUE", "FALSE", "Rome", "Diploma (Cooking)"},
    {"4", "Dan", "Fox", "", "Female", "FALSE", "", "1 Main St", "555-0101", "FALSE", "", "Driver", "5", "", "",
     "FALSE", "TRUE", "FALSE", "FALSE", "", ""},
};

// Acme (1) with the open Driver (1) and Welder (4) and the filled Cook (3); Beta (2),
// expired, with the open Painter (5); Calm (3) with no job; Dell (4) with the open
// Baker (2). The jobs' keys interleave their employers.
void addEmployers(TestDatabase& db)
{
    const qint64 acme = db.addEmployer({{"Title", "Acme"}, {"Registration No.", "R-1"}});
    // The password 'out' is what marks an employer as expired; the statement in Lists leaves such
    // rows out, so neither Beta nor its job Painter may reach the file.
    const qint64 beta = db.addEmployer({{"Title", "Beta"}, {"Password", "out"}});
    db.addEmployer({{"Title", "Calm"}, {"Tel", QVariant()}, {"Registration No.", "R-3"}});
    const qint64 dell = db.addEmployer({{"Title", "Dell"}, {"Address", "4 Dock Rd"}, {"Registration No.", "R-4"}});
    // The order of the addJob calls sets the job ids 1 to 5. Dell's job 2 falls between Acme's 1
    // and 4, so an export that paired jobs with employers merely by reading both in step would mix
    // them up.
    db.addJob(acme, {{"Requests", 2},
                     {"Degree", 3},
                     {"Major", "Physics"},
                     {"Notes", "Day shift"},
                     {"Shift1", true},
                     {"Shift2", false},
                     {"Sex", "Male"}});
    db.addJob(dell, {{"Job", "Baker"}, {"Requests", 3}, {"Salary", 900}, {"Priorities", "Early riser"}});
    // With no requests left, this job fails the "Requests > 0" condition and must be missing from
    // Acme's rows.
    db.addJob(acme, {{"Job", "Cook"}, {"Requests", 0}, {"Filled", 1}});
    db.addJob(acme, {{"Job", "Welder"}, {"Location", "Rome"}, {"Experties", "MIG"}, {"Shift3", true}});
    db.addJob(beta, {{"Job", "Painter"}});
}

// An employer takes one row for each open job, with its own five cells repeated: Acme appears
// twice, for jobs 1 and 4. Calm has no job but still gets a row, with the 18 job cells empty.
const QList<QStringList> kEmployerRows = {
    {"1", "Acme", "2 High St", "555-0202", "R-1", "1", "2", "Driver", "Paris", "", "TRUE", "FALSE", "FALSE", "16",
     "65", "Male", "0", "3", "Physics", "", "", "Day shift", "0"},
    {"1", "Acme", "2 High St", "555-0202", "R-1", "4", "1", "Welder", "Rome", "", "FALSE", "TRUE", "TRUE", "16",
     "65", "", "0", "", "", "MIG", "", "", "0"},
    {"3", "Calm", "2 High St", "", "R-3", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"4", "Dell", "4 Dock Rd", "555-0202", "R-4", "2", "3", "Baker", "Paris", "900", "FALSE", "TRUE", "FALSE", "16",
     "65", "", "0", "", "", "", "Early riser", "", "0"},
};

// Any name other than "employees" gives the employers browser, so a misspelt name in a data row
// would not be noticed here.
std::unique_ptr<Window> browser(const QString& name)
{
    if (name == "employees")
        return std::make_unique<TEmployeesList>();
    return std::make_unique<TEmployersList>();
}

// One row for each browser that exports: the column "browser".
void eachBrowser()
{
    QTest::addColumn<QString>("browser");
    QTest::newRow("employees") << "employees";
    QTest::newRow("employers") << "employers";
}

// Must run before the window is shown, since the mode decides whether the Export button is
// offered. The change is to shared state and lasts until cleanup() or the next assignment.
void operatorsList()
{
    GlobalState& g = Global();
    g.UserRole = Role::SysAdmin;
    g.ResetBrowseContext();
}

// Opens a browser on the operator's list and clicks Export, answering the file
// question with `answer` ("" cancels it).
void exportThroughTheWindow(const QString& browserName, UiScript& ui, const QString& answer)
{
    // The mode, the answer to the file question and the handler are all in place before showModal,
    // because the handler clicks Export while the window is up. It closes the window itself once
    // the click has returned, which is after the export has ended.
    operatorsList();
    std::unique_ptr<Window> w = browser(browserName);
    ui.saveAnswers = {answer};
    ui.onModal(w->objectName(), [](Window& shown) {
        child<QPushButton>(shown, "ExportButton")->click();
        shown.closeWith(2);
    });
    w->showModal();
}

// The operator's lists, open as the browsers open them, for the export's own tests.
struct Lists {
    Query employees;
    Query employers;
    Query jobs;

    // Opens the queries on the current connection, so the database must be open and already
    // filled. The employers come before the jobs, because the jobs' filter is built from the
    // employer the first query stands on.
    Lists()
    {
        employees.setReading(Query::Reading::Pages, "ID");
        employees.setStatement(Statement("select * from Employee where Found = FALSE;"));
        employees.open();
        employers.setReading(Query::Reading::Pages, "ID");
        employers.setStatement(Statement("select * from Employer where Employer.\"Password\"<>'out';"));
        employers.open();
        jobs.setFiltered(true);
        jobs.setReading(Query::Reading::Pages, "ID");
        jobs.setStatement(Statement("select * from Job where Requests > 0;"));
        // With the employers of addEmployers this gives "EmployerID = 1", only Acme's jobs, as the
        // browser shows them. The expected file also has Dell's job 2, so the export must not stay
        // limited to the filter it is handed.
        jobs.setFilter("EmployerID = " + QString::number(employers.readInt("ID")));
        jobs.open();
    }

    // pageRows sets how many rows are read at a time; small values force page changes even with a
    // handful of rows. The export asks progress as it goes and stops with Cancelled when that
    // returns false.
    ListExport::Outcome write(const QString& browserName, const QString& path, const ListExport::Progress& progress,
                              int pageRows)
    {
        if (browserName == "employees")
            return ListExport::employees(employees, path, progress, pageRows);
        return ListExport::employers(employers, jobs, path, progress, pageRows);
    }
};

// The progress answer for exports that are meant to run to the end.
bool goOn(qint64, qint64)
{
    return true;
}

// A text as a spreadsheet must show it: a text it would take for a formula keeps a
// leading apostrophe.
QString asShown(const QString& text)
{
    // The text must not be empty, as front() needs a first character. "=1+1" becomes "'=1+1",
    // while "1+1" stays as it is, because only the first character counts.
    return QString("=+-@").contains(text.front()) ? "'" + text : text;
}

// Runs a statement on the program's connection; throws on any error.
void run(const QString& statement, const QVariantList& values = {})
{
    QSqlQuery query(Database::connection());
    if (!query.prepare(statement))
        throw std::runtime_error(qPrintable(statement + ": " + query.lastError().text()));
    // Values are bound by position, so the list must follow the order of the question marks in the
    // statement.
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw std::runtime_error(qPrintable(statement + ": " + query.lastError().text()));
}

// A database of its own on the PostgreSQL server whose text follows ICU's en-US
// collation, as an agency's server may be set up ('amsterdam' before 'Bucharest');
// dropped with this object.
class IcuDatabase
{
public:
    // The process id keeps test programs running at the same time from dropping each other's
    // database.
    IcuDatabase() : m_name(QString("karvel_test_icu_%1").arg(QCoreApplication::applicationPid()))
    {
        onServer("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)"); // left by a run that crashed
        // PostgreSQL lets a new database differ from its template in encoding and locale only when
        // it is copied from template0.
        onServer("CREATE DATABASE " + m_name +
                 " TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C' LOCALE_PROVIDER icu ICU_LOCALE 'en-US'");
    }
    // FORCE ends connections that are still open, which would otherwise make the server refuse the
    // drop.
    ~IcuDatabase() { onServer("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)"); }
    // A copy would drop the same database a second time.
    IcuDatabase(const IcuDatabase&) = delete;
    IcuDatabase& operator=(const IcuDatabase&) = delete;

    DatabaseLocation location() const { return DatabaseLocation::postgres("dbname=" + m_name); }

private:
    // On the server that libpq's environment names, through a connection of its own.
    static void onServer(const QString& statement)
    {
        const QString name = "karvel-test-icu-server";
        QString failure;
        {
            // The block ends the life of db before removeDatabase is called; Qt warns that a
            // connection is still in use when a QSqlDatabase for it remains. The query lives only
            // within its if statement, so it is gone even before close().
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
            if (!db.open())
                failure = db.lastError().text();
            else if (QSqlQuery query(db); !query.exec(statement))
                failure = statement + ": " + query.lastError().text();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        // qFatal ends the program with the message. The destructor calls this method too, and an
        // exception leaving a destructor would end the program without reporting the server's
        // reason.
        if (!failure.isEmpty())
            qFatal("%s", qPrintable(failure));
    }

    // Used unquoted in the SQL but literally in the connection text. PostgreSQL folds unquoted
    // names to lower case, so a capital letter here would create one name and connect to another.
    QString m_name;
};

// What the operator sees of one agency, generated alike on every engine.
struct Seen {
    QByteArray employees; // the exported files
    QByteArray employers;
    QStringList cities; // the first job seeker's cities in the employees browser
};

// Creates the database at `location`, fills it with generated rows and with cities
// and certificates that engines order differently, and exports both lists.
Seen generatedAndExported(const DatabaseLocation& location, const QString& folder)
{
    // Leaves no database open at the end, so it can be called again for the next engine. Both
    // calls must see the same steps in the same order, or the files would differ for reasons other
    // than the engine.
    Database::create(location);
    Database::open(location);
    // All arguments are fixed, the time included, so that a second run on another engine or
    // another day starts from the same input.
    Generator::generate({200, 30, 7, QDateTime::fromString("2026-12-15T12:00:00Z", Qt::ISODate)});
    // The operator's list shows those not placed.
    const qint64 first = TestSupport::rows("SELECT MIN(ID) AS ID FROM Employee WHERE Found = FALSE")
                             .first()
                             .value("ID")
                             .toLongLong();
    // Cities that differ in case and in accents, and certificates of one degree with
    // and without a major.
    for (const QString& city : QStringList{"amsterdam", "Bucharest", "Zagreb", "\u00C9vora", "aachen"})
        run("INSERT INTO Employee_City (EmployeeID, City) VALUES (?, ?)", {first, city});
    // A null major and an empty one are both added because engines disagree about nulls: in
    // ascending order PostgreSQL puts them last by default and SQLite first.
    for (const QVariant& major : {QVariant("Zoology"), QVariant(), QVariant("art"), QVariant("")})
        run("INSERT INTO Employee_Degree (EmployeeID, DegreeID, Major) VALUES (?, 2, ?)", {first, major});
    for (const QVariant& major : {QVariant("A-levels"), QVariant()})
        run("INSERT INTO Employee_Degree (EmployeeID, DegreeID, Major) VALUES (?, 4, ?)", {first, major});

    Seen seen;
    {
        // The scope closes these queries before the browser is opened and the database closed.
        Lists lists;
        for (const auto& [browser, bytes] :
             {std::pair("employees", &seen.employees), std::pair("employers", &seen.employers)}) {
            // For SQLite the folder is also the database's location, so it exists only once
            // Database::create has run.
            const QString path = folder + '/' + browser + ".csv";
            if (lists.write(browser, path, goOn, 50) != ListExport::Outcome::Written)
                throw std::runtime_error("the export did not finish");
            *bytes = contents(path);
        }
    }
    UiScript ui;
    operatorsList();
    TEmployeesList w;
    ui.onModal(w.objectName(), [&](Window& shown) {
        // Nothing is selected first, because the browser opens on the lowest id, and that is the
        // person the cities were added to.
        seen.cities = TestSupport::column(TestSupport::grid(w, "DBGrid2"), 0);
        shown.closeWith(2);
    });
    w.showModal();
    Database::close();
    return seen;
}

} // namespace

// The operator's lists written as CSV: the rows each list shows with their details,
// no password, nothing left behind by a cancelled or failed export.
class TestListExport : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void exportOnlyInTheOperatorsLists_data();
    void exportOnlyInTheOperatorsLists();
    void listsWithTheirDetails_data();
    void listsWithTheirDetails();
    void cancelledExportLeavesNoFile_data();
    void cancelledExportLeavesNoFile();
    void cancelInTheProgressDialog_data();
    void cancelInTheProgressDialog();
    void cancelledQuestionWritesNothing_data();
    void cancelledQuestionWritesNothing();
    void failureShowsTheReason();
    void hostileTextsStayText_data();
    void hostileTextsStayText();
    void fileIsReadableByItsOwnerOnly_data();
    void fileIsReadableByItsOwnerOnly();
    void sameFilesOnBothEngines();
};

// Qt Test calls this after every test function and every data row, also after a failed one, so a
// role or mode set by one case cannot leak into the next.
void TestListExport::cleanup()
{
    Global() = GlobalState();
}

// The button is expected in just two rows, those where the role is SysAdmin with no record filter
// and all three modes off. The two "Info for the operator" rows show that the role alone is not
// enough.
void TestListExport::exportOnlyInTheOperatorsLists_data()
{
    QTest::addColumn<QString>("browser");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("recordFilter");
    QTest::addColumn<bool>("results");
    QTest::addColumn<bool>("jobSelect");
    QTest::addColumn<bool>("reportView");
    QTest::addColumn<bool>("offered");

    QTest::newRow("operator's job seekers") << "employees" << "SysAdmin" << "" << false << false << false << true;
    QTest::newRow("job seeker's profile") << "employees" << "Employee" << "ID = 1" << false << false << false
                                          << false;
    QTest::newRow("employer's search results") << "employees" << "Employer" << "" << true << false << false << false;
    QTest::newRow("Employee Info for the operator") << "employees" << "SysAdmin" << "ID=1" << true << false << true
                                                    << false;
    QTest::newRow("operator's employers") << "employers" << "SysAdmin" << "" << false << false << false << true;
    QTest::newRow("employer's profile") << "employers" << "Employer" << "ID = 1" << false << false << false << false;
    QTest::newRow("job selection") << "employers" << "Employer" << "ID = 1" << false << true << false << false;
    QTest::newRow("job seeker's search results") << "employers" << "Employee" << "" << true << false << false
                                                 << false;
    QTest::newRow("Job Info for the operator") << "employers" << "SysAdmin" << "" << true << false << true << false;
}

void TestListExport::exportOnlyInTheOperatorsLists()
{
    QFETCH(QString, browser);
    QFETCH(QString, role);
    QFETCH(QString, recordFilter);
    QFETCH(bool, results);
    QFETCH(bool, jobSelect);
    QFETCH(bool, reportView);
    QFETCH(bool, offered);

    TestDatabase db;
    addPeople(db);
    addEmployers(db);
    UiScript ui;
    // The fetched variable hides the function of the same name, so the function is called with its
    // global qualifier.
    std::unique_ptr<Window> w = ::browser(browser);
    // Shown first as the operator's list, so that the mode under test has to hide the
    // button again.
    operatorsList();
    ui.onModal(w->objectName(), [](Window& shown) { shown.closeWith(2); });
    w->showModal();
    GlobalState& g = Global();
    // The same window object is shown a second time under the new mode, so what is checked is that
    // showing it works out the button's visibility afresh.
    g.UserRole = role;
    g.ResetBrowseContext();
    g.RecordFilter = recordFilter;
    g.ResultsMode = results;
    g.JobSelectMode = jobSelect;
    g.ReportView = reportView;
    ui.onModal(w->objectName(), [&](Window& shown) {
        auto* button = child<QPushButton>(shown, "ExportButton");
        QCOMPARE(button->isVisible(), offered);
        QCOMPARE(button->accessibleName(), "Export");
        QCOMPARE(button->text(), "Export");
        // The button must also be reachable with the Tab key.
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
        shown.closeWith(2);
    });
    w->showModal();
    QVERIFY(ui.problems.isEmpty());
    QVERIFY(ui.messages.isEmpty());
}

void TestListExport::listsWithTheirDetails_data()
{
    QTest::addColumn<QString>("browser");
    QTest::addColumn<int>("pageRows"); // 0: through the window's Export button
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QList<QStringList>>("rows");

    for (const auto& [browser, header, rows] : {std::tuple("employees", kEmployeeHeader, kPeopleRows),
                                                std::tuple("employers", kEmployerHeader, kEmployerRows)}) {
        // A page of one row puts a page change between any two rows; with two, the three job
        // seekers fill one page and leave a part of another. Rows lost or repeated at a page's
        // edge would show in either case.
        QTest::addRow("%s, Export button", browser) << browser << 0 << header << rows;
        QTest::addRow("%s, a row a page", browser) << browser << 1 << header << rows;
        QTest::addRow("%s, two rows a page", browser) << browser << 2 << header << rows;
    }
}

void TestListExport::listsWithTheirDetails()
{
    QFETCH(QString, browser);
    QFETCH(int, pageRows);
    QFETCH(QStringList, header);
    QFETCH(QList<QStringList>, rows);

    TestDatabase db;
    addPeople(db);
    addEmployers(db);
    const QString path = QDir(db.directory()).filePath("list.csv");
    UiScript ui;
    if (pageRows == 0) {
        exportThroughTheWindow(browser, ui, path);
        QCOMPARE(ui.saveQuestions.size(), 1);
        QVERIFY(ui.saveQuestions.first().endsWith(browser == "employees" ? "Employees.csv" : "Employers.csv"));
    } else {
        Lists lists;
        QCOMPARE(lists.write(browser, path, goOn, pageRows), ListExport::Outcome::Written);
    }
    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(ui.texts(), QStringList());
    QList<QStringList> records = readCsv(path);
    QVERIFY(!records.isEmpty());
    // takeFirst removes the header, so the next comparison covers exactly the data rows, their
    // order and their number.
    QCOMPARE(records.takeFirst(), header);
    QCOMPARE(records, rows);
    // An encoded Argon2 hash carries this word at its start, so the raw search catches a password
    // hash in whatever column it might appear.
    QVERIFY(!contents(path).contains("argon2"));
}

void TestListExport::cancelledExportLeavesNoFile_data()
{
    QTest::addColumn<QString>("browser");
    QTest::addColumn<int>("answersBeforeCancel");
    QTest::addColumn<bool>("fileBefore");

    // The number is how many times progress says yes before it says no. With one row a page and
    // three people, or three listed employers, the fourth question comes when the last page has
    // been reached.
    for (const char* browser : {"employees", "employers"}) {
        QTest::addRow("%s, at the start", browser) << browser << 0 << false;
        QTest::addRow("%s, after a page", browser) << browser << 1 << false;
        QTest::addRow("%s, after a page, over a file", browser) << browser << 1 << true;
        QTest::addRow("%s, on the last page, over a file", browser) << browser << 3 << true;
    }
}

void TestListExport::cancelledExportLeavesNoFile()
{
    QFETCH(QString, browser);
    QFETCH(int, answersBeforeCancel);
    QFETCH(bool, fileBefore);

    TestDatabase db;
    addPeople(db);
    addEmployers(db);
    QTemporaryDir folder;
    const QString path = folder.filePath("list.csv");
    const QByteArray before = "kept as it was\r\n";
    if (fileBefore)
        writeFile(path, before);
    int answers = 0;
    Lists lists;
    // The count goes up on each call, including the refusing one. With answersBeforeCancel 1 the
    // first call compares 0 < 1 and goes on, the second compares 1 < 1 and cancels, leaving
    // answers at 2.
    const auto cancel = [&](qint64, qint64) { return answers++ < answersBeforeCancel; };
    QCOMPARE(lists.write(browser, path, cancel, 1), ListExport::Outcome::Cancelled);
    // Also proves that the export asks no more after the first refusal.
    QCOMPARE(answers, answersBeforeCancel + 1);
    // Hidden files are listed too, so that a temporary file with a leading dot would be found.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             fileBefore ? QStringList{"list.csv"} : QStringList());
    if (fileBefore)
        QCOMPARE(contents(path), before);
}

void TestListExport::cancelInTheProgressDialog_data()
{
    eachBrowser();
}

void TestListExport::cancelInTheProgressDialog()
{
    QFETCH(QString, browser);

    TestDatabase db;
    addPeople(db);
    addEmployers(db);
    QTemporaryDir folder;
    const QString path = folder.filePath("list.csv");
    const QByteArray before = "kept as it was\r\n";
    writeFile(path, before);
    UiScript ui;
    ui.saveAnswers = {path};
    operatorsList();
    std::unique_ptr<Window> w = ::browser(browser);
    bool cancelled = false;
    ui.onModal(w->objectName(), [&](Window& shown) {
        // Cancel is pressed as soon as the export lets events through.
        QTimer::singleShot(0, &shown, [&] {
            // The timer is set before the click because click() does not return until the export
            // is over. If no progress dialog is up when the timer fires, cancelled stays false and
            // the test fails instead of passing without a cancel.
            if (auto* progress = shown.findChild<QProgressDialog*>("ExportProgress")) {
                progress->cancel();
                cancelled = true;
            }
        });
        child<QPushButton>(shown, "ExportButton")->click();
        shown.closeWith(2);
    });
    w->showModal();
    QVERIFY(cancelled);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.csv"});
    QCOMPARE(contents(path), before);
    // Cancelling is the user's own choice and must not be answered with an error message.
    QVERIFY(ui.messages.isEmpty());
    QVERIFY(ui.problems.isEmpty());
}

void TestListExport::cancelledQuestionWritesNothing_data()
{
    eachBrowser();
}

void TestListExport::cancelledQuestionWritesNothing()
{
    QFETCH(QString, browser);

    TestDatabase db;
    addPeople(db);
    addEmployers(db);
    const QString suggested = QDir::home().filePath(browser == "employees" ? "Employees.csv" : "Employers.csv");
    // The home folder may already hold a file of this name. The listing below reveals a new file
    // and this copy reveals a changed one, so both are needed.
    const QByteArray suggestedBefore = contents(suggested);
    const QStringList homeBefore = QDir::home().entryList(QDir::Files | QDir::Hidden);
    UiScript ui;
    exportThroughTheWindow(browser, ui, "");
    QCOMPARE(ui.saveQuestions, QStringList{suggested});
    QCOMPARE(QDir::home().entryList(QDir::Files | QDir::Hidden), homeBefore);
    QCOMPARE(contents(suggested), suggestedBefore);
    QVERIFY(ui.messages.isEmpty());
    QVERIFY(ui.problems.isEmpty());
}

void TestListExport::failureShowsTheReason()
{
    TestDatabase db;
    addPeople(db);
    // The folder "missing" is never created, so the file cannot be opened for writing.
    const QString path = QDir(db.directory()).filePath("missing/list.csv");
    UiScript ui;
    exportThroughTheWindow("employees", ui, path);
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages.first().kind, Dialogs::MessageKind::Error);
    // Only the beginning is fixed; what follows the colon is the system's reason and varies with
    // platform and language.
    QVERIFY2(ui.messages.first().text.startsWith("Cannot save " + QDir::toNativeSeparators(path) + ": "),
             qPrintable(ui.messages.first().text));
    QVERIFY(!QFile::exists(path));
    QVERIFY(ui.problems.isEmpty());
}

void TestListExport::hostileTextsStayText_data()
{
    addHostileTextRows();
}

void TestListExport::hostileTextsStayText()
{
    QFETCH(QString, text);

    TestDatabase db;
    // The same text goes into plain fields and into the joined city and certificate cells, which
    // are put together in different ways.
    const qint64 person = db.addEmployee({{"First Name", text}, {"Resume", text}});
    db.addEmployeeCity(person, text);
    db.addEmployeeDegree(person, 2, text);
    const qint64 employer = db.addEmployer({{"Title", text}});
    db.addJob(employer, {{"Notes", text}});
    Lists lists;
    QTemporaryDir folder;

    const QString people = folder.filePath("people.csv");
    QCOMPARE(lists.write("employees", people, goOn, ListExport::kPageRows), ListExport::Outcome::Written);
    const QList<QStringList> personRecords = readCsv(people);
    // The header and one record: a line break inside the text must stay within its quotes and not
    // start another record.
    QCOMPARE(personRecords.size(), 2);
    for (const char* column : {"First Name", "Resume", "Cities"})
        QCOMPARE(personRecords[1].value(kEmployeeHeader.indexOf(column)), asShown(text));
    // No apostrophe is expected even for a text such as "=1+1", because the cell begins with
    // "Associate" and a spreadsheet does not take it for a formula.
    QCOMPARE(personRecords[1].value(kEmployeeHeader.indexOf("Certificates")), "Associate (" + text + ")");

    const QString employers = folder.filePath("employers.csv");
    QCOMPARE(lists.write("employers", employers, goOn, ListExport::kPageRows), ListExport::Outcome::Written);
    const QList<QStringList> employerRecords = readCsv(employers);
    QCOMPARE(employerRecords.size(), 2);
    for (const char* column : {"Title", "Notes"})
        QCOMPARE(employerRecords[1].value(kEmployerHeader.indexOf(column)), asShown(text));
}

void TestListExport::fileIsReadableByItsOwnerOnly_data()
{
    QTest::addColumn<QString>("browser");
    QTest::addColumn<bool>("fileBefore"); // a file readable by everyone is replaced

    for (const char* browser : {"employees", "employers"}) {
        QTest::addRow("%s, new file", browser) << browser << false;
        QTest::addRow("%s, over a file readable by all", browser) << browser << true;
    }
}

void TestListExport::fileIsReadableByItsOwnerOnly()
{
    QFETCH(QString, browser);
    QFETCH(bool, fileBefore);

    // Set before any file is written, so that the older list gets mode 0644 whatever mask the
    // tests were started with.
    const UsualUmask umask;
    TestDatabase db;
    addPeople(db);
    addEmployers(db);
    QTemporaryDir folder;
    const QString path = folder.filePath("list.csv");
    if (fileBefore) {
        writeFile(path, "an older list\r\n");
        QCOMPARE(fileMode(path), 0644);
    }
    // The modes of the files the export has made, seen while it writes (none where
    // the system lets a file be written before it has a name).
    QStringList seen;
    const auto look = [&](qint64, qint64) {
        // Called between pages, while the export is unfinished. list.csv is skipped because until
        // it is replaced it may be the older file with mode 0644. The mode is written in octal, so
        // an entry ends in " 600".
        for (const QFileInfo& file : QDir(folder.path()).entryInfoList(QDir::Files | QDir::Hidden))
            if (file.fileName() != "list.csv")
                seen << QString("%1 %2").arg(file.fileName()).arg(fileMode(file.filePath()), 0, 8);
        return true;
    };
    Lists lists;
    QCOMPARE(lists.write(browser, path, look, 1), ListExport::Outcome::Written);
    for (const QString& file : seen)
        QVERIFY2(file.endsWith(" 600"), qPrintable(file));
    // The new file must not take over the 0644 of the one it replaces.
    QCOMPARE(fileMode(path), 0600);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.csv"});
}

void TestListExport::sameFilesOnBothEngines()
{
    if (!TestSupport::onPostgres())
        QSKIP("Compares with a PostgreSQL database; the PostgreSQL half runs it.");
    QTemporaryDir folder;
    // Declared before the exports, so the database is dropped only when the test ends, also when a
    // comparison fails.
    const IcuDatabase server;
    const Seen onPostgres = generatedAndExported(server.location(), folder.path());
    const Seen onSqlite =
        generatedAndExported(DatabaseLocation::sqlite(folder.filePath("sqlite")), folder.filePath("sqlite"));

    // These checks come first because two empty or nearly empty files would also be equal.
    QVERIFY(onSqlite.employees.contains("amsterdam"));
    QVERIFY(onSqlite.employees.size() > 10000);
    QVERIFY(onSqlite.employers.size() > 1000);
    // By their bytes: 'amsterdam' after 'Zagreb' and before 'Évora'; a certificate
    // without a major before those with one.
    QVERIFY(onSqlite.employees.contains("aachen; amsterdam; \xC3\x89vora"));
    QVERIFY(onSqlite.employees.contains("Master; Master (A-levels)"));
    // Whole files are compared, so a difference in row order, number format or null handling
    // between the engines fails as well as one in sorting.
    QCOMPARE(onPostgres.employees, onSqlite.employees);
    QCOMPARE(onPostgres.employers, onSqlite.employers);
    QCOMPARE(onPostgres.cities, onSqlite.cities);
    QVERIFY(onSqlite.cities.contains("amsterdam"));
}

KARVEL_TEST_MAIN(TestListExport)
#include "tst_listexport.moc"
