/*
 * Passes the arguments after the program name and the three standard streams to AdminCommands::run
 * and ends with the status it returns.
 */
#include "admin/AdminCommands.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("karvel-admin");
    QCoreApplication::setApplicationVersion(KARVEL_VERSION);
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return AdminCommands::run(QCoreApplication::arguments().mid(1), in, out, err);
}
