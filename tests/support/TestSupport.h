#pragma once

#include "database/Engine.h"
#include "database/Statement.h"
#include "ui/Dialogs.h"

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QWidget>
#include <deque>
#include <functional>
#include <sys/stat.h>

class QImage;
class QTableView;
class Window;

namespace TestSupport {

// Process-wide test settings: cheap password hashes, settings in a private directory.
void initTestProcess();

// The engine the tests of this process run on: PostgreSQL when KARVEL_TEST_ENGINE
// is "postgres" (the server comes from libpq's environment, PGHOST and the rest),
// SQLite otherwise. A test that only makes sense on one engine says so here.
Engine testEngine();
bool onPostgres();
// What orders the rows of a table without a key as they were inserted.
QString arrivalOrder();

// A fresh database, opened as the program's connection: a file in a temporary
// directory on SQLite, a schema of its own on the PostgreSQL server. Its statements,
// and those of `rows`, throw std::runtime_error on any error; the test reports
// that as its failure.
class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();

    // The temporary directory (on SQLite it holds the database file).
    QString directory() const { return m_dir.path(); }
    const DatabaseLocation& location() const { return m_location; }
    // Another desk: a connection of its own to the same database, named `name`.
    // Remove it with QSqlDatabase::removeDatabase when done.
    QSqlDatabase otherDesk(const QString& name) const;
    // Another desk runs `statements`, each committed on its own, then disconnects.
    // Stops the test at the first that fails.
    void onOtherDesk(const QStringList& statements) const;

    // Runs a statement with bound values. Returns the new key.
    qint64 exec(const QString& text, const QVariantList& values = {});
    // The first column of the first row; null when there is no row.
    QVariant scalar(const QString& text, const QVariantList& values = {});
    int count(const QString& table, const QString& where = {});

    // Makes the database refuse a change with `message`: `when` as "BEFORE DELETE ON
    // Report" or "BEFORE INSERT ON Report WHEN NEW.\"For\" = 'Employer'".
    void failWhen(const QString& when, const QString& message);
    // Lets every change through again.
    void stopFailing();

    // Fixture rows with sensible defaults; `overrides` maps column names to values.
    qint64 addEmployee(const QVariantMap& overrides = {}, const QString& password = "secret1");
    qint64 addEmployer(const QVariantMap& overrides = {}, const QString& password = "secret1");
    qint64 addJob(qint64 employerId, const QVariantMap& overrides = {});
    void addEmployeeCity(qint64 employeeId, const QString& city);
    void addEmployeeDegree(qint64 employeeId, int degreeId, const QString& major);
    qint64 addReport(qint64 employeeId, qint64 employerId, qint64 jobId, const QString& from, const QString& forRole,
                     bool accept = false, const QString& date = "15-12-26");

private:
    qint64 insert(const QString& table, const QVariantMap& values);
    QTemporaryDir m_dir;
    DatabaseLocation m_location;
    QString m_schema; // PostgreSQL
    QStringList m_failures; // "trigger ON table"
};

// Scripts the message boxes and modal windows of a test. Boxes are recorded;
// each modal window must have been announced with `onModal`, in order.
class UiScript
{
public:
    struct Message {
        Dialogs::MessageKind kind;
        QString text;
    };

    UiScript();
    ~UiScript();

    // The next modal window must be `windowClass`; `action` drives it until it closes.
    void onModal(const QString& windowClass, std::function<void(Window&)> action);

    QList<Message> messages;
    QStringList texts() const; // the texts of `messages`
    QStringList problems;      // unscripted windows, windows left open
    int pendingModals() const { return int(m_actions.size()); }
    QStringList shownWindows;  // class names, in the order they were run
    // Answers to the save-file questions, in order ("" cancels); an unanswered one cancels.
    QStringList saveAnswers;
    QStringList saveQuestions; // the suggested names of the questions asked

private:
    std::deque<std::pair<QString, std::function<void(Window&)>>> m_actions;
};

// Controls of a window, found by name as a user would address them. A missing
// control stops the test with the window's and the control's name.
template <typename T>
T* child(const QWidget& window, const QString& name)
{
    T* control = window.findChild<T*>(name);
    if (!control)
        qFatal("%s has no control %s", qPrintable(window.objectName()), qPrintable(name));
    return control;
}

// The text an edit, memo, choice, label or button shows.
QString text(const QWidget& window, const QString& name);
// Types into an edit or memo.
void type(const QWidget& window, const QString& name, const QString& text);
// Picks the item of a choice; "" picks none.
void pick(const QWidget& window, const QString& name, const QString& item);
void tick(const QWidget& window, const QString& name, bool checked = true);
// An edit or memo takes the text, a choice picks the item, a check box takes the flag.
void setEntry(const QWidget& window, const QString& name, const QVariant& value);
// Check boxes first, so that ticking Married never clears a child number set with it.
void setEntries(const QWidget& window, const QVariantMap& entries);
QTableView* grid(const QWidget& window, const QString& name);
// The cells of one column of a grid, top to bottom.
QStringList column(const QTableView* view, int c);

// Ends a window the way `how` names: a key of `buttons` clicks that button, "enter"
// and "esc" are typed into `focus`, anything else is the window's close box.
void endWindow(Window& window, QWidget* focus, const QString& how, const QMap<QString, QString>& buttons);

// The User ID that a sign-up's warning box gives in double quotes; 0 when no box gives one.
int announcedUserId(const UiScript& ui);

// What one karvel-admin command returned and printed, run in this process with
// `input` as what the user types.
struct AdminOutcome {
    int status;
    QString out;
    QString err;
};
AdminOutcome runAdmin(const QStringList& arguments, QString input = {});

// The permission bits of a file or folder, as chmod takes them.
int fileMode(const QString& path);

// The usual umask for its lifetime, under which new files are readable by everyone
// unless made otherwise.
struct UsualUmask {
    mode_t saved = umask(022);
    ~UsualUmask() { umask(saved); }
};

// The statements that take a database of the current schema back to `version`
// (1 or later), as the program of that version left it, its version recorded.
QStringList undoSchemaTo(int version, Engine engine);

// The rows of a statement, each as column name -> value (NULL stays a null QVariant).
QList<QVariantMap> rows(const QString& statement, const QVariantList& values = {});

// Why `picture` does not show `widget`: empty when it has the widget's size and more
// than one colour.
QString renderingFault(const QImage& picture, const QWidget& widget);
// Renders the widget (showing it for the moment when hidden) and fails the test on a
// rendering fault. Saves the picture as NAME.png when KARVEL_SCREENSHOT_DIR names a folder.
void checkScreenshot(QWidget& widget, const QString& name);

} // namespace TestSupport

// QTest main with the process settings above.
#define KARVEL_TEST_MAIN(TestClass)                                                                          \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        QApplication app(argc, argv);                                                                        \
        TestSupport::initTestProcess();                                                                      \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
