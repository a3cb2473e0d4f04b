#include "Startup.h"

#include "Forms.h"
#include "database/Database.h"
#include "database/DbError.h"
#include "database/PasswordHash.h"
#include "navigation/Main.h"
#include "session/Settings.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <exception>
#include <memory>

namespace {

// A fresh install: the settings name no database and the working directory holds none.
bool noDatabaseSetUp()
{
    return !Settings::namesDatabase() && !QFileInfo::exists(Database::filePath(QDir::currentPath()));
}

// Makes the settings private, opens the configured database and creates the windows.
// Whatever stops them (a database error above all) is shown in the error box instead
// of ending the program unexplained; nothing is left then.
std::unique_ptr<Forms> start()
{
    try {
        // A settings file that others can read gives away the operator password's
        // hash: the program runs only once it is private.
        Settings::makePrivate();
        if (noDatabaseSetUp()) {
            Dialogs::information(
                "No database is set up yet. Create one with \"karvel-admin init DIR\" and make it Karvel's "
                "with \"karvel-admin set-database-dir DIR\"; for a database that several desks share on a "
                "PostgreSQL server, use \"karvel-admin set-database-postgres CONNINFO\".");
            return nullptr;
        }
        const DatabaseLocation location = Settings::databaseLocation();
        // Passwords and records cross a network only to a server whose certificate was checked.
        Settings::requireEncryption(location);
        Database::open(location);
        PasswordHash::prepareStandIn();
        return std::make_unique<Forms>();
    } catch (const DbError& error) {
        Dialogs::error(error);
        return nullptr;
    } catch (const std::exception& error) {
        Dialogs::error(QString::fromUtf8(error.what()));
        return nullptr;
    }
}

} // namespace

int runKarvel()
{
    int status = 1;
    if (const std::unique_ptr<Forms> forms = start()) {
        forms->MainForm().show();
        status = QApplication::exec();
    }
    // The windows, and the queries they own, are gone before the connection closes.
    Database::close();
    return status;
}
