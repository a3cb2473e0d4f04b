#pragma once

#include "database/Statement.h"
#include "ui/Dialogs.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <deque>
#include <functional>

class QWidget;
class Window;

namespace TestSupport {

// Process-wide test settings: cheap password hashes, settings in a private directory.
void initTestProcess();

// A fresh database in a temporary directory, opened as the program's connection.
class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();

    QString directory() const { return m_dir.path(); }

    // Runs a statement with bound values; fails the test on error. Returns the new key.
    qint64 exec(const QString& text, const QVariantList& values = {});
    QVariant scalar(const QString& text, const QVariantList& values = {});
    int count(const QString& table, const QString& where = {});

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

private:
    std::deque<std::pair<QString, std::function<void(Window&)>>> m_actions;
};

// Saves a PNG of the widget to the screenshot directory of the build.
void saveScreenshot(QWidget& widget, const QString& name);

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
