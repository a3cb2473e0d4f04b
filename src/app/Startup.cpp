#include "Startup.h"

#include "Forms.h"
#include "database/Database.h"
#include "database/DbError.h"
#include "navigation/Main.h"
#include "session/Settings.h"
#include "ui/Dialogs.h"

#include <QApplication>

int runKarvel()
{
    try {
        Database::open(Settings::databaseDir());
    } catch (const DbError& error) {
        Dialogs::error(error.message());
        return 1;
    }
    int status = 0;
    {
        Forms forms;
        forms.MainForm().show();
        status = QApplication::exec();
    }
    Database::close();
    return status;
}
