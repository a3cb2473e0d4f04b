/*
 * Tests the browser that shows employers and jobs side by side, where either list can lead the
 * other. Outside results the selected employer decides which jobs are listed; in results the
 * selected job decides which employer is shown. A Context is written to the global state with
 * apply(), a script is queued with onModal, and showModal runs it, so the three must happen in
 * that order. The choice comes back as the return value together with SelectedJobID and
 * SelectedEmployerID. ShownRows listens to a grid's model to prove that the following list is
 * updated in place and announces its changes.
 */
#include "browsers/EmployersListU.h"
#include "database/Fetch.h"
#include "database/Query.h"
#include "session/Global.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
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

// Acme (1) offers Driver (1), the filled Cook (2) and Welder (3); Beta (2) offers
// Baker (4); Gone (3) has expired but his Painter (5) is still open; Dry (4) has
// no open job left.
void addEmployers(TestDatabase& db)
{
    // The order of the inserts fixes the IDs that the filters and expected results below use as
    // plain numbers.
    const qint64 acme =
        db.addEmployer({{"Title", "Acme"}, {"Registration No.", "R-1"}, {"Address", "2 High St"}});
    const qint64 beta =
        db.addEmployer({{"Title", "Beta"}, {"Registration No.", "R-2"}, {"Address", "7 Low Rd"}});
    // The password 'out' is what the window's employer statement excludes, which is how an
    // employer counts as expired here.
    const qint64 gone = db.addEmployer({{"Title", "Gone"}, {"Password", "out"}});
    const qint64 dry = db.addEmployer({{"Title", "Dry"}});
    db.addJob(acme, {{"Job", "Driver"},
                     {"Requests", 2},
                     {"Location", "Paris"},
                     {"Degree", 3},
                     {"Major", "Physics"},
                     {"Notes", "Day shift"},
                     {"Shift1", true},
                     {"Shift2", false},
                     {"Sex", "Male"}});
    // With no requests left, Cook fails the condition Requests > 0 and is reachable only through a
    // statement without it.
    db.addJob(acme, {{"Job", "Cook"}, {"Requests", 0}, {"Filled", 1}, {"Degree", 1}, {"Major", "Cooking"}});
    // Welder is given no degree, which later makes the join in kJobInfo drop the job.
    db.addJob(acme, {{"Job", "Welder"}, {"Location", "Rome"}, {"Notes", "Nights"}, {"Shift3", true}});
    db.addJob(beta, {{"Job", "Baker"}, {"Requests", 3}, {"Location", "Paris"}, {"Salary", 900}});
    db.addJob(gone, {{"Job", "Painter"}, {"Location", "Paris"}, {"Degree", 2}, {"Major", "Art"}});
    db.addJob(dry, {{"Job", "Mason"}, {"Requests", 0}});
}

// The join keeps only jobs whose degree exists in Degree, and it puts no condition on Requests, so
// filled jobs are found as well.
const QString kJobInfo = QStringLiteral("select * from Job, Degree where Degree.ID=Job.Degree;");

// The rows a view shows that keeps the cells it has read and learns of changes only
// from the model's signals: a row the model changes without saying so stays stale here.
class ShownRows : public QObject
{
public:
    // Takes its first copy before connecting, so that copy is not counted as a reset. After that
    // the copy changes only when a signal arrives.
    explicit ShownRows(const QAbstractItemModel* model) : m_model(model)
    {
        readAll();
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            ++resets;
            readAll();
        });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            // The signal comes after the rows are in the model, so they can be read at once. Going
            // upwards keeps positions right: for rows 2 to 3, row 2 is put in before row 3.
            for (int row = first; row <= last; ++row)
                m_rows.insert(row, read(row));
        });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) { m_rows.remove(first, last - first + 1); });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    // Rereads whole rows and ignores which columns were named. The rows must
                    // already have been announced, since the copy is indexed directly.
                    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                        m_rows[row] = read(row);
                });
    }

    QList<QStringList> rows() const { return m_rows; }
    QStringList column(int c) const
    {
        QStringList cells;
        // value() gives an empty string for a column the row does not have, where indexing would
        // stop the test.
        for (const QStringList& row : m_rows)
            cells << row.value(c);
        return cells;
    }
    // Counts full resets. The tests expect 0 here, because a reset would also bring the copy up to
    // date and hide the difference from an update in place.
    int resets = 0;

private:
    // Reads through data() with the default display role, so the copy holds the text a view would
    // draw.
    QStringList read(int row) const
    {
        QStringList cells;
        for (int column = 0; column < m_model->columnCount(); ++column)
            cells << m_model->index(row, column).data().toString();
        return cells;
    }
    void readAll()
    {
        m_rows.clear();
        for (int row = 0; row < m_model->rowCount(); ++row)
            m_rows << read(row);
    }

    // Not owned. The connections end by themselves when either side is destroyed, but the model
    // must still exist whenever a row is read.
    const QAbstractItemModel* m_model;
    QList<QStringList> m_rows;
};

// One set of browse settings as a value, so it can travel in a data table and be altered before
// use. The defaults let a designated initialiser name only what differs from a plain list.
struct Context {
    QString role{};
    QString caption{};
    bool jobSelect = false;
    QString recordFilter{};
    Statement jobSql{};
    QString jobFilter{};
    bool results = false;
    bool reportView = false;
    bool unlocked = false;

    // Overwrites the shared global state, so it has to be called again before a further showing
    // with other settings.
    void apply() const
    {
        GlobalState& g = Global();
        g.UserRole = role;
        // Reset first and assign afterwards, so that the values of this context are the ones left
        // standing.
        g.ResetBrowseContext();
        g.ListCaption = caption;
        g.JobSelectMode = jobSelect;
        g.RecordFilter = recordFilter;
        g.JobSql = jobSql;
        g.JobFilter = jobFilter;
        g.ResultsMode = results;
        g.ReportView = reportView;
        g.ContactsUnlocked = unlocked;
    }
};

// The contexts as the callers set them.
Context operatorsList()
{
    return {.role = "SysAdmin"};
}

// Limited to Acme, whose open jobs are Driver and Welder.
Context jobSelection()
{
    return {.role = "Employer", .caption = "Job selection", .jobSelect = true, .recordFilter = "ID = 1"};
}

// The values fill the placeholder for the location. Paris finds Driver, Baker and Painter in order
// of ID; Painter is among them because the statement looks only at jobs, not at whether the
// employer has expired.
Context searchResults(const QVariantList& values = {"Paris"})
{
    return {.role = "Employee",
            .caption = "Search results",
            .jobSql = Statement("select * from Job where Requests > 0 and Location = ? order by ID;", values),
            .results = true};
}

// A report on one job: results mode makes the job lead, and the filter cuts the joined statement
// down to the given ID.
Context jobInfo(int jobId, const QString& role, bool unlocked)
{
    return {.role = role,
            .jobSql = Statement(kJobInfo),
            .jobFilter = "ID=" + QString::number(jobId),
            .results = true,
            .reportView = true,
            .unlocked = unlocked};
}

} // namespace

// Lets QtTest carry a Context in its data tables. The macro has to stand outside the unnamed
// namespace and after the complete type.
Q_DECLARE_METATYPE(Context)

// The employers and jobs browser in each mode its callers select, with its two
// lists linked one way or the other.
class TestEmployersBrowser : public QObject
{
    Q_OBJECT

private slots:
    void constructionReadsNothing();
    void modes_data();
    void modes();
    void closing_data();
    void closing();
    void employerLeadsOutsideResults();
    void jobsFollowTheEmployerInPlace();
    void jobLeadsInResults();
    void lockedContactsAreEmpty_data();
    void lockedContactsAreEmpty();
    void noJobFound();
    void jobSelectionWithoutOpenJobs();
    void screenshots();
};

void TestEmployersBrowser::constructionReadsNothing()
{
    TestDatabase db;
    TEmployersList w;
    auto* er = w.findChild<Query*>("ErQuery");
    auto* job = w.findChild<Query*>("JobQuery");
    // Both pointers are checked first, since the following lines use them without a further test.
    QVERIFY(er && job);
    QVERIFY(!er->isOpen() && !job->isOpen());
    QVERIFY(er->isFiltered() && job->isFiltered());
    // These are the statements in force when a context brings none of its own: expired employers
    // and jobs without open requests are left out.
    QCOMPARE(er->statement().text, "select * from Employer where Employer.\"Password\"<>'out';");
    QCOMPARE(job->statement().text, "select * from Job where Requests > 0;");
}

// The employers and jobs columns state what is listed on opening, so the list that follows holds
// only what belongs to the leading list's first row.
void TestEmployersBrowser::modes_data()
{
    QTest::addColumn<Context>("context");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("employers");
    QTest::addColumn<QStringList>("jobs");
    QTest::addColumn<QString>("okText");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("contact");
    QTest::addColumn<QString>("focus");

    // Acme is current on opening, hence only its open jobs: Cook has no requests left, and Baker
    // belongs to Beta.
    QTest::newRow("operator's list: expired employer left out")
        << operatorsList() << "Employers" << QStringList{"Acme", "Beta", "Dry"}
        << QStringList{"Driver", "Welder"} << "OK" << false << false << true << "ErGrid";
    QTest::newRow("own profile") << Context{.role = "Employer",
                                            .caption = "Beta - Profile",
                                            .recordFilter = "ID = 2"}
                                 << "Beta - Profile" << QStringList{"Beta"} << QStringList{"Baker"} << "OK"
                                 << false << false << true << "ErGrid";
    // The one mode in these rows where OK reads Select and a Cancel button is visible.
    QTest::newRow("job selection") << jobSelection() << "Job selection" << QStringList{"Acme"}
                                   << QStringList{"Driver", "Welder"} << "Select" << true << false << true
                                   << "JobGrid";
    // The job leads here. Driver is the first hit, so the employer list holds Acme alone, although
    // Beta also offers a job in Paris.
    QTest::newRow("search results") << searchResults() << "Search results" << QStringList{"Acme"}
                                    << QStringList{"Driver", "Baker", "Painter"} << "OK" << false << true
                                    << false << "JobGrid";
    // Cook is found although it is filled, since the report's statement has no condition on open
    // requests.
    QTest::newRow("Job Info of a filled job for the operator")
        << jobInfo(2, "SysAdmin", false) << "Employers" << QStringList{"Acme"} << QStringList{"Cook"} << "OK"
        << false << false << true << "JobGrid";
    QTest::newRow("Job Info hides contacts from a job seeker")
        << jobInfo(1, "Employee", false) << "Employers" << QStringList{"Acme"} << QStringList{"Driver"}
        << "OK" << false << false << false << "JobGrid";
    // Same job and role as the row before; only the unlocked flag differs, and with it the contact
    // group.
    QTest::newRow("Job Info after an acceptance shows contacts")
        << jobInfo(1, "Employee", true) << "Employers" << QStringList{"Acme"} << QStringList{"Driver"} << "OK"
        << false << false << true << "JobGrid";
    // Painter has a degree and survives the join, but its employer is excluded as expired, so the
    // job stands beside an empty employer list.
    QTest::newRow("Job Info of an expired employer's job")
        << jobInfo(5, "SysAdmin", false) << "Employers" << QStringList{} << QStringList{"Painter"} << "OK"
        << false << false << true << "JobGrid";
    // Welder has no degree, so the join returns nothing and the caption says so, even though job 3
    // exists.
    QTest::newRow("Job Info of a job without degree")
        << jobInfo(3, "SysAdmin", false) << "No job found" << QStringList{} << QStringList{} << "OK" << false
        << false << true << "JobGrid";
}

void TestEmployersBrowser::modes()
{
    QFETCH(Context, context);
    QFETCH(QString, caption);
    QFETCH(QStringList, employers);
    QFETCH(QStringList, jobs);
    QFETCH(QString, okText);
    QFETCH(bool, cancel);
    QFETCH(bool, accept);
    QFETCH(bool, contact);
    QFETCH(QString, focus);

    TestDatabase db;
    addEmployers(db);
    UiScript ui;
    TEmployersList w;
    // Must come before showModal, because the window takes its mode from the global state when it
    // is shown.
    context.apply();
    qint64 firstJob = 0;
    // The list that follows the other is read once, under the link: never first under
    // the showing's own filter or none.
    const QString led = context.results ? "from Employer" : "from Job where Requests > 0";
    int ledReads = 0;
    Fetch::setStatementObserver([&](const Statement& statement) {
        // The comparison adds 1 for a matching statement. Those ending in WHERE FALSE cannot
        // return rows, so they do not count as a read of the list.
        ledReads += statement.text.contains(led) && !statement.text.endsWith(" WHERE FALSE");
    });
    ui.onModal("TEmployersList", [&](Window&) {
        // Taken off before the checks, so the count covers only the opening. It also refers to
        // local variables of this test and must not outlive them.
        Fetch::setStatementObserver({});
        QCOMPARE(ledReads, 1);
        QCOMPARE(w.windowTitle(), caption);
        QCOMPARE(column(grid(w, "ErGrid"), 1), employers);
        QCOMPARE(column(grid(w, "JobGrid"), 1), jobs);
        QCOMPARE(child<QPushButton>(w, "OKButton")->text(), okText);
        QVERIFY(child<QPushButton>(w, "OKButton")->isVisible());
        QCOMPARE(child<QPushButton>(w, "CancelButton")->isVisible(), cancel);
        QCOMPARE(child<QPushButton>(w, "AcceptButton")->isVisible(), accept);
        QCOMPARE(child<QWidget>(w, "ContGroup")->isVisible(), contact);
        QCOMPARE(w.focusWidget(), grid(w, focus));
        // With an empty list this comes out as 0, which is then also the expected SelectedJobID,
        // as in the report on a job without degree.
        firstJob = grid(w, "JobGrid")->model()->index(0, 0).data().toLongLong();
        w.OKButtonClick();
    });
    QCOMPARE(w.showModal(), context.jobSelect ? 4 : 1);
    QCOMPARE(Global().SelectedJobID, firstJob);
    // Closing with OK reports the current job but no employer.
    QCOMPARE(Global().SelectedEmployerID, 0);
    QVERIFY(ui.problems.isEmpty());
    QVERIFY(ui.messages.isEmpty());
}

// The second job is Welder (3) under Acme outside results, and Baker (4) of Beta (2) in the search
// results.
void TestEmployersBrowser::closing_data()
{
    QTest::addColumn<Context>("context");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("jobId");
    QTest::addColumn<int>("employerId");

    // Each case first moves to the second job of the list.
    QTest::newRow("list: OK") << operatorsList() << "ok" << 1 << 3 << 0;
    QTest::newRow("list: Enter") << operatorsList() << "enter" << 1 << 3 << 0;
    QTest::newRow("list: Esc presses OK") << operatorsList() << "esc" << 1 << 3 << 0;
    // The close box gives 2 and hands over no job, unlike OK, Enter and Esc in the same mode.
    QTest::newRow("list: close box") << operatorsList() << "close" << 2 << 0 << 0;
    QTest::newRow("selection: Select") << jobSelection() << "ok" << 4 << 3 << 0;
    QTest::newRow("selection: Enter") << jobSelection() << "enter" << 4 << 3 << 0;
    // With a Cancel button on screen, Esc belongs to it and the selection is dropped; in the other
    // modes Esc acts as OK and keeps the job.
    QTest::newRow("selection: Esc presses Cancel") << jobSelection() << "esc" << -1 << 0 << 0;
    QTest::newRow("selection: Cancel") << jobSelection() << "cancel" << -1 << 0 << 0;
    QTest::newRow("selection: close box") << jobSelection() << "close" << 2 << 0 << 0;
    // The one case here that names an employer as well: job 4 together with its employer 2.
    QTest::newRow("results: Accept") << searchResults() << "accept" << 3 << 4 << 2;
    QTest::newRow("results: OK") << searchResults() << "ok" << 1 << 4 << 0;
    QTest::newRow("results: Esc") << searchResults() << "esc" << 1 << 4 << 0;
}

void TestEmployersBrowser::closing()
{
    QFETCH(Context, context);
    QFETCH(QString, how);
    QFETCH(int, result);
    QFETCH(int, jobId);
    QFETCH(int, employerId);

    TestDatabase db;
    addEmployers(db);
    UiScript ui;
    TEmployersList w;
    context.apply();
    ui.onModal("TEmployersList", [&](Window&) {
        QTableView* jobs = grid(w, "JobGrid");
        // Off the first row, so a window that always reported the first job would be caught.
        jobs->selectRow(1);
        endWindow(w, jobs, how, {{"ok", "OKButton"}, {"accept", "AcceptButton"}, {"cancel", "CancelButton"}});
    });
    QCOMPARE(w.showModal(), result);
    QCOMPARE(Global().SelectedJobID, jobId);
    QCOMPARE(Global().SelectedEmployerID, employerId);
    QVERIFY(ui.problems.isEmpty());
}

// Checks that selecting an employer relinks the job list and its details, while selecting a job
// leaves the employer list alone.
void TestEmployersBrowser::employerLeadsOutsideResults()
{
    TestDatabase db;
    addEmployers(db);
    UiScript ui;
    TEmployersList w;
    operatorsList().apply();
    ui.onModal("TEmployersList", [&](Window&) {
        QTableView* employers = grid(w, "ErGrid");
        QTableView* jobs = grid(w, "JobGrid");
        // For each employer: address, open jobs, and the requests of the first job. Dry was added
        // without an address and shows the default one; with no open job its requests field is
        // blank.
        const QList<std::tuple<QString, QStringList, QString>> rows = {
            {"2 High St", {"Driver", "Welder"}, "2"}, {"7 Low Rd", {"Baker"}, "3"}, {"2 High St", {}, ""}};
        // Going down and back up reaches Beta from both sides and returns to Acme after the empty
        // list of Dry.
        for (const int r : {0, 1, 2, 1, 0}) {
            employers->selectRow(r);
            const auto& [address, jobList, requests] = rows[r];
            QCOMPARE(w.findChild<Query*>("ErQuery")->position(), r);
            QCOMPARE(text(w, "AddressBox"), address);
            QCOMPARE(column(jobs, 1), jobList);
            QCOMPARE(text(w, "DBEdit5"), requests);
            // The relinked job list selects its first row, the job the details show.
            QCOMPARE(jobs->selectionModel()->isRowSelected(0), !jobList.isEmpty());
        }
        // Moving through the jobs changes the details and leaves the employer.
        jobs->selectRow(1);
        // Welder is now current. It has no degree, so that field must be blank instead of keeping
        // Driver's 3.
        QCOMPARE(text(w, "DBMemo1"), "Nights");
        QCOMPARE(text(w, "DBEdit4"), "Rome");
        QCOMPARE(text(w, "DBEdit6"), "");
        QVERIFY(child<QCheckBox>(w, "ShiftBox3")->isChecked());
        QCOMPARE(column(employers, 1), (QStringList{"Acme", "Beta", "Dry"}));
        // Back to Driver, where the night shift box must be cleared again and the degree and major
        // must return.
        jobs->selectRow(0);
        QCOMPARE(text(w, "DBMemo1"), "Day shift");
        QCOMPARE(text(w, "DBEdit6"), "3");
        QCOMPARE(text(w, "DBEdit7"), "Physics");
        QCOMPARE(text(w, "SexBox"), "Male");
        QVERIFY(child<QCheckBox>(w, "ShiftBox1")->isChecked());
        QVERIFY(!child<QCheckBox>(w, "ShiftBox3")->isChecked());
        w.OKButtonClick();
    });
    w.showModal();
    QVERIFY(ui.problems.isEmpty());
}

// Walks through employers with 3, 2, 1 and 0 open jobs and back, so the job list shrinks and grows
// by one row at a time, and checks that this happens without a model reset.
void TestEmployersBrowser::jobsFollowTheEmployerInPlace()
{
    TestDatabase db;
    const qint64 acme = db.addEmployer({{"Title", "Acme"}});
    const qint64 dale = db.addEmployer({{"Title", "Dale"}});
    const qint64 beta = db.addEmployer({{"Title", "Beta"}});
    const qint64 dry = db.addEmployer({{"Title", "Dry"}});
    // The request counts differ from job to job, so the number in the details tells which job is
    // current.
    const qint64 driver = db.addJob(acme, {{"Job", "Driver"}, {"Requests", 2}});
    const qint64 cook = db.addJob(acme, {{"Job", "Cook"}, {"Requests", 1}});
    const qint64 welder = db.addJob(acme, {{"Job", "Welder"}, {"Requests", 3}});
    const qint64 miller = db.addJob(dale, {{"Job", "Miller"}, {"Requests", 6}});
    const qint64 tanner = db.addJob(dale, {{"Job", "Tanner"}, {"Requests", 7}});
    const qint64 baker = db.addJob(beta, {{"Job", "Baker"}, {"Requests", 4}});
    // Mason has no open request, so Dry contributes the empty list at the end of the walk.
    db.addJob(dry, {{"Job", "Mason"}, {"Requests", 0}});
    // A job as the grid shows it, ID and then title. Whole rows are compared, so the grid must
    // have exactly these two columns.
    const auto job = [](qint64 id, const QString& title) { return QStringList{QString::number(id), title}; };
    const QList<QStringList> acmeJobs = {job(driver, "Driver"), job(cook, "Cook"), job(welder, "Welder")};
    const QList<QStringList> daleJobs = {job(miller, "Miller"), job(tanner, "Tanner")};
    const QList<QStringList> betaJobs = {job(baker, "Baker")};
    UiScript ui;
    TEmployersList w;
    operatorsList().apply();
    ui.onModal("TEmployersList", [&](Window&) {
        QTableView* employers = grid(w, "ErGrid");
        QTableView* jobs = grid(w, "JobGrid");
        // Checks throughout the walk that the model's signals agree with its contents, and reports
        // a mismatch as a test failure.
        QAbstractItemModelTester consistent(jobs->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Created once the window is open, so whatever filled the list for the showing does not
        // count as a reset.
        ShownRows shown(jobs->model());
        // Presses a key in the employer list and checks the jobs that result. The expected rows
        // are compared with the copy built from signals, and the row count with the model itself.
        const auto movesTo = [&](Qt::Key key, const QList<QStringList>& expected, const QString& requests) {
            QTest::keyClick(employers, key);
            QCOMPARE(shown.rows(), expected);
            QCOMPARE(jobs->model()->rowCount(), expected.size());
            // The first job is current, selected and shown in the details.
            QCOMPARE(w.findChild<Query*>("JobQuery")->position(), 0);
            // An empty list has no row to select, yet the query's position is still expected to be
            // 0.
            QCOMPARE(jobs->selectionModel()->isRowSelected(0), !expected.isEmpty());
            QCOMPARE(jobs->selectionModel()->selectedRows().size(), expected.isEmpty() ? 0 : 1);
            QCOMPARE(text(w, "DBEdit5"), requests);
            // Relinking the jobs must not pull the focus out of the employer list while the user
            // moves through it.
            QCOMPARE(w.focusWidget(), employers);
        };
        QCOMPARE(shown.rows(), acmeJobs);
        // The job on screen is the third, a place the next employer's two jobs do not reach.
        jobs->selectRow(2);
        // Welder has 3 requests, which confirms that the third row is current before the list
        // shrinks to two.
        QCOMPARE(text(w, "DBEdit5"), "3");
        employers->setFocus();
        movesTo(Qt::Key_Down, daleJobs, "6");
        movesTo(Qt::Key_Down, betaJobs, "4");
        movesTo(Qt::Key_Down, {}, "");
        movesTo(Qt::Key_Up, betaJobs, "4");
        movesTo(Qt::Key_Up, daleJobs, "6");
        movesTo(Qt::Key_Up, acmeJobs, "2");
        // Another desk renames and raises the first job and fills the last.
        db.onOtherDesk({QString("UPDATE Job SET Job = 'Lorry Driver', Requests = 5 WHERE ID = %1").arg(driver),
                        QString("UPDATE Job SET Requests = 0 WHERE ID = %1").arg(welder)});
        // The changes made elsewhere must show on returning to Acme, so first the test moves away
        // to Dale.
        movesTo(Qt::Key_Down, daleJobs, "6");
        // Driver appears under its new title with 5 requests, and Welder is gone because it has
        // none left. A list kept from the earlier visit would still hold three rows.
        movesTo(Qt::Key_Up, {job(driver, "Lorry Driver"), job(cook, "Cook")}, "5");
        // The rows were read in place: the grid was never reset.
        QCOMPARE(shown.resets, 0);
        w.OKButtonClick();
    });
    w.showModal();
    // The walk ended on Acme's first job, and that is the one OK reports.
    QCOMPARE(Global().SelectedJobID, int(driver));
    QVERIFY(ui.problems.isEmpty());
}

// The reverse link: selecting a job brings up its employer, and Accept works only where there is
// an employer to name.
void TestEmployersBrowser::jobLeadsInResults()
{
    TestDatabase db;
    addEmployers(db);
    UiScript ui;
    TEmployersList w;
    Context context = searchResults();
    context.role = "SysAdmin"; // so the employer's contact group is on screen
    context.apply();
    ui.onModal("TEmployersList", [&](Window&) {
        QTableView* employers = grid(w, "ErGrid");
        QTableView* jobs = grid(w, "JobGrid");
        auto* accept = child<QPushButton>(w, "AcceptButton");
        ShownRows shownEmployers(employers->model());
        // One entry per hit: Driver, Baker and Painter. Baker has no notes, and Painter's employer
        // has expired, so employer and address are empty and Accept is off.
        const QList<std::tuple<QStringList, QString, QString, bool>> rows = {
            {{"Acme"}, "2 High St", "Day shift", true},
            {{"Beta"}, "7 Low Rd", "", true},
            {{}, "", "", false}};
        for (const int r : {0, 1, 2, 1, 0}) {
            jobs->selectRow(r);
            const auto& [employer, address, notes, acceptable] = rows[r];
            QCOMPARE(w.findChild<Query*>("JobQuery")->position(), r);
            QCOMPARE(column(employers, 1), employer);
            // The copy is compared too, so an employer row replaced without a signal would show up
            // as stale.
            QCOMPARE(shownEmployers.column(1), employer);
            QCOMPARE(text(w, "AddressBox"), address);
            QCOMPARE(text(w, "DBMemo1"), notes);
            // The expired employer of the third job cannot be named in a request.
            QCOMPARE(accept->isEnabled(), acceptable);
        }
        // The employer's row was read in place on each move.
        QCOMPARE(shownEmployers.resets, 0);
        jobs->selectRow(2);
        // A direct call goes past the disabled button. The handler must refuse by itself, leaving
        // the window open for the accepted job that follows.
        w.AcceptButtonClick();
        QVERIFY(!w.isClosed());
        jobs->selectRow(0);
        w.AcceptButtonClick();
    });
    // Only the second Accept closes the window, and it names Driver (1) and its employer Acme (1).
    QCOMPARE(w.showModal(), 3);
    QCOMPARE(Global().SelectedJobID, 1);
    QCOMPARE(Global().SelectedEmployerID, 1);
    QVERIFY(ui.problems.isEmpty());
}

void TestEmployersBrowser::lockedContactsAreEmpty_data()
{
    QTest::addColumn<Context>("context");
    QTest::addColumn<QStringList>("addresses"); // of each job's employer, when shown
    QTest::addColumn<bool>("shown");

    const QStringList listed = {"2 High St", "7 Low Rd", ""}; // Painter's employer has expired
    // The same hits as for the job seeker, so the role alone decides whether the contacts appear.
    Context forOperator = searchResults();
    forOperator.role = "SysAdmin";
    QTest::newRow("search results for a job seeker") << searchResults() << listed << false;
    QTest::newRow("search results for the operator") << forOperator << listed << true;
    // The report is limited to job 1, so there is a single address to expect.
    QTest::newRow("Job Info before an acceptance")
        << jobInfo(1, "Employee", false) << QStringList{"2 High St"} << false;
    QTest::newRow("Job Info after an acceptance")
        << jobInfo(1, "Employee", true) << QStringList{"2 High St"} << true;
}

void TestEmployersBrowser::lockedContactsAreEmpty()
{
    QFETCH(Context, context);
    QFETCH(QStringList, addresses);
    QFETCH(bool, shown);

    TestDatabase db;
    addEmployers(db);
    UiScript ui;
    TEmployersList w;
    // Between two operator's lists, so that contacts left from the first showing, or
    // withholding that outlasts its own showing, would be noticed.
    for (const Context& showing : {operatorsList(), context, operatorsList()}) {
        // The operator's lists are not results showings and must show contacts; for the one
        // between them the data row decides.
        const bool contacts = !showing.results || shown;
        showing.apply();
        ui.onModal("TEmployersList", [&](Window&) {
            QCOMPARE(child<QWidget>(w, "ContGroup")->isVisible(), contacts);
            // The rows to step through are those of the list that leads in this mode.
            QTableView* leading = grid(w, showing.results ? "JobGrid" : "ErGrid");
            // Outside results there is an address per employer in the order Acme, Beta, Dry, the
            // last one being the default.
            const QStringList expected =
                showing.results ? addresses : QStringList{"2 High St", "7 Low Rd", "2 High St"};
            // A report has one row, so only row 0 can be selected; the longer walk would run past
            // the end of the list.
            const QList<int> moves = expected.size() == 1 ? QList<int>{0} : QList<int>{0, 1, 2, 1, 0};
            for (const int r : moves) {
                leading->selectRow(r);
                const QString address = contacts ? expected[r] : QString();
                QCOMPARE(text(w, "AddressBox"), address);
                // The phone number is blank whenever the address is: when contacts are withheld,
                // and for the job whose employer has expired. The other employers share the
                // default number.
                QCOMPARE(text(w, "PhoneNoBox"), address.isEmpty() ? QString() : "555-0202");
            }
            w.OKButtonClick();
        });
        w.showModal();
    }
    QVERIFY(ui.problems.isEmpty());
}

// An empty search must clear both lists and the details, and must still be closable with OK.
void TestEmployersBrowser::noJobFound()
{
    TestDatabase db;
    addEmployers(db);
    UiScript ui;
    TEmployersList w;
    // A first showing leaves details that must not survive into the empty one.
    operatorsList().apply();
    ui.onModal("TEmployersList", [&](Window&) { w.OKButtonClick(); });
    w.showModal();

    // No job is located there, so the leading list is empty and there is no employer to look up
    // either.
    searchResults({"Nowhere"}).apply();
    ui.onModal("TEmployersList", [&](Window&) {
        QCOMPARE(w.windowTitle(), "No job found");
        QCOMPARE(grid(w, "ErGrid")->model()->rowCount(), 0);
        QCOMPARE(grid(w, "JobGrid")->model()->rowCount(), 0);
        for (const char* name : {"DBEdit5", "DBMemo1", "DBEdit4", "DBEdit6", "AddressBox"})
            QCOMPARE(text(w, name), QString());
        QVERIFY(!child<QCheckBox>(w, "ShiftBox2")->isChecked());
        QVERIFY(child<QPushButton>(w, "AcceptButton")->isVisible());
        // Accept stays visible, as in other search results, but is disabled since there is no job
        // to name.
        QVERIFY(!child<QPushButton>(w, "AcceptButton")->isEnabled());
        w.AcceptButtonClick();
        QVERIFY(!w.isClosed());
        w.OKButtonClick();
    });
    QCOMPARE(w.showModal(), 1);
    // OK still gives its usual result, so the empty outcome shows only in the two IDs being 0.
    QCOMPARE(Global().SelectedJobID, 0);
    QCOMPARE(Global().SelectedEmployerID, 0);
    QVERIFY(ui.problems.isEmpty());
}

void TestEmployersBrowser::jobSelectionWithoutOpenJobs()
{
    TestDatabase db;
    addEmployers(db);
    UiScript ui;
    TEmployersList w;
    Context context = jobSelection();
    // Points the selection at Dry instead of Acme, the employer whose only job has no open
    // requests.
    context.recordFilter = "ID = 4";
    context.apply();
    ui.onModal("TEmployersList", [&](Window&) {
        QCOMPARE(column(grid(w, "ErGrid"), 1), QStringList{"Dry"});
        QCOMPARE(grid(w, "JobGrid")->model()->rowCount(), 0);
        // The caller's caption stays, because the "No job found" caption belongs to results
        // showings.
        QCOMPARE(w.windowTitle(), "Job selection");
        w.OKButtonClick();
    });
    // Select ends with 4 even on an empty list, so the result alone does not mean that a job was
    // chosen; SelectedJobID is 0.
    QCOMPARE(w.showModal(), 4);
    QCOMPARE(Global().SelectedJobID, 0);
    QVERIFY(ui.problems.isEmpty());
}

void TestEmployersBrowser::screenshots()
{
    TestDatabase db;
    addEmployers(db);
    UiScript ui;
    TEmployersList w;
    // Each pair joins a mode to the name of its picture, and the names must differ because the
    // window is the same.
    const QList<std::pair<Context, QString>> shots = {{operatorsList(), "TEmployersList"},
                                                      {jobSelection(), "TEmployersList-JobSelection"},
                                                      {searchResults(), "TEmployersList-SearchResults"}};
    for (const auto& [context, name] : shots) {
        context.apply();
        // The script captures the loop's variables by reference, which works because showModal
        // runs it before this pass of the loop ends.
        ui.onModal("TEmployersList", [&](Window&) {
            TestSupport::checkScreenshot(w, name);
            w.OKButtonClick();
        });
        w.showModal();
    }
    QVERIFY(ui.problems.isEmpty());
}

KARVEL_TEST_MAIN(TestEmployersBrowser)
#include "tst_employersbrowser.moc"
