#include "Session.h"

#include "admin/Generator.h"
#include "app/Forms.h"
#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "database/Database.h"
#include "database/PasswordHash.h"
#include "database/Query.h"
#include "database/SqliteFunctions.h"
#include "matching/ReportU.h"
#include "matching/UserHomeU.h"
#include "navigation/LoginU.h"
#include "navigation/Main.h"
#include "navigation/SysOpHomeU.h"
#include "session/Global.h"
#include "ui/Dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSqlQuery>
#include <cstdio>

namespace {

constexpr int kRepeats = 5;
constexpr int kMoves = 200;
constexpr qint64 kTargetSize = 100000;

QString number(double value)
{
    const int decimals = value < 10 ? 2 : value < 100 ? 1 : 0;
    return QString::number(value, 'f', decimals);
}

qint64 scalar(const QString& text, const QVariantList& values = {})
{
    QSqlQuery query(Database::connection());
    query.prepare(text);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toLongLong();
}

QString storedPassword(const QString& table, qint64 id)
{
    QSqlQuery query(Database::connection());
    query.prepare("SELECT \"Password\" FROM " + table + " WHERE ID = ?");
    query.addBindValue(id);
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}

void signIn(const QString& role, qint64 id)
{
    GlobalState& g = Global();
    g.UserRole = role;
    g.UserKind = role;
    g.IsEmployeeSide = role == Role::Employee;
    g.UserID = int(id);
    g.UserName = "Bench";
    g.AccountExpired = false;
    g.ResetBrowseContext();
}

void print(const QString& line)
{
    std::fputs(qPrintable(line + '\n'), stdout);
    std::fflush(stdout);
}

} // namespace

Session::Session(const QString& workDirectory, const QString& pristineFile) : m_pristine(pristineFile)
{
    Dialogs::setModalHook([this](Window& window) { return runModal(window); });
    Dialogs::setMessageHook([this](Dialogs::MessageKind kind, const QString& text) {
        if (kind != Dialogs::MessageKind::Information) {
            ++m_unexpectedMessages;
            std::fprintf(stderr, "karvel-bench: message box: %s\n", qPrintable(text));
        }
    });
    Database::open(workDirectory);
    m_log = std::make_unique<Measure::StatementLog>(sqliteHandle(Database::connection()));
    // The start-up once more in this process, to learn the statements it runs.
    m_log->start();
    m_forms = std::make_unique<Forms>();
    Measure::showPainted(m_forms->MainForm());
    m_startupStatements = m_log->stop();
    m_forms->MainForm().hide();

    const qint64 middleEmployee = scalar("SELECT max(ID) / 2 FROM Employee");
    m_users.employee = scalar("SELECT min(ID) FROM Employee WHERE ID >= ? AND Found = FALSE AND EXISTS "
                              "(SELECT 1 FROM Employee_Degree WHERE EmployeeID = Employee.ID)",
                              {middleEmployee});
    // An employer whose first open job needs a degree: its search joins the certificates.
    m_users.employer = scalar("SELECT min(ID) FROM Employer WHERE ID >= ? AND (SELECT Degree FROM Job WHERE "
                              "EmployerID = Employer.ID AND Requests > 0 ORDER BY ID LIMIT 1) IS NOT NULL",
                              {scalar("SELECT max(ID) / 2 FROM Employer")});

    // The logins are timed apart from the password check: the two accounts get hashes
    // of the cheapest cost (in the copy), and the check is timed on its own.
    m_interactiveHash = storedPassword(Role::Employee, m_users.employee);
    PasswordHash::setCost(PasswordHash::Cost::Minimal);
    for (const auto& [table, id] :
         {std::pair(Role::Employee, m_users.employee), std::pair(Role::Employer, m_users.employer)}) {
        QSqlQuery update(Database::connection());
        update.prepare("UPDATE " + table + " SET \"Password\" = ? WHERE ID = ?");
        update.addBindValue(PasswordHash::hash(Generator::passwordFor(id)));
        update.addBindValue(id);
        update.exec();
    }
    PasswordHash::setCost(PasswordHash::Cost::Interactive);
}

Session::~Session()
{
    m_log.reset();
    m_forms.reset();
    Dialogs::resetHooks();
    Database::close();
}

void Session::expect(const QString& windowClass, ModalAction action)
{
    m_modals.emplace_back(windowClass, std::move(action));
}

int Session::runModal(Window& window)
{
    if (m_modals.empty() || m_modals.front().first != window.objectName()) {
        std::fprintf(stderr, "karvel-bench: unexpected window %s\n", qPrintable(window.objectName()));
        return 2;
    }
    const ModalAction action = std::move(m_modals.front().second);
    m_modals.pop_front();
    return action(window);
}

int Session::paint(Window& window, int result)
{
    Measure::showPainted(window);
    m_shownAt = Measure::now();
    window.hide();
    return result;
}

// The median time from the click to the window painted; the statements of the last
// click are kept for the floor.
double Session::timedOpen(const std::function<void()>& click, const QString& windowClass)
{
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) {
        expect(windowClass, [this](Window& w) { return paint(w, 2); });
        m_log->start();
        const double start = Measure::now();
        click();
        times.push_back(m_shownAt - start);
        m_lastStatements = m_log->stop();
        if (!m_modals.empty()) {
            std::fprintf(stderr, "karvel-bench: %s did not open\n", qPrintable(windowClass));
            m_modals.clear();
            return -1;
        }
    }
    return Measure::median(times);
}

double Session::rowMoves(Window& window, const char* grid, const char* query)
{
    Measure::showPainted(window);
    auto* view = window.findChild<QAbstractItemView*>(grid);
    auto* rows = window.findChild<Query*>(query);
    m_movedIds.clear();
    if (!view || !rows) {
        std::fprintf(stderr, "karvel-bench: no %s or %s\n", grid, query);
        return -1;
    }
    view->setFocus();
    QCoreApplication::processEvents();
    std::vector<double> times;
    for (int i = 0; i < kMoves && rows->position() + 1 < rows->rowCount(); ++i) {
        const int before = rows->position();
        const double start = Measure::now();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(view, &down);
        QCoreApplication::processEvents();
        times.push_back(Measure::now() - start);
        if (rows->position() == before) {
            std::fprintf(stderr, "karvel-bench: %s did not move\n", grid);
            break;
        }
        m_movedIds << rows->readInt("ID");
    }
    window.hide();
    return times.empty() ? -1 : Measure::median(times);
}

void Session::row(const QString& figure, double ms, const QStringList& statements, const QString& target,
                  double limit, Check check, int floorDivisor)
{
    QString floor = "—";
    QString ratio = "—";
    double floorMs = 0;
    saveStatements(figure, statements);
    if (!statements.isEmpty()) {
        const Measure::RawRun raw = Measure::medianRawRun(3, m_pristine, statements);
        m_floorPeakMiB = std::max(m_floorPeakMiB, raw.peakMiB);
        floorMs = raw.ms / floorDivisor;
        floor = number(floorMs) + " ms";
        ratio = ms < 0 ? "—" : number(ms / floorMs);
    }
    bool met = false;
    switch (check) {
    case Check::Below:
        met = ms < limit;
        break;
    case Check::FloorTimes:
        met = ms <= limit * floorMs;
        break;
    case Check::None:
        break;
    }
    // The targets for time are set for an agency of 100,000 job seekers; at other
    // sizes the target is shown unjudged.
    const bool judged = check != Check::None && m_employees == kTargetSize && ms >= 0;
    const QString verdict = !judged ? QString() : met ? " ✓" : " ✗";
    // Nothing to time: a list of one row has no next row, or the window did not open.
    const QString karvel = ms < 0 ? QString("—") : number(ms) + " ms";
    print(QString("| %1 | %2 | %3 | %4 | %5%6 |").arg(figure, karvel, floor, ratio, target, verdict));
}

// With KARVEL_BENCH_STATEMENTS=FILE, each figure's statements are added to FILE, to
// be read, explained or run again by hand.
void Session::saveStatements(const QString& figure, const QStringList& statements)
{
    const QString path = qEnvironmentVariable("KARVEL_BENCH_STATEMENTS");
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::Append | QIODevice::Text))
        return;
    file.write(("-- " + figure + "\n" + statements.join(";\n") + ";\n\n").toUtf8());
}

void Session::printDataSize()
{
    m_employees = scalar("SELECT count(*) FROM Employee");
    const auto count = [](const QString& table) { return QString::number(scalar("SELECT count(*) FROM " + table)); };
    print(QString("%1 job seekers (%2 cities, %3 certificates), %4 employers, %5 jobs, %6 reports; "
                  "database file %7 MiB.")
              .arg(count("Employee"), count("Employee_City"), count("Employee_Degree"), count("Employer"),
                   count("Job"), count("Report"))
              .arg(QFileInfo(m_pristine).size() / 1048576.0, 0, 'f', 0));
    print("");
    print("| Figure | Karvel | sqlite3 floor | ratio | target |");
    print("|---|---:|---:|---:|---|");
}

void Session::startup(double startupMs)
{
    row("start-up to the main window shown", startupMs, m_startupStatements, "< 1000 ms", 1000);
}

void Session::browsers()
{
    TSysOpHome& home = m_forms->SysOpHome();
    signIn(Role::SysAdmin, 0);
    double ms = timedOpen([&] { home.Button1Click(); }, "TEmployeesList");
    row("employees browser: operator's list", ms, m_lastStatements, "≤ 2 × floor", 2, Check::FloorTimes);
    ms = timedOpen([&] { home.Button2Click(); }, "TEmployersList");
    row("employers browser: operator's list", ms, m_lastStatements, "≤ 2 × floor", 2, Check::FloorTimes);

    signIn(Role::Employee, m_users.employee);
    ms = timedOpen([&] { m_forms->UserHome().Button1Click(); }, "TEmployeesList");
    row("employees browser: own profile", ms, m_lastStatements, "≤ 2 × floor", 2, Check::FloorTimes);
    signIn(Role::Employer, m_users.employer);
    ms = timedOpen([&] { m_forms->UserHome().Button1Click(); }, "TEmployersList");
    row("employers browser: own profile", ms, m_lastStatements, "≤ 2 × floor", 2, Check::FloorTimes);
    // The first step of the employer's search; Cancel ends it.
    ms = timedOpen([&] { m_forms->UserHome().SearchButtonClick(); }, "TEmployersList");
    row("employers browser: job selection", ms, m_lastStatements, "≤ 2 × floor", 2, Check::FloorTimes);

    // Employee Info and Job Info from the operator's report reader.
    signIn(Role::SysAdmin, 0);
    double employeeInfo = 0;
    double jobInfo = 0;
    QStringList employeeInfoStatements;
    QStringList jobInfoStatements;
    expect("TReport", [&](Window& window) {
        auto& reader = static_cast<TReport&>(window);
        employeeInfo = timedOpen([&] { reader.EmployeeButtonClick(); }, "TEmployeesList");
        employeeInfoStatements = m_lastStatements;
        jobInfo = timedOpen([&] { reader.JobButtonClick(); }, "TEmployersList");
        jobInfoStatements = m_lastStatements;
        return 2;
    });
    home.Button3Click();
    row("employees browser: Employee Info", employeeInfo, employeeInfoStatements, "≤ 2 × floor", 2,
        Check::FloorTimes);
    row("employers browser: Job Info", jobInfo, jobInfoStatements, "≤ 2 × floor", 2, Check::FloorTimes);
}

void Session::rowMovesFigures()
{
    signIn(Role::SysAdmin, 0);
    double ms = 0;
    expect("TEmployeesList", [&](Window& w) {
        ms = rowMoves(w, "DBGrid1", "Query");
        return 2;
    });
    m_forms->SysOpHome().Button1Click();
    QStringList lookups;
    for (qint64 id : m_movedIds)
        lookups << QString("select * from Employee where ID = %1").arg(id)
                << QString("select * from Employee_City where EmployeeID = %1 order by City").arg(id)
                << QString("select * from Employee_Degree, Degree where DegreeID = ID and EmployeeID = %1 "
                           "order by ID desc")
                       .arg(id);
    row("employees browser: next row", ms, lookups, "< 2 ms", 2, Check::Below, std::max(1, int(m_movedIds.size())));

    expect("TEmployersList", [&](Window& w) {
        ms = rowMoves(w, "ErGrid", "ErQuery");
        return 2;
    });
    m_forms->SysOpHome().Button2Click();
    lookups.clear();
    for (qint64 id : m_movedIds)
        lookups << QString("select * from Employer where ID = %1").arg(id)
                << QString("select * from Job where Requests > 0 and EmployerID = %1").arg(id);
    row("employers browser: next row", ms, lookups, "< 2 ms", 2, Check::Below, std::max(1, int(m_movedIds.size())));
}

void Session::logins()
{
    struct Account {
        QString role;
        qint64 id;
        QString figure;
    };
    const std::vector<Account> accounts = {{Role::Employee, m_users.employee, "login: job seeker"},
                                           {Role::Employer, m_users.employer, "login: employer"}};
    for (const Account& account : accounts) {
        const QString password = Generator::passwordFor(account.id);
        std::vector<double> times;
        for (int i = 0; i < kRepeats; ++i) {
            signIn(account.role, 0);
            expect("TLoginDlg", [&](Window& w) {
                w.findChild<QLineEdit*>("UID")->setText(QString::number(account.id));
                w.findChild<QLineEdit*>("Pass")->setText(password);
                m_log->start();
                const double start = Measure::now();
                static_cast<TLoginDlg&>(w).OKBtnClick();
                times.push_back(Measure::now() - start);
                m_lastStatements = m_log->stop();
                return w.result();
            });
            m_forms->LoginDlg().showModal();
        }
        if (Global().UserID != account.id)
            std::fprintf(stderr, "karvel-bench: %s did not sign in\n", qPrintable(account.figure));
        row(account.figure + ", without the password check", Measure::median(times), m_lastStatements, "< 50 ms",
            50);
    }
    const QString password = Generator::passwordFor(m_users.employee);
    const double check = Measure::medianOf(kRepeats, [&] { PasswordHash::verify(password, m_interactiveHash); });
    row("password check (Argon2id, interactive cost)", check, {}, "—", 0, Check::None);
}

void Session::searches()
{
    TUserHome& home = m_forms->UserHome();
    std::vector<double> times;
    QStringList statements;
    for (int i = 0; i < kRepeats; ++i) {
        signIn(Role::Employee, m_users.employee);
        expect("TEmployersList", [this](Window& w) { return paint(w, 2); });
        m_log->start();
        const double start = Measure::now();
        home.SearchButtonClick();
        times.push_back(m_shownAt - start);
        statements = m_log->stop();
    }
    row("job seeker's search: statement built, results shown", Measure::median(times), statements, "< 50 ms", 50);
    // The results browser alone, opened again with the context the search left.
    double ms = timedOpen([&] { m_forms->EmployersList().showModal(); }, "TEmployersList");
    row("employers browser: search results", ms, m_lastStatements, "≤ 2 × floor", 2, Check::FloorTimes);
    expect("TEmployersList", [&](Window& w) {
        ms = rowMoves(w, "JobGrid", "JobQuery");
        return 2;
    });
    m_forms->EmployersList().showModal();
    row("employers browser: next row of the search results", ms, {}, "< 2 ms", 2);

    times.clear();
    for (int i = 0; i < kRepeats; ++i) {
        signIn(Role::Employer, m_users.employer);
        double selected = 0;
        expect("TEmployersList", [&](Window& w) {
            static_cast<TEmployersList&>(w).OKButtonClick();
            m_log->start();
            selected = Measure::now();
            return w.result();
        });
        expect("TEmployeesList", [this](Window& w) { return paint(w, 2); });
        home.SearchButtonClick();
        times.push_back(m_shownAt - selected);
        statements = m_log->stop();
    }
    row("employer's search: statement built, results shown", Measure::median(times), statements, "< 50 ms", 50);
    ms = timedOpen([&] { m_forms->EmployeesList().showModal(); }, "TEmployeesList");
    row("employees browser: search results", ms, m_lastStatements, "≤ 2 × floor", 2, Check::FloorTimes);
}

void Session::accept()
{
    signIn(Role::SysAdmin, 0);
    std::vector<double> times;
    QStringList statements;
    expect("TReport", [&](Window& window) {
        auto& reader = static_cast<TReport&>(window);
        for (int i = 0; i < 3 && !reader.isClosed(); ++i) {
            m_log->start();
            const double start = Measure::now();
            reader.AcceptButtonClick();
            times.push_back(Measure::now() - start);
            statements = m_log->stop();
        }
        return 2;
    });
    m_forms->SysOpHome().Button3Click();
    row("Accept of a request (operator)", Measure::median(times), statements, "< 50 ms", 50);
}

void Session::memory()
{
    const double peak = Measure::peakMemoryMiB();
    print(QString("| peak memory of the session | %1 MiB | %2 MiB | %3 | < 1024 MiB%4 |")
              .arg(number(peak), number(m_floorPeakMiB), number(peak / std::max(1.0, m_floorPeakMiB)),
                   peak < 1024 ? " ✓" : " ✗"));
}

void Session::run(double startupMs)
{
    printDataSize();
    startup(startupMs);
    browsers();
    rowMovesFigures();
    logins();
    searches();
    accept();
    memory();
    if (m_unexpectedMessages > 0)
        print(QString("\n%1 unexpected message boxes; see the standard error.").arg(m_unexpectedMessages));
}
