#pragma once

#include "database/Engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

// Another desk on the test's database: the test program started again with
// "--desk ENGINE WHERE", a process of its own with its own connection. The test sends
// it one command a line and reads one answer a line.
class OtherDesk
{
public:
    explicit OtherDesk(const DatabaseLocation& location)
    {
        const bool postgres = location.engine == Engine::Postgres;
        m_process.start(
            QCoreApplication::applicationFilePath(),
            {"--desk", postgres ? "postgres" : "sqlite", postgres ? location.conninfo : location.directory});
        if (!m_process.waitForStarted())
            qFatal("the other desk does not start: %s", qPrintable(m_process.errorString()));
    }
    ~OtherDesk()
    {
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    OtherDesk(const OtherDesk&) = delete;
    OtherDesk& operator=(const OtherDesk&) = delete;

    void send(const QByteArray& command)
    {
        m_process.write(command + '\n');
        m_process.waitForBytesWritten();
    }
    // The other desk's answer to the oldest command not yet answered.
    QString answer()
    {
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine()) {
            if (waited.hasExpired(30000) || m_process.state() != QProcess::Running)
                qFatal("the other desk does not answer: %s", m_process.readAllStandardError().constData());
            m_process.waitForReadyRead(100);
        }
        return QString::fromUtf8(m_process.readLine()).chopped(1);
    }
    QString ask(const QByteArray& command)
    {
        send(command);
        return answer();
    }

    // In the started program: the database it is to open, when the arguments make it
    // another desk.
    static std::optional<DatabaseLocation> requested(int argc, char** argv)
    {
        if (argc != 4 || QByteArray(argv[1]) != "--desk")
            return std::nullopt;
        const QString where = QString::fromLocal8Bit(argv[3]);
        return QByteArray(argv[2]) == "postgres" ? DatabaseLocation::postgres(where)
                                                 : DatabaseLocation::sqlite(where);
    }
    // In the started program: answers each command with what `obey` returns, until "quit".
    static void serve(const std::function<QString(const QString& command)>& obey)
    {
        for (std::string line; std::getline(std::cin, line) && line != "quit";)
            std::cout << obey(QString::fromStdString(line)).toStdString() << std::endl;
    }

private:
    QProcess m_process;
};

// QTest main of a test that starts other desks: started as one (`--desk ENGINE WHERE`),
// the program runs `runDesk` on that database instead of the tests.
#define KARVEL_TEST_MAIN_WITH_DESKS(TestClass, runDesk)                                                      \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        QApplication app(argc, argv);                                                                        \
        TestSupport::initTestProcess();                                                                      \
        if (const std::optional<DatabaseLocation> desk = OtherDesk::requested(argc, argv))                  \
            return runDesk(*desk);                                                                           \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
