/*
 * Gives each test a database of its own, scripted answers to the program's windows, and shorthand
 * for reading and filling controls. A TestDatabase creates its database and opens it as the
 * program's connection; its helpers and rows() pass their SQL through run(), which throws on an
 * error. A UiScript sets hooks in Dialogs, so a window shown modally goes to the next queued
 * action instead of waiting for a user. The engine is chosen once per process, and SQL that
 * differs between SQLite and PostgreSQL branches on it.
 */
#include "TestSupport.h"

#include "admin/AdminCommands.h"
#include "database/Database.h"
#include "database/DbError.h"
#include "database/PasswordHash.h"
#include "database/Schema.h"
#include "navigation/logic/SignInThrottle.h"
#include "session/Global.h"
#include "ui/Window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <QWidget>
#include <QTextStream>
#include <stdexcept>

namespace TestSupport {

void initTestProcess()
{
    // Every addEmployee and addEmployer hashes a password, so the cost of a hash is paid for each
    // such row a test makes.
    PasswordHash::setCost(PasswordHash::Cost::Minimal);
    // Each test process keeps its settings in its own directory, so tests running
    // side by side never see each other's settings (nor the user's).
    static QTemporaryDir configHome;
    // The directory is static because it is deleted with its object: it has to last as long as the
    // process, not this call.
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
}

Engine testEngine()
{
    // Read once and kept, so the engine cannot change between two tests of a process. Anything but
    // exactly "postgres", an unset variable included, means SQLite.
    static const Engine engine =
        qEnvironmentVariable("KARVEL_TEST_ENGINE") == "postgres" ? Engine::Postgres : Engine::Sqlite;
    return engine;
}

bool onPostgres()
{
    return testEngine() == Engine::Postgres;
}

// The expression to ORDER BY for rows in the order they were written. On PostgreSQL this holds
// only for rows not updated since: an UPDATE writes a new version of the row, with another ctid.
QString arrivalOrder()
{
    // A fresh PostgreSQL table keeps its rows where they were written.
    return onPostgres() ? "ctid" : "rowid";
}

namespace {

// Every statement of the helpers runs here. An error throws, and the test reports it
// as its failure: an empty result instead would let `count(...) == 0` pass unseen.
QSqlQuery run(const QString& statement, const QVariantList& values)
{
    // This is the program's own connection, so a helper called inside an open transaction takes
    // part in it and sees its uncommitted rows.
    QSqlQuery query(Database::connection());
    // PostgreSQL prepares only statements that read or change rows, not definitions.
    if (values.isEmpty()) {
        if (query.exec(statement))
            return query;
    } else if (query.prepare(statement)) {
        // Bound by position: the first value goes to the first "?" and so on, so their order must
        // be that of the marks.
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (query.exec())
            return query;
    }
    // Reached by a failed prepare as well as by a failed exec. The exception copies the text, so
    // the temporary string behind qPrintable may go.
    throw std::runtime_error(qPrintable(statement + ": " + query.lastError().text()));
}

// The test process's own connection to the PostgreSQL server, for making and
// dropping the schemas of its tests.
QSqlDatabase serverConnection()
{
    const QString name = QStringLiteral("karvel-test-server");
    // One connection serves the whole process: the first call makes it, later ones find it by
    // name.
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    // No host, user or database is set here, so libpq takes them from its PG* environment
    // variables or its defaults.
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
    if (!db.open())
        qFatal("The tests run on PostgreSQL (KARVEL_TEST_ENGINE=postgres) but the server cannot be reached: %s",
               qPrintable(db.lastError().text()));
    // Dropping a test's schema lists everything in it otherwise.
    QSqlQuery(db).exec("SET client_min_messages = warning");
    return db;
}

void onServer(const QString& statement)
{
    QSqlQuery query(serverConnection());
    if (query.exec(statement))
        return;
    // A test that restarts the server has dropped this connection too.
    QSqlDatabase db = serverConnection();
    // The handle may still count as open although the server has gone, so it is closed before it
    // is opened anew. The statement then gets one second try; if that fails too, the process ends.
    db.close();
    if (!db.open() || !QSqlQuery(db).exec(statement))
        qFatal("%s: %s", qPrintable(statement), qPrintable(db.lastError().text()));
}

// Registers a connection without opening it; the caller opens it and later removes it by the same
// name.
QSqlDatabase addConnection(const DatabaseLocation& location, const QString& name)
{
    if (location.engine == Engine::Sqlite) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(Database::filePath(location.directory));
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
    // The driver adds these options to the string it hands to libpq, so the search_path in the
    // conninfo puts this connection in the test's schema as well.
    db.setConnectOptions(location.conninfo);
    return db;
}

} // namespace

TestDatabase::TestDatabase()
{
    // The global state outlives a single test, so what the previous one left there is replaced
    // with defaults.
    Global() = GlobalState{};
    // Tests never wait for real; those about the waiting install their own waiter.
    // The failures counted so far went with the previous test's database.
    signInThrottle() = SignInThrottle(&SignInThrottle::databaseNow, [](std::chrono::milliseconds) {});
    if (onPostgres()) {
        // The process ID separates tests running at once and the count separates those of one
        // process: the second database of process 4711 gets karvel_test_4711_2.
        static int made = 0;
        m_schema = QString("karvel_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
        onServer("CREATE SCHEMA " + m_schema);
        // With search_path set as the session starts, unqualified table names mean this schema's
        // tables on every connection made from this location, without a change to any statement.
        m_location = DatabaseLocation::postgres("options='-csearch_path=" + m_schema + "'");
    } else {
        m_location = DatabaseLocation::sqlite(m_dir.path());
    }
    Database::create(m_location);
    Database::open(m_location);
}

TestDatabase::~TestDatabase()
{
    // Closed before the schema is dropped: a transaction still open on this connection would hold
    // locks that DROP SCHEMA waits for.
    Database::close();
    // The name is set only on PostgreSQL. CASCADE takes the schema's tables along, and the
    // functions failWhen made there.
    if (!m_schema.isEmpty())
        onServer("DROP SCHEMA " + m_schema + " CASCADE");
}

// Makes the database itself refuse a change: a trigger raises `message` as the error when a row
// matches `when`. The code under test then meets a real database error at that very statement.
void TestDatabase::failWhen(const QString& when, const QString& message)
{
    // "BEFORE UPDATE ON Job WHEN NEW.Filled = 1" splits into "BEFORE UPDATE", "Job" and
    // "NEW.Filled = 1"; without WHEN the condition is empty and every row fails.
    static const QRegularExpression form(R"(^((?:BEFORE|AFTER) (?:INSERT|UPDATE|DELETE)) ON (\w+)(?: WHEN (.+))?$)",
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(when);
    if (!match.hasMatch())
        qFatal("failWhen: cannot read \"%s\"", qPrintable(when));
    const QString name = "forced_" + QString::number(m_failures.size() + 1);
    const QString timing = match.captured(1);
    const QString table = match.captured(2);
    const QString condition = match.captured(3);
    QString escaped = message;
    // The message goes into an SQL literal, where a single quote is written twice.
    escaped.replace('\'', "''");
    if (onPostgres()) {
        exec("CREATE FUNCTION " + name + "() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN RAISE EXCEPTION '" +
             escaped + "'; END $body$");
        // PostgreSQL needs the parentheses around the condition, and FOR EACH ROW because its
        // triggers otherwise run once a statement and their condition cannot look at NEW or OLD.
        exec("CREATE TRIGGER " + name + " " + timing + " ON " + table + " FOR EACH ROW" +
             (condition.isEmpty() ? QString() : " WHEN (" + condition + ")") + " EXECUTE FUNCTION " + name + "()");
    } else {
        // SQLite's triggers always run for each row. ABORT undoes the failing statement but leaves
        // the transaction open, whereas on PostgreSQL the error makes the whole transaction
        // unusable until it is rolled back.
        exec("CREATE TRIGGER " + name + " " + timing + " ON " + table +
             (condition.isEmpty() ? QString() : " WHEN " + condition) + " BEGIN SELECT RAISE(ABORT, '" + escaped +
             "'); END");
    }
    m_failures << name + " ON " + table;
}

void TestDatabase::stopFailing()
{
    // The list holds entries like "forced_1 ON Job". PostgreSQL wants the table in DROP TRIGGER;
    // SQLite takes the name alone, which is the part before the first space.
    for (const QString& trigger : std::as_const(m_failures))
        exec("DROP TRIGGER " + (onPostgres() ? trigger : trigger.section(' ', 0, 0)));
    m_failures.clear();
}

// A second connection to the same database, already open. The caller closes it and removes it
// under `name`, after its own copies and queries are gone.
QSqlDatabase TestDatabase::otherDesk(const QString& name) const
{
    QSqlDatabase db = addConnection(m_location, name);
    if (!db.open())
        qFatal("another desk cannot connect: %s", qPrintable(db.lastError().text()));
    return db;
}

void TestDatabase::onOtherDesk(const QStringList& statements) const
{
    {
        // The inner block ends the life of the connection object and its queries before
        // removeDatabase, which otherwise warns that the connection is still in use.
        QSqlDatabase desk = otherDesk("other-desk");
        for (const QString& statement : statements) {
            QSqlQuery query(desk);
            if (!query.exec(statement))
                qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        }
        desk.close();
    }
    QSqlDatabase::removeDatabase("other-desk");
}

qint64 TestDatabase::exec(const QString& text, const QVariantList& values)
{
    // The result is the new row's ID and means something only after an INSERT into a table that
    // numbers its rows.
    return run(text, values).lastInsertId().toLongLong();
}

QVariant TestDatabase::scalar(const QString& text, const QVariantList& values)
{
    QSqlQuery query = run(text, values);
    // No row gives an invalid QVariant, which turns into 0 or an empty text when converted.
    return query.next() ? query.value(0) : QVariant();
}

// `where` is put into the statement as it stands, so its columns must be written as SQL; only the
// table's name is translated.
int TestDatabase::count(const QString& table, const QString& where)
{
    return scalar("SELECT COUNT(*) FROM " + Schema::sqlName(table) + (where.isEmpty() ? "" : " WHERE " + where))
        .toInt();
}

qint64 TestDatabase::insert(const QString& table, const QVariantMap& values)
{
    QStringList columns;
    QStringList marks;
    QVariantList bound;
    // One loop fills all three lists, so each mark stays in step with its column and value. The
    // map runs in key order, City before EmployeeID, whatever order the caller wrote.
    for (auto it = values.begin(); it != values.end(); ++it) {
        columns << Schema::sqlName(it.key());
        marks << "?";
        bound << it.value();
    }
    return exec("INSERT INTO " + Schema::sqlName(table) + " (" + columns.join(", ") + ") VALUES (" +
                    marks.join(", ") + ")",
                bound);
}

qint64 TestDatabase::addEmployee(const QVariantMap& overrides, const QString& password)
{
    // Only the `password` argument is hashed. A "Password" among the overrides is stored as given,
    // which is how a test can write a marker such as 'out' there.
    QVariantMap row{{"Password", PasswordHash::hash(password)},
                    {"First Name", "Ann"},
                    {"Last Name", "Lee"},
                    {"Age", 30},
                    {"Sex", "Female"},
                    {"Married", false},
                    {"Address", "1 Main St"},
                    {"Phone Number(s)", "555-0101"},
                    {"Employed", false},
                    {"Salary", 1000},
                    {"Job", "Driver"},
                    {"ExperienceYears", 5},
                    {"Shift1", false},
                    {"Shift2", true},
                    {"Shift3", false},
                    {"Found", false}};
    // An override replaces the default of the same key and adds a key that has none, so {"Age",
    // 17} changes the age and leaves the rest.
    row.insert(overrides);
    return insert("Employee", row);
}

qint64 TestDatabase::addEmployer(const QVariantMap& overrides, const QString& password)
{
    QVariantMap row{{"Password", PasswordHash::hash(password)},
                    {"Title", "Acme"},
                    {"Address", "2 High St"},
                    {"Tel", "555-0202"},
                    {"Registration No.", "R-1"}};
    row.insert(overrides);
    return insert("Employer", row);
}

qint64 TestDatabase::addJob(qint64 employerId, const QVariantMap& overrides)
{
    // The defaults agree with addEmployee's: a Driver, second shift, 30 within 16 to 65, 5 years
    // against 0. The city is not part of the employee's row and comes from addEmployeeCity.
    QVariantMap row{{"EmployerID", employerId},
                    {"Requests", 1},
                    {"Job", "Driver"},
                    {"Location", "Paris"},
                    {"Shift1", false},
                    {"Shift2", true},
                    {"Shift3", false},
                    {"Min. Age", 16},
                    {"Max. Age", 65},
                    {"Min. Experience Years", 0},
                    {"Filled", 0}};
    row.insert(overrides);
    return insert("Job", row);
}

void TestDatabase::addEmployeeCity(qint64 employeeId, const QString& city)
{
    insert("Employee_City", {{"EmployeeID", employeeId}, {"City", city}});
}

void TestDatabase::addEmployeeDegree(qint64 employeeId, int degreeId, const QString& major)
{
    insert("Employee_Degree", {{"EmployeeID", employeeId}, {"DegreeID", degreeId}, {"Major", major}});
}

qint64 TestDatabase::addReport(qint64 employeeId, qint64 employerId, qint64 jobId, const QString& from,
                               const QString& forRole, bool accept, const QString& date)
{
    return insert("Report", {{"EmployeeID", employeeId},
                             {"EmployerID", employerId},
                             {"JobID", jobId},
                             {"From", from},
                             {"Accept", accept},
                             {"Date", date},
                             {"For", forRole}});
}

// The hooks hold this object's address and are the program's only ones, so one UiScript should be
// alive at a time and it must not move.
UiScript::UiScript()
{
    Dialogs::setMessageHook([this](Dialogs::MessageKind kind, const QString& text) { messages.append({kind, text}); });
    Dialogs::setModalHook([this](Window& window) {
        shownWindows << window.objectName();
        // Windows must come in the order they were scripted. One out of turn is noted in
        // `problems` and closed with 0, and the queue stays as it was, so the expected window can
        // still follow.
        if (m_actions.empty() || m_actions.front().first != window.objectName()) {
            problems << "unscripted window " + window.objectName();
            window.closeWith(0);
            return 0;
        }
        // Taken off the queue before it runs: the action may itself open a modal window, which
        // enters this hook again and must find the next action in front.
        auto action = std::move(m_actions.front().second);
        m_actions.pop_front();
        window.show();
        action(window);
        // An action has to close its window, as a user would. One left open is noted and closed
        // here, so the calling code still gets a result.
        if (!window.isClosed()) {
            problems << "window left open " + window.objectName();
            window.closeWith(0);
        }
        window.hide();
        return window.result();
    });
    Dialogs::setSaveFileHook([this](const QString&, const QString& suggestedName) {
        saveQuestions << suggestedName;
        // With no answer queued this returns an empty name, as Qt's file dialog does when the user
        // cancels.
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    });
}

UiScript::~UiScript()
{
    // The hooks would otherwise go on calling into an object that no longer exists.
    Dialogs::resetHooks();
}

void UiScript::onModal(const QString& windowClass, std::function<void(Window&)> action)
{
    // The name is compared with the window's objectName() when it is shown.
    m_actions.emplace_back(windowClass, std::move(action));
}

QStringList UiScript::texts() const
{
    QStringList result;
    for (const Message& m : messages)
        result << m.text;
    return result;
}

QString text(const QWidget& window, const QString& name)
{
    QWidget* control = child<QWidget>(window, name);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        return memo->toPlainText();
    if (auto* choice = qobject_cast<QComboBox*>(control))
        return choice->currentText();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    // Covers check boxes and radio buttons along with push buttons, since all derive from
    // QAbstractButton.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    qFatal("%s has no text", qPrintable(name));
}

// Replaces the whole text at once rather than sending keys: textChanged is emitted, but a line
// edit's textEdited is not.
void type(const QWidget& window, const QString& name, const QString& text)
{
    QWidget* control = child<QWidget>(window, name);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        memo->setPlainText(text);
    else
        qFatal("%s takes no typing", qPrintable(name));
}

void pick(const QWidget& window, const QString& name, const QString& item)
{
    auto* choice = child<QComboBox>(window, name);
    // An empty item means no choice, index -1. Otherwise the text must match an entry exactly, and
    // a missing one ends the test.
    const int index = item.isEmpty() ? -1 : choice->findText(item);
    if (index < 0 && !item.isEmpty())
        qFatal("%s offers no %s", qPrintable(name), qPrintable(item));
    choice->setCurrentIndex(index);
}

void tick(const QWidget& window, const QString& name, bool checked)
{
    // Emits toggled if the state changes, but not clicked, which only a click brings about.
    child<QCheckBox>(window, name)->setChecked(checked);
}

void setEntry(const QWidget& window, const QString& name, const QVariant& value)
{
    QWidget* control = child<QWidget>(window, name);
    if (qobject_cast<QCheckBox*>(control))
        tick(window, name, value.toBool());
    else if (qobject_cast<QComboBox*>(control))
        pick(window, name, value.toString());
    else
        type(window, name, value.toString());
}

void setEntries(const QWidget& window, const QVariantMap& entries)
{
    // Check boxes go first, so that whatever ticking one does to other controls has happened
    // before those get their values. Within each pass the order is that of the names.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (qobject_cast<QCheckBox*>(child<QWidget>(window, it.key())))
            setEntry(window, it.key(), it.value());
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (!qobject_cast<QCheckBox*>(child<QWidget>(window, it.key())))
            setEntry(window, it.key(), it.value());
}

QTableView* grid(const QWidget& window, const QString& name)
{
    return child<QTableView>(window, name);
}

QStringList column(const QTableView* view, int c)
{
    QStringList cells;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        cells << view->model()->index(r, c).data().toString();
    return cells;
}

int announcedUserId(const UiScript& ui)
{
    static const QRegularExpression quotedId("\"(\\d+)\"");
    // The first message with a number in double quotes decides: one saying "42" in quotes gives
    // 42. With none the result is 0.
    for (const auto& m : ui.messages)
        if (const auto match = quotedId.match(m.text); match.hasMatch())
            return match.captured(1).toInt();
    return 0;
}

// A column's name as the schema spells it: PostgreSQL gives plain names in lower case.
QString canonicalName(const QString& name)
{
    for (const Schema::Table& table : Schema::tables())
        for (const Schema::Column& column : table.columns)
            if (column.name.compare(name, Qt::CaseInsensitive) == 0)
                return column.name;
    // An alias that is no column of the schema stays as the engine reports it, so in lower case on
    // PostgreSQL unless the statement quotes it.
    return name;
}

AdminOutcome runAdmin(const QStringList& arguments, QString input)
{
    AdminOutcome outcome;
    // The stream needs a string it may modify, which is why `input` is taken by value.
    QTextStream in(&input);
    QTextStream out(&outcome.out);
    QTextStream err(&outcome.err);
    outcome.status = AdminCommands::run(arguments, in, out, err);
    return outcome;
}

int fileMode(const QString& path)
{
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    // Keeps the permission bits with setuid, setgid and sticky, and drops the file type: 0100600
    // becomes 0600.
    return int(info.st_mode & 07777);
}

// Returns the statements that take a current database back to `version`, without running them. The
// steps go from newest to oldest and add up: for version 4 those under 7, 6 and 5 all apply.
QStringList undoSchemaTo(int version, Engine engine)
{
    QStringList undo;
    // Version 7 has the table with these columns still empty; anything older loses the whole table
    // below.
    if (version == 7)
        undo << "UPDATE DecisionMonth SET FiguresAt = NULL, Accepted = NULL, Rejected = NULL, MedianWait = NULL";
    if (version < 7) {
        // What keeps the running counts; an older database's triggers are made again by
        // the upgrade.
        if (engine == Engine::Postgres) {
            // CASCADE also drops the triggers that call the function, so they need no statements
            // of their own.
            for (const QString table : {"employee", "employee_city", "job", "employer", "decision"})
                undo << "DROP FUNCTION karvel_tally_" + table + "() CASCADE";
        } else {
            // SQLite's triggers hold their own code, so each goes by name: five tables with three
            // events make fifteen.
            for (const QString table : {"Employee", "Employee_City", "Job", "Employer", "Decision"})
                for (const QString event : {"Insert", "Delete", "Update"})
                    undo << "DROP TRIGGER " + table + "_Tally_" + event;
        }
        undo << "DROP TABLE DecisionMonth";
    }
    if (version < 6)
        undo << "DROP TABLE ListTally" << "DROP TABLE WaitingCityTally";
    if (version < 5)
        undo << "DROP INDEX Job_OpenTitle" << "CREATE INDEX Job_Open ON Job (Location, Requests) WHERE Requests > 0";
    // Puts back the indexes these replaced. For version 1 the last step drops Employee_WaitingJob
    // again, so it relies on this one having run before it.
    if (version < 4) {
        undo << "DROP TABLE WaitingTally" << "DROP TABLE OpenTally" << "DROP INDEX Employee_WaitingJobID"
             << "CREATE INDEX Employee_WaitingJob ON Employee (Job) WHERE Found = FALSE" << "DROP INDEX Report_ForID"
             << "CREATE INDEX Report_For ON Report (\"For\")";
    }
    if (version < 3)
        undo << "DROP TABLE SignInFailure";
    // Job_Open and Employee_WaitingJob exist at this point only because the steps above made them
    // again.
    if (version < 2)
        undo << "DROP TABLE Decision" << "ALTER TABLE Report DROP COLUMN SentAt" << "DROP INDEX Employee_WaitingJob"
             << "DROP INDEX Job_Open" << "DROP INDEX Employer_Expired";
    // The version is written last, once the tables have the shape it names.
    return undo << "UPDATE SchemaVersion SET \"Version\" = " + QString::number(version);
}

QList<QVariantMap> rows(const QString& statement, const QVariantList& values)
{
    QSqlQuery query = run(statement, values);
    QList<QVariantMap> result;
    while (query.next()) {
        QVariantMap row;
        for (int i = 0; i < query.record().count(); ++i) {
            // Flags read as 0 and 1 on every engine.
            const QVariant value = query.value(i);
            // Columns with the same name share one key and the last one wins, so a join has to
            // give them aliases.
            row.insert(canonicalName(query.record().fieldName(i)),
                       value.typeId() == QMetaType::Bool ? QVariant(value.toBool() ? 1 : 0) : value);
        }
        result << row;
    }
    return result;
}

// Returns what is wrong with the picture, or an empty text if nothing is.
QString renderingFault(const QImage& picture, const QWidget& widget)
{
    if (picture.isNull())
        return "no picture";
    // Compared in device-independent pixels: at a scale of 2, a window of 400x300 gives a picture
    // of 800x600 and is still right.
    if (picture.deviceIndependentSize().toSize() != widget.size())
        return QString("a picture of %1x%2 for a window of %3x%4")
            .arg(picture.width())
            .arg(picture.height())
            .arg(widget.width())
            .arg(widget.height());
    // One pixel that differs from the first is enough to show that something was drawn.
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != first)
                return {};
    return "a picture of one colour";
}

void checkScreenshot(QWidget& widget, const QString& name)
{
    const bool wasVisible = widget.isVisible();
    if (!wasVisible)
        widget.show();
    // Lets pending layout and paint events run, so the picture shows the window as it settles
    // after show().
    QCoreApplication::processEvents();
    const QImage picture = widget.grab().toImage();
    if (!wasVisible)
        widget.hide();
    const QString fault = renderingFault(picture, widget);
    // On failure QVERIFY2 returns from this function only; the calling test function goes on. The
    // widget is hidden again by then.
    QVERIFY2(fault.isEmpty(), qPrintable(name + " rendered " + fault));

    // The picture is checked on every run but written to disk only where this variable names a
    // directory.
    const QString dir = qEnvironmentVariable("KARVEL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QVERIFY2(picture.save(QDir(dir).filePath(name + ".png")), qPrintable(name));
}


} // namespace TestSupport

namespace TestSupport {

void endWindow(Window& window, QWidget* focus, const QString& how, const QMap<QString, QString>& buttons)
{
    // `buttons` is looked up first, so an entry named "enter" or "esc" would win over the key. Any
    // word not known here closes the window directly.
    if (buttons.contains(how))
        child<QPushButton>(window, buttons.value(how))->click();
    else if (how == "enter")
        QTest::keyClick(focus, Qt::Key_Return);
    else if (how == "esc")
        QTest::keyClick(focus, Qt::Key_Escape);
    else
        window.close();
}

} // namespace TestSupport
