#include "Startup.h"
#include "database/CommandDeadline.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Karvel");
    QApplication::setOrganizationName("Karvel");
    // A desk never waits longer than this for the shared server: past it, the command
    // fails with an error box and the window answers again.
    CommandDeadline::setLimit(std::chrono::seconds(10));
    return runKarvel();
}
