// karvel-export: the operator's list of job seekers written by the program's own export
// code, for scripts/check-export-with-libreoffice.
//
//   karvel-export DIR FILE    the list of the SQLite database in DIR, to FILE: .xlsx or CSV
//                             as its suffix says

#include "browsers/logic/ListExport.h"
#include "database/Database.h"
#include "database/DbError.h"
#include "database/Query.h"

#include <QCoreApplication>
#include <cstdio>
#include <stdexcept>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("Usage: karvel-export DIR FILE\n", stderr);
        return 2;
    }
    try {
        Database::open(arguments[1]);
        int status = 0;
        {
            // The list as the operator's browser opens it.
            Query list;
            list.setReading(Query::Reading::Pages, "ID");
            list.setStatement(Statement("select * from Employee where Found = FALSE;"));
            list.open();
            const auto written =
                ListExport::employees(list, arguments[2], [](qint64, qint64) { return true; });
            status = written == ListExport::Outcome::Written ? 0 : 1;
        }
        Database::close();
        return status;
    } catch (const DbError& error) {
        std::fprintf(stderr, "karvel-export: %s\n", qPrintable(error.message()));
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "karvel-export: %s\n", error.what());
    }
    return 1;
}
