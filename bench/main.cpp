// karvel-bench: times the program's real code paths on one generated database and
// prints them as a Markdown table beside the raw sqlite3 floor. bench/run builds it,
// generates the databases and runs it once per size, each in its own process so
// that peak memory figures do not mix.
//
//   karvel-bench DIR             the figures for the database in DIR
//   karvel-bench --startup DIR   (internal) start as the program does, say "shown"

#include "Measure.h"
#include "Session.h"

#include "app/Forms.h"
#include "database/Database.h"
#include "database/DbError.h"
#include "navigation/Main.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

namespace {

// The program's start-up up to its main window on screen; then leaves at once.
int startupChild(const QString& directory)
{
    Database::open(directory);
    Forms forms;
    Measure::showPainted(forms.MainForm());
    std::fputs("shown\n", stdout);
    std::fflush(stdout);
    _exit(0);
}

// From starting a process to its main window shown, the median of three starts.
double startupMs(const QString& directory)
{
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const double start = Measure::now();
        child.start(QCoreApplication::applicationFilePath(), {"--startup", directory});
        if (!child.waitForReadyRead(600000) || !child.readAll().startsWith("shown")) {
            std::fprintf(stderr, "karvel-bench: the start-up did not finish\n");
            return 0;
        }
        times.push_back(Measure::now() - start);
        child.waitForFinished();
    }
    return Measure::median(times);
}

int figures(const QString& directory)
{
    const QString pristine = Database::filePath(directory);
    if (!QFile::exists(pristine)) {
        std::fprintf(stderr, "karvel-bench: no database at %s\n", qPrintable(pristine));
        return 1;
    }
    // Opening brings a database of an older schema to the current one. The original is
    // opened once here, so that neither the session nor the sqlite3 floor counts the
    // upgrade and both read the same indexes.
    Database::open(directory);
    Database::close();
    // The session writes (Accept, Reject); it works on a copy beside the original.
    QTemporaryDir work(QDir(directory).absoluteFilePath("../session-XXXXXX"));
    if (!work.isValid() || !QFile::copy(pristine, Database::filePath(work.path()))) {
        std::fprintf(stderr, "karvel-bench: cannot copy the database\n");
        return 1;
    }
    const double startup = startupMs(work.path());
    Session session(work.path(), pristine);
    session.run(startup);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing of the user's own settings is read or written.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    try {
        if (args.size() == 2 && args[0] == "--startup")
            return startupChild(args[1]);
        if (args.size() == 1)
            return figures(args[0]);
    } catch (const DbError& error) {
        std::fprintf(stderr, "karvel-bench: %s\n", qPrintable(error.message()));
        return 1;
    }
    std::fprintf(stderr, "Usage: karvel-bench DATABASE_DIR\n");
    return 2;
}
