#include "Startup.h"
#include "database/CommandDeadline.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

namespace {

// --help and --version answer and end the program; any other argument is refused
// with status 2. Returns the status to end with, or -1 to start.
int readArguments(const QApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Karvel keeps the job seekers, employers, jobs and requests of a job-placement agency.\n"
        "It opens the database that its settings name (see karvel-admin); it takes no arguments\n"
        "besides these options.");
    parser.addOption(QCommandLineOption({"h", "help"}, "Show this help."));
    parser.addVersionOption();
    if (!parser.parse(app.arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString problem = parser.positionalArguments().isEmpty()
                                    ? parser.errorText()
                                    : "Unknown argument '" + parser.positionalArguments().first() + "'.";
        std::fprintf(stderr, "karvel: %s\nRun \"karvel --help\" for its usage.\n", qPrintable(problem));
        return 2;
    }
    if (parser.isSet("help")) {
        // Qt's own usage line names the running file by its path.
        std::fputs(qPrintable("Usage: karvel [options]\n" + parser.helpText().section('\n', 1)), stdout);
        return 0;
    }
    if (parser.isSet("version"))
        parser.showVersion();
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Karvel");
    QApplication::setApplicationVersion(KARVEL_VERSION);
    QApplication::setOrganizationName("Karvel");
    if (const int status = readArguments(app); status >= 0)
        return status;
    // A desk never waits longer than this for the shared server: past it, the command
    // fails with an error box and the window answers again.
    CommandDeadline::setLimit(std::chrono::seconds(10));
    return runKarvel();
}
