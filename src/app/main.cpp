#include "Startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Karvel");
    QApplication::setOrganizationName("Karvel");
    return runKarvel();
}
