#include "Session.h"

#include "admin/Generator.h"
#include "app/Forms.h"
#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "database/Database.h"
#include "database/PasswordHash.h"
#include "database/Query.h"
#include "database/Statement.h"
#include "matching/ReportU.h"
#include "matching/UserHomeU.h"
#include "navigation/LoginU.h"
#include "navigation/Main.h"
#include "navigation/SysOpHomeU.h"
#include "session/Global.h"
#include "ui/Dialogs.h"
#include "ui/logic/TableFile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kMoves = 200;
constexpr int kLastRowRepeats = 3;
constexpr int kDecisions = 3;
// The most time the floor of a slowest move may take in one sqlite3 run.
constexpr double kSlowestFloorBudgetMs = 500;

// The targets, judged at 100,000 and at 1,000,000 job seekers.
constexpr qint64 kJudgedSizes[] = {100000, 1000000};
constexpr double kStartupMs = 1000;
constexpr double kOpeningMs = 50;   // a browser opening, any mode
constexpr double kOneRecordMs = 20; // a browser showing one record: own profile, Employee Info, Job Info
constexpr double kSearchMs = 50;
constexpr double kDecisionMs = 50;
constexpr double kMoveMs = 2;
constexpr double kSlowestMoveMs = 5;
constexpr double kLastRowMs = 1000;
constexpr double kLoginMs = 50;
constexpr double kPeakMiB = 200;
constexpr double kExportMs = 15000;
constexpr double kStatisticsMs = 200; // every figure read, the charts built, the first one painted

QString number(double value)
{
    const int decimals = value < 10 ? 2 : value < 100 ? 1 : 0;
    return QString::number(value, 'f', decimals);
}

qint64 scalar(const Statement& statement)
{
    QSqlQuery query(Database::connection());
    query.prepare(statement.text);
    for (const QVariant& value : statement.values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toLongLong();
}

qint64 scalar(const QString& text, const QVariantList& values = {})
{
    return scalar(Statement(text, values));
}

// The rows a search statement finds.
qint64 rowsFound(const Statement& search)
{
    return scalar(Statement("SELECT count(*) FROM (\n" + search.text + "\n) AS found", search.values));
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

// The resident set of this process now (VmRSS), in MiB.
double residentMiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression rss(R"(VmRSS:\s*(\d+)\s*kB)");
    const auto match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024 : 0;
}

// The records of a CSV file whose texts hold no CRLF of their own.
qint64 csvRecords(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qint64 records = 0;
    char last = 0;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 20);
        records += chunk.count("\r\n") + (last == '\r' && chunk.startsWith('\n') ? 1 : 0);
        last = chunk.isEmpty() ? last : chunk.back();
    }
    return records;
}

// The rows of the first sheet of an .xlsx file, counted in its XML as unzip streams it.
qint64 sheetRows(const QString& path)
{
    QProcess unzip;
    unzip.start("unzip", {"-p", path, "xl/worksheets/sheet1.xml"});
    if (!unzip.waitForStarted())
        return -1;
    const QByteArray tag = "<row ";
    qint64 rows = 0;
    QByteArray carried;
    while (unzip.waitForReadyRead(-1) || unzip.bytesAvailable() > 0) {
        const QByteArray chunk = carried + unzip.readAllStandardOutput();
        rows += chunk.count(tag);
        // A tag cut at the chunk's end is counted with the next one; what is carried is too
        // short to hold a whole tag, so none is counted twice.
        carried = chunk.right(tag.size() - 1);
    }
    unzip.waitForFinished(-1);
    return unzip.exitCode() == 0 ? rows : -1;
}

void print(const QString& line)
{
    std::fputs(qPrintable(line + '\n'), stdout);
    std::fflush(stdout);
}

} // namespace

Session::Session(const DatabaseLocation& work, const DatabaseLocation& pristine, const QString& sqliteFigures)
    : m_pristine(pristine)
{
    if (!sqliteFigures.isEmpty())
        readSqliteFigures(sqliteFigures);
    Dialogs::setModalHook([this](Window& window) { return runModal(window); });
    Dialogs::setMessageHook([this](Dialogs::MessageKind kind, const QString& text) {
        if (kind != Dialogs::MessageKind::Information)
            problem("message box: " + text);
    });
    Database::open(work);
    m_log = std::make_unique<Measure::StatementLog>();
    // The start-up once more in this process, to learn the statements it runs.
    m_log->start();
    m_forms = std::make_unique<Forms>();
    Measure::showPainted(m_forms->MainForm());
    m_startupStatements = m_log->stop();
    m_forms->MainForm().hide();

    chooseUsers();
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

void Session::chooseUsers()
{
    const qint64 middleEmployee = scalar("SELECT max(ID) / 2 FROM Employee");
    const qint64 middleEmployer = scalar("SELECT max(ID) / 2 FROM Employer");
    m_users.employee = scalar("SELECT min(ID) FROM Employee WHERE ID >= ? AND Found = FALSE AND EXISTS "
                              "(SELECT 1 FROM Employee_Degree WHERE EmployeeID = Employee.ID)",
                              {middleEmployee});
    // Job seekers name their trade without a rank ("Driver"), so a job titled with one
    // ("Senior Driver") finds only those who name no trade at all.
    const QString firstOpenJob = "Job.ID = (SELECT min(ID) FROM Job WHERE EmployerID = Employer.ID AND Requests > 0)";
    const QString ranked = "(Job.Job LIKE 'Senior %' OR Job.Job LIKE 'Junior %' OR Job.Job LIKE 'Assistant %')";
    // An employer whose first open job needs a degree (its search joins the
    // certificates) and names a trade without a rank.
    m_users.employer = scalar("SELECT min(Employer.ID) FROM Employer, Job WHERE Employer.ID >= ? AND " +
                                  firstOpenJob + " AND Job.Degree IS NOT NULL AND NOT " + ranked,
                              {middleEmployer});
    // A job seeker who names his trade, wants one city, holds no certificate and
    // works only the night shift: few open jobs admit him, so the search scans far
    // to fill its first page.
    m_users.rareEmployee = scalar(
        "SELECT min(ID) FROM Employee WHERE ID >= ? AND Found = FALSE AND Job IS NOT NULL AND Shift1 = FALSE "
        "AND Shift2 = FALSE AND Shift3 = TRUE AND Age >= 55 AND NOT EXISTS "
        "(SELECT 1 FROM Employee_Degree WHERE EmployeeID = Employee.ID) AND "
        "(SELECT count(*) FROM Employee_City WHERE EmployeeID = Employee.ID) = 1",
        {middleEmployee});
    // An employer whose first open job has a ranked title and asks for a sex, an age
    // range, experience and skills.
    m_users.rareEmployer = scalar("SELECT min(Employer.ID) FROM Employer, Job WHERE Employer.ID >= ? AND " +
                                      firstOpenJob + " AND " + ranked +
                                      " AND Job.Location IS NOT NULL AND Job.Sex IS NOT NULL AND "
                                      "Job.\"Min. Age\" IS NOT NULL AND Job.\"Max. Age\" IS NOT NULL AND "
                                      "Job.\"Min. Experience Years\" IS NOT NULL AND Job.Experties IS NOT NULL",
                                  {middleEmployer});
}

void Session::expect(const QString& windowClass, ModalAction action)
{
    m_modals.emplace_back(windowClass, std::move(action));
}

int Session::runModal(Window& window)
{
    if (m_modals.empty() || m_modals.front().first != window.objectName()) {
        problem("unexpected window " + window.objectName());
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

void Session::problem(const QString& text)
{
    ++m_problems;
    std::fprintf(stderr, "karvel-bench: %s\n", qPrintable(text));
}

// The median time of `times` clicks, each from the click to the window painted; the
// statements of the last click are kept for the floor.
double Session::timedOpen(const std::function<void()>& click, const QString& windowClass, int times)
{
    std::vector<double> durations;
    for (int i = 0; i < times; ++i) {
        expect(windowClass, [this](Window& w) { return paint(w, 2); });
        m_log->start();
        const double start = Measure::now();
        click();
        durations.push_back(m_shownAt - start);
        m_lastStatements = m_log->stop();
        if (!m_modals.empty()) {
            problem(windowClass + " did not open");
            m_modals.clear();
            return -1;
        }
    }
    return Measure::median(durations);
}

// Up to kMoves Down keys from the first row, each timed from the key to the repaint
// that follows, with the statements each move runs.
Session::Moves Session::rowMoves(Window& window, const char* grid, const char* query)
{
    Measure::showPainted(window);
    auto* view = window.findChild<QAbstractItemView*>(grid);
    auto* rows = window.findChild<Query*>(query);
    Moves moves;
    if (!view || !rows) {
        problem(QString("no %1 or %2").arg(grid, query));
        return moves;
    }
    view->setFocus();
    QCoreApplication::processEvents();
    std::vector<double> times;
    for (int i = 0; i < kMoves && (rows->position() + 1 < rows->rowCount() || rows->canFetchMore()); ++i) {
        const int before = rows->position();
        m_log->start();
        const double start = Measure::now();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(view, &down);
        QCoreApplication::processEvents();
        const double ms = Measure::now() - start;
        const QStringList statements = m_log->stop();
        if (rows->position() == before) {
            problem(QString("%1 did not move").arg(grid));
            break;
        }
        if (ms > moves.slowest) {
            moves.slowest = ms;
            moves.slowestStatements = statements;
        }
        times.push_back(ms);
        moves.statements += statements;
    }
    window.hide();
    moves.count = int(times.size());
    if (!times.empty())
        moves.median = Measure::median(times);
    return moves;
}

bool Session::judgedSize() const
{
    return std::find(std::begin(kJudgedSizes), std::end(kJudgedSizes), m_employees) != std::end(kJudgedSizes);
}

void Session::row(const QString& figure, double ms, const QStringList& statements, double limitMs,
                  int floorDivisor)
{
    QString floor = "—";
    QString ratio = "—";
    saveStatements(figure, statements);
    saveFigure(figure, ms);
    if (!statements.isEmpty()) {
        const Measure::RawRun raw = Measure::medianRawRun(3, m_pristine, statements);
        m_floorPeakMiB = std::max(m_floorPeakMiB, raw.peakMiB);
        const double floorMs = raw.ms / floorDivisor;
        floor = number(floorMs) + " ms";
        ratio = ms < 0 ? "—" : number(ms / floorMs);
    }
    const bool hasTarget = limitMs > 0;
    QString target = hasTarget ? "< " + QString::number(limitMs) + " ms" : "—";
    // Targets are set for agencies of 100,000 and 1,000,000 job seekers; at other
    // sizes they are shown unjudged.
    bool met = !hasTarget || ms < limitMs;
    QString comparison;
    if (!m_sqliteFigures.isEmpty()) {
        // Beside SQLite: at most twice its time, or within a millisecond of it for
        // figures too small for a ratio to mean anything.
        const double sqlite = m_sqliteFigures.value(figure, -1);
        const bool close = sqlite < 0 || ms < 0 || ms < 2 * sqlite || ms - sqlite < 1;
        comparison = sqlite < 0 ? " — | — |" : QString(" %1 ms | %2 |").arg(number(sqlite), number(ms / sqlite));
        if (sqlite >= 0) {
            target = (hasTarget ? target + ", " : QString()) + "< 2× SQLite";
            met = met && close;
        }
    }
    const bool judged = (hasTarget || !m_sqliteFigures.isEmpty()) && judgedSize() && ms >= 0;
    const QString verdict = !judged ? QString() : met ? " ✓" : " ✗";
    // Nothing to time: a list of one row has no next row, or the window did not open.
    const QString karvel = ms < 0 ? QString("—") : number(ms) + " ms";
    print(QString("| %1 | %2 | %3 | %4 |%5 %6%7 |").arg(figure, karvel, floor, ratio, comparison, target, verdict));
}

// With KARVEL_BENCH_RESULTS=FILE, each figure is added to FILE as "figure<TAB>ms", for
// the PostgreSQL run to compare with.
void Session::saveFigure(const QString& figure, double ms)
{
    const QString path = qEnvironmentVariable("KARVEL_BENCH_RESULTS");
    QFile file(path);
    if (path.isEmpty() || ms < 0 || !file.open(QIODevice::Append | QIODevice::Text))
        return;
    file.write((figure + '\t' + QString::number(ms, 'f', 3) + '\n').toUtf8());
}

void Session::readSqliteFigures(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        problem("cannot read the SQLite figures in " + path);
        return;
    }
    while (!file.atEnd()) {
        const QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split('\t');
        if (fields.size() == 2)
            m_sqliteFigures.insert(fields[0], fields[1].toDouble());
    }
}

// Row moves on a database server cross the network: they are held to a looser target.
double Session::moveTargetMs() const
{
    return m_pristine.engine == Engine::Postgres ? kSlowestMoveMs : kMoveMs;
}

// The median move is held against what the statements of all moves cost sqlite3 per
// move, run as often as kMoves moves need; the slowest against what its own
// statements cost, run as often as fits in about half a second (at most kMoves
// times). Either way sqlite3's own start is spread thinly over the runs.
void Session::moveRows(const QString& list, const Moves& moves)
{
    const int count = std::max(1, moves.count);
    const int rounds = (kMoves + count - 1) / count;
    QStringList all;
    for (int i = 0; i < rounds; ++i)
        all += moves.statements;
    const int slowestRuns = std::clamp(int(kSlowestFloorBudgetMs / std::max(moves.slowest, 0.01)), 1, kMoves);
    QStringList slowest;
    for (int i = 0; i < slowestRuns; ++i)
        slowest += moves.slowestStatements;
    row(QString("%1: next row, median of %2").arg(list).arg(moves.count), moves.median, all, moveTargetMs(),
        rounds * count);
    row(QString("%1: next row, slowest of %2").arg(list).arg(moves.count), moves.slowest, slowest, kSlowestMoveMs,
        slowestRuns);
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
    const double bytes = m_pristine.engine == Engine::Sqlite
                             ? double(QFileInfo(Database::filePath(m_pristine.directory)).size())
                             : double(scalar("SELECT pg_database_size(current_database())"));
    print(QString("%1 job seekers (%2 cities, %3 certificates), %4 employers, %5 jobs, %6 reports; "
                  "database %7 MiB on %8.")
              .arg(count("Employee"), count("Employee_City"), count("Employee_Degree"), count("Employer"),
                   count("Job"), count("Report"))
              .arg(bytes / 1048576.0, 0, 'f', 0)
              .arg(m_pristine.engine == Engine::Sqlite ? "SQLite" : "PostgreSQL"));
    print("");
    const QString floor = Measure::rawToolName(m_pristine) + " floor";
    if (m_sqliteFigures.isEmpty()) {
        print("| Figure | Karvel | " + floor + " | ratio | target |");
        print("|---|---:|---:|---:|---|");
    } else {
        print("| Figure | Karvel | " + floor + " | ratio | SQLite | × SQLite | target |");
        print("|---|---:|---:|---:|---:|---:|---|");
    }
}

void Session::startup(double startupMs)
{
    row("start-up to the main window shown", startupMs, m_startupStatements, kStartupMs);
}

void Session::browsers()
{
    TSysOpHome& home = m_forms->SysOpHome();
    signIn(Role::SysAdmin, 0);
    // The first opening of each browser after start-up on its own: a window may read
    // more when it has not been shown before.
    double ms = timedOpen([&] { home.Button1Click(); }, "TEmployeesList", 1);
    row("employees browser: first opening (operator's list)", ms, m_lastStatements, kOpeningMs);
    ms = timedOpen([&] { home.Button2Click(); }, "TEmployersList", 1);
    row("employers browser: first opening (operator's list)", ms, m_lastStatements, kOpeningMs);

    ms = timedOpen([&] { home.Button1Click(); }, "TEmployeesList");
    row("employees browser: operator's list", ms, m_lastStatements, kOpeningMs);
    ms = timedOpen([&] { home.Button2Click(); }, "TEmployersList");
    row("employers browser: operator's list", ms, m_lastStatements, kOpeningMs);

    signIn(Role::Employee, m_users.employee);
    ms = timedOpen([&] { m_forms->UserHome().Button1Click(); }, "TEmployeesList");
    row("employees browser: own profile", ms, m_lastStatements, kOneRecordMs);
    signIn(Role::Employer, m_users.employer);
    ms = timedOpen([&] { m_forms->UserHome().Button1Click(); }, "TEmployersList");
    row("employers browser: own profile", ms, m_lastStatements, kOneRecordMs);
    // The first step of the employer's search; Cancel ends it.
    ms = timedOpen([&] { m_forms->UserHome().SearchButtonClick(); }, "TEmployersList");
    row("employers browser: job selection", ms, m_lastStatements, kOpeningMs);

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
    row("employees browser: Employee Info", employeeInfo, employeeInfoStatements, kOneRecordMs);
    row("employers browser: Job Info", jobInfo, jobInfoStatements, kOneRecordMs);
}

void Session::rowMovesFigures()
{
    signIn(Role::SysAdmin, 0);
    Moves moves;
    expect("TEmployeesList", [&](Window& w) {
        moves = rowMoves(w, "DBGrid1", "Query");
        return 2;
    });
    m_forms->SysOpHome().Button1Click();
    moveRows("employees browser, operator's list", moves);

    expect("TEmployersList", [&](Window& w) {
        moves = rowMoves(w, "ErGrid", "ErQuery");
        return 2;
    });
    m_forms->SysOpHome().Button2Click();
    moveRows("employers browser, operator's list", moves);
}

// Ctrl+End in the operator's list of job seekers, from the key to the repaint, on a
// list just opened; the current row must then be the last waiting job seeker.
void Session::lastRow()
{
    signIn(Role::SysAdmin, 0);
    const qint64 lastWaiting = scalar("SELECT max(ID) FROM Employee WHERE Found = FALSE");
    std::vector<double> times;
    QStringList statements;
    for (int i = 0; i < kLastRowRepeats; ++i) {
        expect("TEmployeesList", [&](Window& w) {
            Measure::showPainted(w);
            auto* view = w.findChild<QAbstractItemView*>("DBGrid1");
            auto* rows = w.findChild<Query*>("Query");
            view->setFocus();
            QCoreApplication::processEvents();
            m_log->start();
            const double start = Measure::now();
            QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QApplication::sendEvent(view, &end);
            QCoreApplication::processEvents();
            times.push_back(Measure::now() - start);
            statements = m_log->stop();
            if (rows->position() + 1 != rows->rowCount() || rows->readInt("ID") != lastWaiting)
                problem(QString("Ctrl+End reached row %1 of %2, job seeker %3, not the last waiting one, %4")
                            .arg(rows->position() + 1)
                            .arg(rows->rowCount())
                            .arg(rows->readInt("ID"))
                            .arg(lastWaiting));
            w.hide();
            return 2;
        });
        m_forms->SysOpHome().Button1Click();
    }
    row("employees browser, operator's list: Ctrl+End to the last row", Measure::median(times), statements,
        kLastRowMs);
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
            problem(account.figure + " did not sign in");
        row(account.figure + ", without the password check", Measure::median(times), m_lastStatements, kLoginMs);
    }
    const QString password = Generator::passwordFor(m_users.employee);
    const double check = Measure::medianOf(kRepeats, [&] { PasswordHash::verify(password, m_interactiveHash); });
    row("password check (Argon2id, interactive cost)", check, {}, 0);
}

// The job seeker's search, from the click to the results painted.
void Session::jobSeekerSearch(qint64 employee, const QString& figure)
{
    std::vector<double> times;
    QStringList statements;
    for (int i = 0; i < kRepeats; ++i) {
        signIn(Role::Employee, employee);
        expect("TEmployersList", [this](Window& w) { return paint(w, 2); });
        m_log->start();
        const double start = Measure::now();
        m_forms->UserHome().SearchButtonClick();
        times.push_back(m_shownAt - start);
        statements = m_log->stop();
    }
    row(QString("%1 (%2 jobs found): statement built, results shown").arg(figure).arg(rowsFound(Global().JobSql)),
        Measure::median(times), statements, kSearchMs);
}

// The employer's search, from the job chosen (OK in the job selection) to the
// results painted.
void Session::employerSearch(qint64 employer, const QString& figure)
{
    std::vector<double> times;
    QStringList statements;
    for (int i = 0; i < kRepeats; ++i) {
        signIn(Role::Employer, employer);
        double selected = 0;
        expect("TEmployersList", [&](Window& w) {
            static_cast<TEmployersList&>(w).OKButtonClick();
            m_log->start();
            selected = Measure::now();
            return w.result();
        });
        expect("TEmployeesList", [this](Window& w) { return paint(w, 2); });
        m_forms->UserHome().SearchButtonClick();
        times.push_back(m_shownAt - selected);
        statements = m_log->stop();
    }
    row(QString("%1 (%2 rows found): statement built, results shown")
            .arg(figure)
            .arg(rowsFound(Global().RecordSql)),
        Measure::median(times), statements, kSearchMs);
}

void Session::searches()
{
    jobSeekerSearch(m_users.employee, "job seeker's search");
    // The results browser alone, opened again with the context the search left.
    double ms = timedOpen([&] { m_forms->EmployersList().showModal(); }, "TEmployersList");
    row("employers browser: search results", ms, m_lastStatements, kOpeningMs);
    Moves moves;
    expect("TEmployersList", [&](Window& w) {
        moves = rowMoves(w, "JobGrid", "JobQuery");
        return 2;
    });
    m_forms->EmployersList().showModal();
    moveRows("employers browser, search results", moves);
    jobSeekerSearch(m_users.rareEmployee, "job seeker's search with few matches");

    employerSearch(m_users.employer, "employer's search");
    ms = timedOpen([&] { m_forms->EmployeesList().showModal(); }, "TEmployeesList");
    row("employees browser: search results", ms, m_lastStatements, kOpeningMs);
    expect("TEmployeesList", [&](Window& w) {
        moves = rowMoves(w, "DBGrid1", "Query");
        return 2;
    });
    m_forms->EmployeesList().showModal();
    moveRows("employees browser, search results", moves);
    employerSearch(m_users.rareEmployer, "employer's search with few matches");
}

// Accept, then Reject, of the operator's first requests, each from the click to the
// next request painted in the report reader.
void Session::decisions()
{
    signIn(Role::SysAdmin, 0);
    struct Decision {
        void (TReport::*click)();
        QString figure;
        std::vector<double> times;
        QStringList statements;
    };
    std::vector<Decision> decisions = {{&TReport::AcceptButtonClick, "Accept of a request (operator)", {}, {}},
                                       {&TReport::RejectButtonClick, "Reject of a request (operator)", {}, {}}};
    expect("TReport", [&](Window& window) {
        auto& reader = static_cast<TReport&>(window);
        Measure::showPainted(reader);
        const auto* accept = reader.findChild<QWidget*>("AcceptButton");
        for (Decision& decision : decisions)
            for (int i = 0; i < kDecisions; ++i) {
                if (reader.isClosed() || !accept->isVisibleTo(&reader)) {
                    problem(decision.figure + ": no request shown");
                    break;
                }
                m_log->start();
                const double start = Measure::now();
                (reader.*decision.click)();
                QCoreApplication::processEvents();
                decision.times.push_back(Measure::now() - start);
                decision.statements = m_log->stop();
            }
        reader.hide();
        return 2;
    });
    m_forms->SysOpHome().Button3Click();
    for (const Decision& decision : decisions)
        row(decision.figure, decision.times.empty() ? -1 : Measure::median(decision.times), decision.statements,
            kDecisionMs);
}

// Export in the operator's list of job seekers as CSV or as .xlsx (the save dialog's
// filter chooses), from the click to the file written, with the resident memory sampled
// while it runs (it must not grow with the rows) and the processor time it took (on a
// busy machine the time on the clock says less). Returns the time on the clock.
double Session::listExport(TableFile::Format format)
{
    const bool xlsx = format == TableFile::Format::Xlsx;
    signIn(Role::SysAdmin, 0);
    QTemporaryDir folder;
    const QString file = folder.filePath(xlsx ? "Employees.xlsx" : "Employees.csv");
    Dialogs::setSaveFileFilterHook([&](const QString&, const QString&, QString& filter) {
        filter = TableFile::kFilters.section(";;", xlsx ? 1 : 0, xlsx ? 1 : 0);
        return file;
    });
    double ms = -1;
    double before = 0;
    double most = 0;
    double processorMs = 0;
    QStringList statements;
    // Fires while the export lets events through between its pages.
    QTimer sampler;
    sampler.setInterval(10);
    QObject::connect(&sampler, &QTimer::timeout, [&] { most = std::max(most, residentMiB()); });
    expect("TEmployeesList", [&](Window& w) {
        auto* button = w.findChild<QPushButton*>("ExportButton");
        if (!button || !button->isVisibleTo(&w)) {
            problem("no Export button in the operator's list");
            return 2;
        }
        before = most = residentMiB();
        sampler.start();
        m_log->start();
        const std::clock_t processorStart = std::clock();
        const double start = Measure::now();
        button->click();
        ms = Measure::now() - start;
        processorMs = double(std::clock() - processorStart) * 1000 / CLOCKS_PER_SEC;
        statements = m_log->stop();
        sampler.stop();
        most = std::max(most, residentMiB());
        return 2;
    });
    m_forms->SysOpHome().Button1Click();
    Dialogs::setSaveFileHook(nullptr);

    const qint64 listed = scalar("SELECT count(*) FROM Employee WHERE Found = FALSE");
    const qint64 records = xlsx ? sheetRows(file) : csvRecords(file);
    if (records != listed + 1)
        problem(QString("the export holds %1 records for %2 job seekers").arg(records).arg(listed));
    row(QString("employees browser: Export of the operator's list%1 (%2 rows, %3 MiB)")
            .arg(xlsx ? " as .xlsx" : "")
            .arg(listed)
            .arg(number(QFileInfo(file).size() / 1048576.0)),
        ms, statements, kExportMs);
    print(QString("| that export: processor time; resident memory before, highest "
                  "| %1 ms; %2 MiB, %3 MiB | — | — | — |")
              .arg(number(processorMs), number(before), number(most)));
    return ms;
}

// The spreadsheet beside the CSV: at most twice its time.
void Session::listExports()
{
    const double csvMs = listExport(TableFile::Format::Csv);
    const double xlsxMs = listExport(TableFile::Format::Xlsx);
    if (csvMs <= 0 || xlsxMs <= 0)
        return;
    const double ratio = xlsxMs / csvMs;
    print(QString("| that export as .xlsx beside the CSV's | %1× | — | — | < 2×%2 |")
              .arg(number(ratio), !judgedSize() ? QString() : ratio < 2 ? " ✓" : " ✗"));
}

// The operator's statistics window, from the click to the window painted. The sqlite3
// tool lacks the program's own median() and utc_seconds(): its floor takes max(), which
// reads the same rows, and unixepoch(), which reads the same times more slowly.
void Session::statistics()
{
    signIn(Role::SysAdmin, 0);
    const auto floorStatements = [this] {
        QStringList statements = m_lastStatements;
        if (m_pristine.engine == Engine::Sqlite)
            statements.replaceInStrings("median(", "max(").replaceInStrings("utc_seconds(", "unixepoch(");
        return statements;
    };
    const auto click = [&] { m_forms->SysOpHome().StatisticsButtonClick(); };
    // The generated load kept every month's figures: each opening counts the current
    // month and reads the others.
    const double first = timedOpen(click, "TStatistics", 1);
    row("statistics window (operator), first opening", first, floorStatements(), kStatisticsMs);
    const double ms = timedOpen(click, "TStatistics");
    row("statistics window (operator)", ms, floorStatements(), kStatisticsMs);
    // As after an import that rewrote the decisions of every month: each is counted
    // again, once.
    QSqlQuery forget(Database::connection());
    if (!forget.exec("UPDATE DecisionMonth SET FiguresAt = NULL"))
        problem("cannot forget the months' figures: " + forget.lastError().text());
    const double counted = timedOpen(click, "TStatistics", 1);
    row("statistics window (operator), every month counted afresh", counted, floorStatements(), kStatisticsMs);
}

void Session::memory()
{
    const QString figure = "peak memory of the session";
    const double peak = Measure::peakMemoryMiB();
    saveFigure(figure, peak);
    QString comparison;
    if (!m_sqliteFigures.isEmpty()) {
        const double sqlite = m_sqliteFigures.value(figure, -1);
        comparison = sqlite < 0 ? " — | — |" : QString(" %1 MiB | %2 |").arg(number(sqlite), number(peak / sqlite));
    }
    const QString verdict = !judgedSize() ? QString() : peak < kPeakMiB ? " ✓" : " ✗";
    print(QString("| %1 | %2 MiB | %3 MiB | %4 |%5 < %6 MiB%7 |")
              .arg(figure, number(peak), number(m_floorPeakMiB), number(peak / std::max(1.0, m_floorPeakMiB)),
                   comparison)
              .arg(kPeakMiB)
              .arg(verdict));
}

// KARVEL_BENCH_ONLY=moves,statistics takes those groups of figures alone (to repeat or
// profile one); the names are those below.
void Session::run(double startupMs)
{
    const std::pair<const char*, void (Session::*)()> groups[] = {
        {"browsers", &Session::browsers},   {"moves", &Session::rowMovesFigures},
        {"lastrow", &Session::lastRow},     {"logins", &Session::logins},
        {"searches", &Session::searches},   {"decisions", &Session::decisions},
        {"exports", &Session::listExports}, {"statistics", &Session::statistics},
        {"memory", &Session::memory},
    };
    printDataSize();
    if (Measure::chosen("startup"))
        startup(startupMs);
    for (const auto& [name, group] : groups) {
        if (Measure::chosen(name))
            (this->*group)();
    }
    if (m_problems > 0)
        print(QString("\n%1 problems during the session; see the standard error.").arg(m_problems));
}
