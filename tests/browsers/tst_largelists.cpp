#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "database/Database.h"
#include "database/Query.h"
#include "session/Global.h"
#include "support/TestSupport.h"
#include "ui/QueryGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTest>
#include <memory>

using TestSupport::column;
using TestSupport::grid;
using TestSupport::TestDatabase;
using TestSupport::UiScript;

namespace {

// `n` waiting job seekers, IDs 1..n; job seeker i lives in one or two cities named
// after i and holds one certificate whose major names i.
void addJobSeekers(TestDatabase& db, int n)
{
    const QString numbers = "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                            QString::number(n) + ") ";
    db.exec(numbers + "insert into Employee (\"First Name\", \"Last Name\", Age, Married, Found) "
                      "select 'First' || i, 'Last' || i, 20 + i % 40, i % 2 = 1, FALSE from n");
    db.exec(numbers + "insert into Employee_City (EmployeeID, City) select i, 'B' || i from n");
    db.exec(numbers + "insert into Employee_City (EmployeeID, City) select i, 'A' || i from n where i % 3 = 0");
    db.exec(numbers + "insert into Employee_Degree (EmployeeID, DegreeID, Major) "
                      "select i, 1 + i % 5, 'Major' || i from n");
}

QStringList citiesOf(qint64 id)
{
    return id % 3 == 0 ? QStringList{"A" + QString::number(id), "B" + QString::number(id)}
                       : QStringList{"B" + QString::number(id)};
}

void showOperatorsList(Window& w, UiScript& ui, const std::function<void()>& action)
{
    GlobalState& g = Global();
    g.UserRole = "SysAdmin";
    g.ResetBrowseContext();
    ui.onModal(w.objectName(), [&](Window&) {
        action();
        w.close();
    });
    w.showModal();
    QVERIFY(ui.problems.isEmpty());
}

// A grid shown over a query of its own, which the test opens.
struct ShownGrid {
    Query query;
    QueryGrid grid;

    ShownGrid(Query::Reading reading, const QString& statement, QList<QueryTableModel::Column> columns,
              int windowRows = QueryTableModel::kWindowRows)
        : grid(nullptr, "Grid", "Job seekers", query, std::move(columns))
    {
        query.setReading(reading, "ID");
        query.setStatement({statement});
        grid.setWindowRows(windowRows);
        grid.resize(400, 300);
        grid.show();
    }
};

// Collects the regions a widget repaints.
struct PaintedRegion : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// What a window shows (the offscreen platform's picture of it, as painted so far) is
// what painting it whole now shows.
bool showsWhatAWholePaintShows(QWidget& window)
{
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    return shown == window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Lists of thousands of rows, read as they are reached: every row shows its own
// details, the end is reached from the keyboard and the scroll bar, and rows that
// another desk changes never mix one record's details into another's.
class TestLargeLists : public QObject
{
    Q_OBJECT

private slots:
    void walkingJobSeekersToTheEnd();
    void walkingEmployersToTheEnd();
    void ctrlEndAndCtrlHome();
    void scrollingToTheEndReachesTheLastRow();
    void rowsChangedByAnotherDesk();
    void walkWhileAnotherDeskChangesTheList_data();
    void walkWhileAnotherDeskChangesTheList();
    void rowsThatCannotBeReadWhilePainting();
    void aListLongerThanTheGridsWindow();
    void resultsGoneAroundTheGridsWindow();
    void aMoveRepaintsWhatItChanged();
    void movesLeaveWhatAWholePaintShows_data();
    void movesLeaveWhatAWholePaintShows();
    void rowsReadIntoViewArePainted();
};

void TestLargeLists::walkingJobSeekersToTheEnd()
{
    constexpr int kRows = 10000;
    TestDatabase db;
    addJobSeekers(db, kRows);
    UiScript ui;
    TEmployeesList w;
    showOperatorsList(w, ui, [&] {
        auto* query = w.findChild<Query*>("Query");
        auto* cities = w.findChild<Query*>("CityQuery");
        auto* certificates = w.findChild<Query*>("DegreeQuery");
        QVERIFY(query->rowCount() < kRows); // only what is shown has been read
        qint64 expected = 1;
        for (query->first(); !query->eof(); query->next(), ++expected) {
            const qint64 id = query->readInt("ID");
            QCOMPARE(id, expected);
            QCOMPARE(query->readText("First Name"), "First" + QString::number(id));
            QStringList shown;
            for (cities->first(); !cities->eof(); cities->next())
                shown << cities->readText("City");
            QCOMPARE(shown, citiesOf(id));
            QCOMPARE(certificates->rowCount(), 1);
            QCOMPARE(certificates->readText("Major"), "Major" + QString::number(id));
            if (id % 997 == 0) // what the grids show, now and then
                QCOMPARE(column(grid(w, "DBGrid2"), 0), citiesOf(id));
        }
        QCOMPARE(expected, kRows + 1);
        QVERIFY(query->eof());
        QCOMPARE(query->readInt("ID"), kRows);
        QCOMPARE(query->rowCount(), kRows);
        QCOMPARE(grid(w, "DBGrid1")->model()->rowCount(), kRows);
        QCOMPARE(grid(w, "DBGrid1")->currentIndex().row(), kRows - 1);
    });
}

void TestLargeLists::walkingEmployersToTheEnd()
{
    constexpr int kRows = 10000;
    TestDatabase db;
    const QString numbers = "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                            QString::number(kRows) + ") ";
    db.exec(numbers + "insert into Employer (Title, \"Password\") select 'Employer' || i, 'x' from n");
    // Job k belongs to employer k; every fourth employer has a second job and
    // every seventh a filled one, which the list leaves out.
    db.exec(numbers + "insert into Job (EmployerID, Requests, Job) select i, 1, 'Job of ' || i from n");
    db.exec(numbers + "insert into Job (EmployerID, Requests, Job) select i, 2, 'Also ' || i from n where i % 4 = 0");
    db.exec(numbers + "insert into Job (EmployerID, Requests, Job) select i, 0, 'Gone ' || i from n where i % 7 = 0");
    UiScript ui;
    TEmployersList w;
    showOperatorsList(w, ui, [&] {
        auto* employers = w.findChild<Query*>("ErQuery");
        auto* jobs = w.findChild<Query*>("JobQuery");
        qint64 expected = 1;
        for (employers->first(); !employers->eof(); employers->next(), ++expected) {
            const qint64 id = employers->readInt("ID");
            QCOMPARE(id, expected);
            QStringList shown;
            for (jobs->first(); !jobs->eof(); jobs->next()) {
                QCOMPARE(jobs->readInt("EmployerID"), id);
                shown << jobs->readText("Job");
            }
            QStringList own{"Job of " + QString::number(id)};
            if (id % 4 == 0)
                own << "Also " + QString::number(id);
            QCOMPARE(shown, own);
        }
        QCOMPARE(expected, kRows + 1);
        QCOMPARE(employers->readInt("ID"), kRows);
        QCOMPARE(employers->rowCount(), kRows);
    });
}

void TestLargeLists::ctrlEndAndCtrlHome()
{
    constexpr int kRows = 3000;
    TestDatabase db;
    addJobSeekers(db, kRows);
    db.exec("update Employee set Found = TRUE where ID > ?", {kRows - 5}); // the last waiting one is kRows - 5
    UiScript ui;
    TEmployeesList w;
    showOperatorsList(w, ui, [&] {
        QTableView* list = grid(w, "DBGrid1");
        auto* query = w.findChild<Query*>("Query");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(query->rowCount(), kRows - 5);
        QCOMPARE(query->readInt("ID"), kRows - 5);
        QCOMPARE(list->currentIndex().row(), kRows - 6);
        QCOMPARE(list->model()->index(kRows - 6, 0).data().toString(), QString::number(kRows - 5));
        QCOMPARE(column(grid(w, "DBGrid2"), 0), citiesOf(kRows - 5));
        // Up from the end reads the rows before it.
        QTest::keyClick(list, Qt::Key_PageUp);
        QVERIFY(query->readInt("ID") < kRows - 5);
        QCOMPARE(query->readInt("ID"), query->position() + 1);
        QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(query->readInt("ID"), 1);
        QCOMPARE(column(grid(w, "DBGrid2"), 0), citiesOf(1));
    });
}

void TestLargeLists::scrollingToTheEndReachesTheLastRow()
{
    constexpr int kRows = 1000;
    TestDatabase db;
    addJobSeekers(db, kRows);
    UiScript ui;
    TEmployeesList w;
    showOperatorsList(w, ui, [&] {
        QTableView* list = grid(w, "DBGrid1");
        QScrollBar* bar = list->verticalScrollBar();
        // Each time the bar reaches its end the next page is read, until there is none.
        for (int tries = 0; tries < kRows && list->model()->rowCount() < kRows; ++tries) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        QCOMPARE(list->model()->rowCount(), kRows);
        QVERIFY(!list->model()->canFetchMore({}));
        QCOMPARE(list->model()->index(kRows - 1, 0).data().toString(), QString::number(kRows));
        QCOMPARE(list->model()->index(kRows - 1, 1).data().toString(), "First" + QString::number(kRows));
    });
}

void TestLargeLists::rowsChangedByAnotherDesk()
{
    constexpr int kRows = 500;
    TestDatabase db;
    addJobSeekers(db, kRows);
    UiScript ui;
    TEmployeesList w;
    showOperatorsList(w, ui, [&] {
        auto* query = w.findChild<Query*>("Query");
        QTableView* list = grid(w, "DBGrid1");
        // Another desk places job seeker 2 (his cities go), gives job seeker 3 a new
        // city, and deletes every job seeker from 300 on.
        db.onOtherDesk({"update Employee set Found = TRUE where ID = 2",
                         "delete from Employee_City where EmployeeID = 2",
                         "delete from Employee_Degree where EmployeeID = 2",
                         "insert into Employee_City (EmployeeID, City) values (3, 'Zagreb')",
                         "delete from Employee_City where EmployeeID >= 300", "delete from Employee where ID >= 300"});

        // The rows on screen stay as they were read; the details of the current row
        // are read by its key as they stand now, never another's.
        for (const int row : {1, 2, 0}) {
            list->selectRow(row);
            const qint64 id = query->readInt("ID");
            QCOMPARE(id, row + 1);
            QStringList expected = id == 2 ? QStringList{} : citiesOf(id);
            if (id == 3)
                expected << "Zagreb";
            QCOMPARE(column(grid(w, "DBGrid2"), 0), expected);
            QCOMPARE(column(grid(w, "DBGrid3"), 1).size(), id == 2 ? 0 : 1);
        }
        // Walking on reads the later pages as they are now, each after the last key read:
        // no waiting job seeker is passed by, and the list ends where it now ends.
        QList<qint64> walked;
        for (; !query->eof(); query->next()) {
            const qint64 id = query->readInt("ID");
            walked << id;
            QCOMPARE(column(grid(w, "DBGrid2"), 0).value(0, "none"), id == 2 ? "none" : citiesOf(id).first());
        }
        QList<qint64> expected;
        for (qint64 id = 1; id < 300; ++id)
            expected << id;
        QCOMPARE(walked, expected);
        // The end of the list, counted now, is the end as it stands.
        QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(query->readInt("ID"), 299);
    });
}

namespace {

// How the operator walks the list: down with next() or the Down key from the first
// row, up with the Up key from the last (Ctrl+End), or down with the Down key from a
// row in the middle chosen after Ctrl+End (no page read next to it).
enum class Walk { Next, DownKey, UpFromEnd, DownFromMiddle };

} // namespace

void TestLargeLists::walkWhileAnotherDeskChangesTheList_data()
{
    QTest::addColumn<Walk>("walk");
    QTest::addColumn<int>("windowRows"); // the most rows the grid holds; 0: as it comes
    QTest::newRow("down with next") << Walk::Next << 0;
    QTest::newRow("down with the Down key") << Walk::DownKey << 0;
    QTest::newRow("up with the Up key from Ctrl+End") << Walk::UpFromEnd << 0;
    QTest::newRow("down with the Down key from the middle") << Walk::DownFromMiddle << 0;
    // A window shorter than the list moves with the walk.
    QTest::newRow("down with the Down key, a window of 150 rows") << Walk::DownKey << 150;
    QTest::newRow("up with the Up key from Ctrl+End, a window of 150 rows") << Walk::UpFromEnd << 150;
    QTest::newRow("down with the Down key from the middle, a window of 150 rows") << Walk::DownFromMiddle << 150;
}

// While the operator walks the waiting job seekers, another desk places some and
// puts placed ones back on the list (behind him and ahead of him), deletes some and
// adds new ones, between the reads of the pages. Every job seeker who stays on the
// list all along is shown exactly once, in the order of the keys.
void TestLargeLists::walkWhileAnotherDeskChangesTheList()
{
    QFETCH(Walk, walk);
    QFETCH(int, windowRows);
    constexpr int kRows = 2000;
    TestDatabase db;
    addJobSeekers(db, kRows);
    db.exec("update Employee set Found = TRUE where ID % 7 = 0"); // placed: off the list
    UiScript ui;
    TEmployeesList w;
    showOperatorsList(w, ui, [&] {
        auto* query = w.findChild<Query*>("Query");
        auto* list = qobject_cast<QueryGrid*>(grid(w, "DBGrid1"));
        QVERIFY(list);
        if (windowRows > 0)
            list->setWindowRows(windowRows);
        const QueryTableModel* rows = list->queryModel();
        list->setFocus();
        const int direction = walk == Walk::UpFromEnd ? -1 : 1;
        QSet<qint64> touched; // every job seeker the other desk changed
        int round = 0;
        // One round of changes around the job seeker `id`: some behind, most ahead.
        const auto change = [&](qint64 id) {
            ++round;
            const auto at = [&](int steps) { return QString::number(id + direction * steps); };
            QStringList statements;
            for (const int steps : {-9, 3, 30, 50})
                statements << "update Employee set Found = TRUE where ID = " + at(steps);
            // The nearest placed job seekers behind and ahead come back onto the list.
            for (const int steps : {-13, 14, 35, 70})
                statements << "update Employee set Found = FALSE where ID = " +
                                  QString::number((id + direction * steps) / 7 * 7);
            statements << "delete from Employee where ID = " + at(22) << "delete from Employee where ID = " + at(-20);
            statements << "insert into Employee (\"First Name\", Found) values ('New" + QString::number(round) +
                              "', FALSE)";
            db.onOtherDesk(statements);
            for (const int steps : {-9, 3, 30, 50, 22, -20})
                touched << id + direction * steps;
            for (const int steps : {-13, 14, 35, 70})
                touched << (id + direction * steps) / 7 * 7;
        };

        QList<qint64> walked;
        const auto note = [&] {
            walked << query->readInt("ID");
            // Between the reads of the pages, while the walk stands in the middle of one.
            if (query->position() % RowPages::kPageRows == 32)
                change(walked.last());
        };
        if (walk == Walk::UpFromEnd || walk == Walk::DownFromMiddle)
            QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
        if (walk == Walk::DownFromMiddle) {
            // The middle of the list, which a short window holds once moved there.
            list->queryModel()->showQueryRow(query->rowCount() / 2);
            const QModelIndex middle = list->model()->index(rows->modelRow(query->rowCount() / 2), 0);
            list->scrollTo(middle);
            list->selectRow(middle.row());
            QCOMPARE(query->position(), rows->queryRow(middle.row()));
        }
        if (walk == Walk::Next) {
            for (query->first(); !query->eof(); query->next())
                note();
        } else {
            note();
            for (int moves = 0; moves < 3 * kRows; ++moves) {
                const int before = list->currentIndex().row();
                const qint64 id = query->readInt("ID");
                QTest::keyClick(list, direction > 0 ? Qt::Key_Down : Qt::Key_Up);
                if (list->currentIndex().row() == before && query->readInt("ID") == id)
                    break; // at the end
                QCOMPARE(rows->queryRow(list->currentIndex().row()), query->position());
                QVERIFY(rows->rowCount() <= rows->windowRows());
                note();
            }
        }
        QVERIFY(!walked.contains(0));
        for (int i = 1; i < walked.size(); ++i)
            QVERIFY2(walked[i] * direction > walked[i - 1] * direction,
                     qPrintable(QString("%1 after %2").arg(walked[i]).arg(walked[i - 1])));
        const QSet<qint64> seen(walked.begin(), walked.end());
        QCOMPARE(seen.size(), walked.size());
        for (qint64 id = walk == Walk::DownFromMiddle ? walked.first() : 1; id <= kRows; ++id)
            if (id % 7 != 0 && !touched.contains(id))
                QVERIFY2(seen.contains(id), qPrintable(QString("job seeker %1 was never shown").arg(id)));
        QVERIFY(round >= 10);
    });
}

// Painting never stops for an error: rows the database fails to give while the grid
// paints show empty, the rows read before stay, and a line over the grid says so
// until the list is read again.
void TestLargeLists::rowsThatCannotBeReadWhilePainting()
{
    TestDatabase db;
    addJobSeekers(db, 500);
    // X cannot be computed for a job seeker of age 0.
    ShownGrid shown(Query::Reading::Pages,
                    "select ID, \"First Name\", abs(Age - 9223372036854775807 - 1) as X from Employee;",
                    {{"ID", "ID"}, {"First Name", "First Name"}});
    Query& query = shown.query;
    QueryGrid& list = shown.grid;
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    query.open();
    query.last();
    db.onOtherDesk({"update Employee set Age = 0 where ID between 200 and 300"});
    QLabel* line = list.findChild<QLabel*>("GridReadFailed");
    QVERIFY(line);
    QVERIFY(!line->isVisible());

    list.scrollTo(list.model()->index(250, 0), QAbstractItemView::PositionAtTop);
    list.viewport()->repaint();
    QCoreApplication::processEvents();
    QCOMPARE(list.model()->index(250, 1).data().toString(), QString());
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(), "The connection to the database is lost; the list shows what it had read.");
    QCOMPARE(list.model()->index(499, 1).data().toString(), "First500");
    QCOMPARE(list.model()->index(0, 1).data().toString(), "First1");

    db.onOtherDesk({"update Employee set Age = 30 where Age = 0"});
    query.close();
    query.open();
    QVERIFY(!line->isVisible());
}

// A list longer than the rows a grid holds at a time: the grid shows a window of it
// that moves with the current row and at the ends of the scroll bar, every row at
// its place in the list, and it never holds more than the window.
void TestLargeLists::aListLongerThanTheGridsWindow()
{
    constexpr int kRows = 1000;
    constexpr int kWindow = 200;
    TestDatabase db;
    addJobSeekers(db, kRows);
    ShownGrid shown(Query::Reading::Pages, "select ID, \"First Name\" from Employee",
                    {{"ID", "ID"}, {"First Name", "First Name"}}, kWindow);
    Query& query = shown.query;
    QueryGrid& list = shown.grid;
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    query.open();
    const QueryTableModel* rows = list.queryModel();
    const auto rowsInPlace = [&] {
        QVERIFY(rows->rowCount() <= kWindow);
        QCOMPARE(list.verticalHeader()->count(), rows->rowCount());
        for (const int row : {0, rows->rowCount() / 2, rows->rowCount() - 1})
            QCOMPARE(rows->index(row, 0).data().toInt(), rows->queryRow(row) + 1);
    };
    const auto currentInPlace = [&] {
        rowsInPlace();
        QCOMPARE(rows->queryRow(list.currentIndex().row()), query.position());
        QCOMPARE(rows->index(list.currentIndex().row(), 0).data().toLongLong(), query.readInt("ID"));
    };
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(query.readInt("ID"), kRows);
    QCOMPARE(rows->firstRow(), kRows - kWindow);
    currentInPlace();
    QTest::keyClick(&list, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(query.readInt("ID"), 1);
    QCOMPARE(rows->firstRow(), 0);
    currentInPlace();

    // Page by page to the end and back: each page lands further on, in its place.
    for (const auto& [key, last] : {std::pair{Qt::Key_PageDown, kRows}, std::pair{Qt::Key_PageUp, 1}}) {
        for (int pages = 0; pages < kRows && query.readInt("ID") != last; ++pages) {
            const qint64 before = query.readInt("ID");
            QTest::keyClick(&list, key);
            QVERIFY(key == Qt::Key_PageDown ? query.readInt("ID") > before : query.readInt("ID") < before);
            currentInPlace();
        }
        QCOMPARE(query.readInt("ID"), last);
    }

    // The scroll bar's ends move the window on by half of it.
    QScrollBar* bar = list.verticalScrollBar();
    for (int tries = 0; tries < kRows && rows->queryRow(rows->rowCount() - 1) < kRows - 1; ++tries) {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        rowsInPlace();
    }
    QCOMPARE(rows->index(rows->rowCount() - 1, 0).data().toInt(), kRows);
    QVERIFY(rows->firstRow() > 0);
    for (int tries = 0; tries < kRows && rows->firstRow() > 0; ++tries) {
        bar->setValue(bar->minimum());
        QCoreApplication::processEvents();
        rowsInPlace();
    }
    QCOMPARE(rows->firstRow(), 0);
    QCOMPARE(rows->index(0, 0).data().toInt(), 1);
}

// Results that another desk removed leave the list when the walk meets them, before
// the grid's window, inside it or after it: the grid keeps standing on the query's
// row, every row at its place.
void TestLargeLists::resultsGoneAroundTheGridsWindow()
{
    constexpr int kRows = 1000;
    TestDatabase db;
    addJobSeekers(db, kRows);
    ShownGrid shown(Query::Reading::Keys, "select ID from Employee", {{"ID", "ID"}}, 100);
    Query& query = shown.query;
    QueryGrid& list = shown.grid;
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    query.open();
    query.seek(500);
    const QueryTableModel* rows = list.queryModel();
    QCOMPARE(rows->firstRow(), 450);
    // Gone: two before the window, one inside it before the current row, one after it,
    // each left out when a move reads its page.
    db.onOtherDesk({"delete from Employee where ID in (300, 301, 480, 700)"});
    QSet<qint64> met;
    for (const auto& [target, gone] : {std::pair{280, QList<qint64>{300, 301}}, std::pair{470, QList<qint64>{480}},
                                       std::pair{690, QList<qint64>{700}}}) {
        const qint64 current = query.readInt("ID");
        const int row = query.prepareMove(target);
        QCOMPARE(query.readInt("ID"), current);
        QCOMPARE(rows->queryRow(list.currentIndex().row()), query.position());
        QCOMPARE(rows->index(list.currentIndex().row(), 0).data().toLongLong(), current);
        met += QSet<qint64>(gone.begin(), gone.end());
        QList<qint64> listed;
        for (qint64 id = 1; id <= kRows; ++id)
            if (!met.contains(id))
                listed << id;
        query.seek(row);
        QCOMPARE(query.readInt("ID"), listed.value(row));
        QCOMPARE(rows->queryRow(list.currentIndex().row()), query.position());
        for (const int shown : {0, rows->rowCount() - 1})
            QCOMPARE(rows->index(shown, 0).data().toLongLong(), listed.value(rows->queryRow(shown)));
    }
}

// A move repaints what it changed and leaves the rest: the row marker where it was
// and where it is now, and the scroll bar whenever its slider moved or an end was
// reached, however little the value changed.
void TestLargeLists::aMoveRepaintsWhatItChanged()
{
    constexpr int kRows = 1000;
    TestDatabase db;
    addJobSeekers(db, kRows);
    ShownGrid shown(Query::Reading::Keys, "select ID from Employee", {{"ID", "ID"}});
    Query& query = shown.query;
    QueryGrid& list = shown.grid;
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    query.open();
    QCoreApplication::processEvents();

    QHeaderView* marker = list.verticalHeader();
    PaintedRegion markerPaints;
    marker->viewport()->installEventFilter(&markerPaints);
    const auto section = [&](int row) {
        return QRect(0, marker->sectionViewportPosition(row), marker->viewport()->width(),
                     marker->sectionSize(row));
    };
    for (const auto& [from, to] : {std::pair{0, 3}, std::pair{3, 2}}) {
        markerPaints.region = {};
        query.seek(to);
        QCoreApplication::processEvents();
        QVERIFY2(markerPaints.region.contains(section(from)), "the marker's old row is not repainted");
        QVERIFY2(markerPaints.region.contains(section(to)), "the marker's new row is not painted");
    }

    QScrollBar* bar = list.verticalScrollBar();
    PaintedRegion barPaints;
    bar->installEventFilter(&barPaints);
    const auto slider = [&] {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.subControls = QStyle::SC_All;
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    };
    QVERIFY(bar->maximum() > 100);
    for (const int value : {1, 2, bar->maximum() / 2, bar->maximum() / 2 + 1, bar->maximum() - 1,
                            bar->maximum(), bar->maximum() - 1, 0}) {
        const QRect before = slider();
        const bool wasAtAnEnd = bar->value() == bar->minimum() || bar->value() == bar->maximum();
        barPaints.region = {};
        bar->setValue(value);
        QCoreApplication::processEvents();
        const bool atAnEnd = value == bar->minimum() || value == bar->maximum();
        if (slider() != before || atAnEnd != wasAtAnEnd)
            QVERIFY2(!barPaints.region.isEmpty(), qPrintable(QString("not repainted at %1").arg(value)));
    }
}

void TestLargeLists::movesLeaveWhatAWholePaintShows_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("list");
    QTest::newRow("job seekers") << "TEmployeesList" << "DBGrid1";
    QTest::newRow("employers") << "TEmployersList" << "ErGrid";
}

// A move repaints only what it changed (rows, the marker, the slider's old and new
// places, parts of group boxes): what the window then shows must be what painting it
// whole shows.
void TestLargeLists::movesLeaveWhatAWholePaintShows()
{
    QFETCH(QString, window);
    QFETCH(QString, list);
    TestDatabase db;
    addJobSeekers(db, 300);
    db.exec("insert into Employer (Title, \"Password\") select 'Employer' || ID, 'x' from Employee");
    db.exec("insert into Job (EmployerID, Requests, Job) select ID, 1 + ID % 3, 'Job of ' || ID from Employer");
    db.exec("insert into Job (EmployerID, Requests, Job) select ID, 1, 'Also ' || ID from Employer where ID % 2 = 0");
    UiScript ui;
    std::unique_ptr<Window> w;
    if (window == "TEmployeesList")
        w = std::make_unique<TEmployeesList>();
    else
        w = std::make_unique<TEmployersList>();
    showOperatorsList(*w, ui, [&] {
        QTableView* rows = grid(*w, list);
        rows->setFocus();
        QCoreApplication::processEvents();
        QScrollBar* bar = rows->verticalScrollBar();
        // Past the first screen (the list scrolls, its slider moves) and past the first
        // page; then the known length alone grows, as when rows are read without a move.
        for (const int moves : {1, 1, 30, 1, 60, 0}) {
            for (int i = 0; i < moves; ++i) {
                QTest::keyClick(rows, Qt::Key_Down);
                QCoreApplication::processEvents();
            }
            if (moves == 0)
                bar->setMaximum(bar->maximum() * 3);
            // A view lays its rows out on a zero timer, and paints them in the round after.
            QTest::qWait(10);
            const QString where = QString("the window differs from its whole paint at row %1")
                                      .arg(rows->currentIndex().row());
            QVERIFY2(showsWhatAWholePaintShows(*w), qPrintable(where));
        }
    });
}

// A grid taller than a page reads pages until it is full: the rows read after the last
// one must be painted where they come into view, though the rows above them are not
// painted again.
void TestLargeLists::rowsReadIntoViewArePainted()
{
    TestDatabase db;
    addJobSeekers(db, 300);
    ShownGrid shown(Query::Reading::Pages, "select ID, \"First Name\" from Employee",
                    {{"ID", "ID"}, {"First Name", "First Name"}});
    QueryGrid& list = shown.grid;
    list.resize(400, list.verticalHeader()->defaultSectionSize() * 150);
    // The bar's coming would repaint the whole grid, since the rows' width changes.
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    shown.query.open();
    QTRY_VERIFY(shown.query.rowCount() >= 150);
    QTest::qWait(10);
    QVERIFY2(showsWhatAWholePaintShows(list), "the grid differs from its whole paint");
    QCOMPARE(column(&list, 1).mid(140, 2), (QStringList{"First141", "First142"}));
}

KARVEL_TEST_MAIN(TestLargeLists)
#include "tst_largelists.moc"
