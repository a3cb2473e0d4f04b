/*
 * Checks that an open window follows work that another database connection commits. SecondDesk
 * plays the other desk: it commits statements and, on PostgreSQL, announces them in the same
 * transaction. The first tests count the signals of a ChangeWatch directly. The later ones open
 * the operator's home or the report reader modally, and a UiScript handler, which runs while the
 * window is open, commits through SecondDesk and waits for labels and buttons to change. A handler
 * ends its window, so that the modal call returns and the collected problems and messages can be
 * checked.
 */
#include "app/Forms.h"
#include "database/ChangeWatch.h"
#include "database/Connection.h"
#include "matching/ReportU.h"
#include "navigation/SysOpHomeU.h"
#include "session/Global.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using TestSupport::child;
using TestSupport::onPostgres;
using TestSupport::TestDatabase;
using TestSupport::UiScript;

namespace {

// The double space belongs to the caption, since QCOMPARE matches it exactly. The accessible name
// keeps it too, as trimmed() only strips the ends.
const QString kNext = "Delete this,  Next >>";
const QString kDecided = "This request has already been decided.";
// Another desk's change shows within this time.
constexpr int kFollowMs = 2000;

// Another desk: a connection of its own whose work is committed and, on PostgreSQL,
// announced on the channel as every desk's committed work is.
class SecondDesk
{
public:
    // The connection name is fixed and Qt knows connections by name, so only one SecondDesk may
    // live at a time.
    explicit SecondDesk(const TestDatabase& db) : m_db(db.otherDesk(kName)) {}
    ~SecondDesk()
    {
        m_db.close();
        // removeDatabase() wants no handle left on the connection, so the member is emptied first.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(kName);
    }

    // Runs the statements in one transaction, so a listener finds either all of their effects or
    // none.
    void commit(const QStringList& statements)
    {
        QVERIFY(m_db.transaction());
        for (const QString& statement : statements)
            run(statement);
        // PostgreSQL delivers a notification only when its transaction commits, so whoever reads
        // again on hearing it finds the new rows. The channel is spliced in as SQL text and the
        // call comes last, so a search_path set by the statements is already in force.
        if (onPostgres())
            run("SELECT pg_notify(" + Connection::changeChannel() + ", '')");
        QVERIFY(m_db.commit());
    }

    // The operator's request for the job seeker's job.
    void sendRequest(qint64 employee, qint64 employer, qint64 job)
    {
        // Writes only the row addressed to the operator, without the employer's notice that
        // SendReports would add.
        commit({QString("insert into Report (EmployeeID, EmployerID, JobID, \"From\", Accept, \"Date\", "
                        "\"For\") values (%1, %2, %3, 'Employee', FALSE, '15-12-26', 'SysAdmin')")
                    .arg(employee)
                    .arg(employer)
                    .arg(job)});
    }

    // Reduces a decision to what the other desks notice first: the request's row is gone. No
    // result reports or decision record are written.
    void decide(qint64 reportId)
    {
        commit({QString("delete from Report where ReportID = %1").arg(reportId)});
    }

    // Ends the PostgreSQL session of this process's change watch; returns how many it ended.
    int endListenerSession()
    {
        QSqlQuery query(m_db);
        // The function runs once for each session with the watch's application name, and count()
        // adds up the calls. A result of 1 therefore tells the caller that exactly one listener
        // was there to end.
        query.prepare(
            "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = ?");
        query.addBindValue(ChangeWatch::applicationName());
        if (!query.exec() || !query.next())
            qFatal("%s", qPrintable(query.lastError().text()));
        return query.value(0).toInt();
    }

private:
    // Aborts the whole run on a failed statement. A QVERIFY here would only return from this
    // helper and let the test go on without the data.
    void run(const QString& statement)
    {
        QSqlQuery query(m_db);
        if (!query.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
    }

    static inline const QString kName = QStringLiteral("other-desk");
    QSqlDatabase m_db;
};

// The IDs of two job seekers, an employer and that employer's job. The seekers' names matter: the
// reader tests tell requests apart by the sender's name on screen.
struct Parties {
    qint64 ann, bob, acme, job;

    explicit Parties(TestDatabase& db)
    {
        ann = db.addEmployee({{"First Name", "Ann"}, {"Last Name", "Lee"}});
        bob = db.addEmployee({{"First Name", "Bob"}, {"Last Name", "Ray"}});
        acme = db.addEmployer({{"Title", "Acme Ltd"}});
        job = db.addJob(acme);
    }
};

// Sets the session that Global() shares with the windows, so it has to run before one is opened.
void signInOperator()
{
    Global().UserRole = Role::SysAdmin;
    Global().UserID = -1;
}

// Looks the text up anew on each call, which lets the QTRY macros poll it until the window has
// caught up.
QString waiting(const Window& home)
{
    return child<QLabel>(home, "WaitingLabel")->text();
}

} // namespace

// Desks that hear each other: the operator's home and report reader follow what
// other desks commit while they are open, without anyone pressing anything.
class TestLiveDesks : public QObject
{
    Q_OBJECT

private slots:
    void listensWhileAnyUserWantsIt();
    void aBurstIsToldOnce();
    void anotherSchemasWorkIsNotHeard();
    void homeCountsOtherDesksRequests();
    void readerStopsADecisionTakenElsewhere();
    void arrivalAfterADecidedRequestLeadsNextToIt();
    void homeTellsALostListenerAndItsReturn();
};

void TestLiveDesks::listensWhileAnyUserWantsIt()
{
    TestDatabase db;
    // Declared after the database and so destroyed before it, which closes this connection first.
    SecondDesk other(db);
    ChangeWatch watch;
    QSignalSpy told(&watch, &ChangeWatch::changed);
    QObject home, reader;
    QVERIFY(!watch.isListening());
    // After the three calls the users are home and reader. The first stop leaves reader, so the
    // watch goes on listening; the second leaves nobody.
    watch.start(&home);
    watch.start(&home);
    watch.start(&reader);
    QVERIFY(watch.isListening());
    // A user counts once, however often it started.
    watch.stop(&home);
    QVERIFY(watch.isListening());
    other.commit({"insert into City (Name) values ('Heard')"});
    QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, kFollowMs);
    watch.stop(&reader);
    QVERIFY(!watch.isListening());
    other.commit({"insert into City (Name) values ('Unheard')"});
    // A signal that should not come cannot be polled for, so the event loop runs for a fixed time
    // before the count is compared.
    QTest::qWait(1500);
    QCOMPARE(told.count(), 1);
}

// Twenty commits in a row may cause only a few signals. A burst of 600 ms spans 600 / 250 = 2
// windows, so up to 4 are accepted. A burst of 5 s would allow 22 by that sum, which is why the
// count must also stay below the 20 commits.
void TestLiveDesks::aBurstIsToldOnce()
{
    TestDatabase db;
    SecondDesk other(db);
    ChangeWatch watch;
    QSignalSpy told(&watch, &ChangeWatch::changed);
    QObject user;
    watch.start(&user);
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < 20; ++i)
        other.commit({QString("insert into City (Name) values ('Burst %1')").arg(i)});
    // A loaded machine spreads the commits over more of the watch's 250 ms windows.
    const int windows = int(burst.elapsed() / 250);
    QTRY_VERIFY_WITH_TIMEOUT(told.count() > 0, kFollowMs);
    // The first signal ends the wait above; later ones of the same burst need time to arrive
    // before they are counted.
    QTest::qWait(1500);
    // Once per window the burst spans, once more when it spans one of SQLite's looks at
    // the file; never once per commit.
    QVERIFY2(told.count() <= 2 + windows && told.count() < 20,
             qPrintable(QString("%1 times in %2 windows").arg(told.count()).arg(windows)));
    watch.stop(&user);
}

// Agencies kept in schemas of one PostgreSQL database each hear their own desks only.
void TestLiveDesks::anotherSchemasWorkIsNotHeard()
{
    if (!onPostgres())
        QSKIP("SQLite keeps one agency per file.");
    TestDatabase db;
    SecondDesk other(db);
    ChangeWatch watch;
    QSignalSpy told(&watch, &ChangeWatch::changed);
    QObject user;
    watch.start(&user);
    // The process ID keeps two runs at the same time from creating the same schema.
    const QString elsewhere = QString("karvel_test_elsewhere_%1").arg(QCoreApplication::applicationPid());
    // SET LOCAL lasts until the transaction ends, so the notification that commit() adds goes out
    // as the other schema's work.
    other.commit({"CREATE SCHEMA " + elsewhere, "SET LOCAL search_path = " + elsewhere});
    QTest::qWait(1000);
    QCOMPARE(told.count(), 0);
    // This transaction is back on the desk's own search_path. Hearing it shows that the silence
    // before was not that of a deaf listener.
    other.commit({"DROP SCHEMA " + elsewhere});
    QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, kFollowMs);
    watch.stop(&user);
}

void TestLiveDesks::homeCountsOtherDesksRequests()
{
    TestDatabase db;
    Forms forms;
    const Parties p(db);
    // Stored before the home opens, so the first count shown is 1.
    const qint64 first = db.addReport(p.ann, p.acme, p.job, Role::Employee, Role::SysAdmin);
    signInOperator();
    SecondDesk other(db);

    UiScript ui;
    ui.onModal("TSysOpHome", [&](Window& home) {
        auto* label = child<QLabel>(home, "WaitingLabel");
        QCOMPARE(label->text(), "Requests waiting: 1");
        QCOMPARE(label->accessibleName(), label->text());
        other.sendRequest(p.bob, p.acme, p.job);
        // The macro runs the event loop while it waits; without that the change signal would not
        // reach the window.
        QTRY_COMPARE_WITH_TIMEOUT(waiting(home), "Requests waiting: 2", kFollowMs);
        QCOMPARE(label->accessibleName(), label->text());
        other.decide(first);
        QTRY_COMPARE_WITH_TIMEOUT(waiting(home), "Requests waiting: 1", kFollowMs);
        // A report that the reader would not list (its job is gone) is not waiting either.
        other.commit({QString("delete from Job where ID = %1").arg(p.job)});
        QTRY_COMPARE_WITH_TIMEOUT(waiting(home), "Requests waiting: 0", kFollowMs);
        QVERIFY(!child<QLabel>(home, "ConnectionLabel")->isVisible());
        static_cast<TSysOpHome&>(home).Button4Click();
    });
    forms.SysOpHome().showModal();
    QVERIFY2(ui.problems.isEmpty(), qPrintable(ui.problems.join(", ")));
    // The home follows other desks silently, without a message box.
    QVERIFY(ui.messages.isEmpty());
}

void TestLiveDesks::readerStopsADecisionTakenElsewhere()
{
    TestDatabase db;
    Forms forms;
    const Parties p(db);
    const qint64 annsRequest = db.addReport(p.ann, p.acme, p.job, Role::Employee, Role::SysAdmin);
    db.addReport(p.bob, p.acme, p.job, Role::Employee, Role::SysAdmin);
    signInOperator();
    SecondDesk other(db);

    UiScript ui;
    ui.onModal("TReport", [&](Window& reader) {
        auto* accept = child<QPushButton>(reader, "AcceptButton");
        auto* reject = child<QPushButton>(reader, "RejectButton");
        auto* next = child<QPushButton>(reader, "NextButton");
        auto* decided = child<QLabel>(reader, "DecidedLabel");
        // An undecided request can be accepted or rejected but not skipped: Next stays disabled
        // until the request is decided elsewhere.
        QVERIFY(accept->isEnabled() && reject->isEnabled() && !next->isEnabled());
        QVERIFY(!decided->isVisible());
        QCOMPARE(child<QLabel>(reader, "FromLabel")->text(), "Ann Lee");

        // Another desk's decision on a report that is not shown changes nothing here.
        const qint64 elsewhere = db.addReport(p.bob, p.acme, p.job, Role::Employee, Role::SysAdmin);
        other.decide(elsewhere);
        QTest::qWait(1500);
        QVERIFY(accept->isEnabled() && !decided->isVisible());

        // Ann's request is the older one and therefore on screen. Once it is gone the buttons swap
        // roles, and Next gets the longer caption because Bob's request still follows.
        other.decide(annsRequest);
        QTRY_VERIFY_WITH_TIMEOUT(!accept->isEnabled(), kFollowMs);
        QVERIFY(!reject->isEnabled());
        QVERIFY(decided->isVisible());
        QCOMPARE(decided->text(), kDecided);
        QCOMPARE(decided->accessibleName(), kDecided);
        QVERIFY(next->isEnabled());
        QCOMPARE(next->text(), kNext);

        // Next moves on to Bob's request, which can be decided.
        next->click();
        QCOMPARE(child<QLabel>(reader, "FromLabel")->text(), "Bob Ray");
        QVERIFY(accept->isEnabled() && reject->isEnabled() && !next->isEnabled());
        QVERIFY(!decided->isVisible());
        reader.close();
    });
    // The home need not be shown for this: its button opens the reader, and the call returns after
    // the handler has closed it.
    forms.SysOpHome().Button3Click();
    QVERIFY2(ui.problems.isEmpty(), qPrintable(ui.problems.join(", ")));
    QVERIFY(ui.messages.isEmpty());
}

void TestLiveDesks::arrivalAfterADecidedRequestLeadsNextToIt()
{
    TestDatabase db;
    Forms forms;
    const Parties p(db);
    const qint64 annsRequest = db.addReport(p.ann, p.acme, p.job, Role::Employee, Role::SysAdmin);
    signInOperator();
    SecondDesk other(db);

    UiScript ui;
    ui.onModal("TReport", [&](Window& reader) {
        auto* next = child<QPushButton>(reader, "NextButton");
        other.decide(annsRequest);
        // Nothing follows the decided request: Next closes.
        QTRY_VERIFY_WITH_TIMEOUT(next->isEnabled(), kFollowMs);
        QCOMPARE(next->text(), "Close");
        QVERIFY(child<QLabel>(reader, "DecidedLabel")->isVisible());

        // The reader still shows Ann's decided request. The arrival must change only what Next
        // does, from closing to moving on.
        other.sendRequest(p.bob, p.acme, p.job);
        QTRY_COMPARE_WITH_TIMEOUT(next->text(), kNext, kFollowMs);
        QCOMPARE(next->accessibleName(), kNext.trimmed());
        next->click();
        QCOMPARE(child<QLabel>(reader, "FromLabel")->text(), "Bob Ray");
        QVERIFY(!child<QLabel>(reader, "DecidedLabel")->isVisible());
        QVERIFY(child<QPushButton>(reader, "AcceptButton")->isEnabled());
        reader.close();
    });
    forms.SysOpHome().Button3Click();
    QVERIFY2(ui.problems.isEmpty(), qPrintable(ui.problems.join(", ")));
    QVERIFY(ui.messages.isEmpty());
}

void TestLiveDesks::homeTellsALostListenerAndItsReturn()
{
    if (!onPostgres())
        QSKIP("Only a PostgreSQL desk listens on a server connection that can be lost.");
    TestDatabase db;
    Forms forms;
    const Parties p(db);
    signInOperator();
    SecondDesk other(db);

    UiScript ui;
    ui.onModal("TSysOpHome", [&](Window& home) {
        auto* lost = child<QLabel>(home, "ConnectionLabel");
        QVERIFY(!lost->isVisible());
        QCOMPARE(waiting(home), "Requests waiting: 0");
        // Exactly one session also proves that the open home was listening before the loss.
        QCOMPARE(other.endListenerSession(), 1);
        // Noticing a loss and connecting again take longer than following a commit, so both waits
        // have limits of their own.
        QTRY_VERIFY_WITH_TIMEOUT(lost->isVisible(), 5000);
        QVERIFY(!lost->text().isEmpty());
        QCOMPARE(lost->accessibleName(), lost->text());
        // Work committed while nobody listens shows once the listener is back.
        other.sendRequest(p.ann, p.acme, p.job);
        QTRY_VERIFY_WITH_TIMEOUT(!lost->isVisible(), 8000);
        // PostgreSQL does not keep notifications for sessions that listen later, so this count can
        // only come from reading again after the reconnection.
        QTRY_COMPARE_WITH_TIMEOUT(waiting(home), "Requests waiting: 1", kFollowMs);
        // It listens again: the next change is heard as before.
        other.sendRequest(p.bob, p.acme, p.job);
        QTRY_COMPARE_WITH_TIMEOUT(waiting(home), "Requests waiting: 2", kFollowMs);
        static_cast<TSysOpHome&>(home).Button4Click();
    });
    forms.SysOpHome().showModal();
    QVERIFY2(ui.problems.isEmpty(), qPrintable(ui.problems.join(", ")));
    QVERIFY(ui.messages.isEmpty());
}

// The class with Q_OBJECT is declared in this source file, so its generated .moc has to be
// included here or the test would not link.
KARVEL_TEST_MAIN(TestLiveDesks)
#include "tst_livedesks.moc"
