#include "Settings.h"

#include "database/PasswordHash.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace Settings {
namespace {

const QString kDatabaseDir = QStringLiteral("DatabaseDir");
const QString kOperatorPassword = QStringLiteral("OperatorPasswordHash");

std::unique_ptr<QSettings> store()
{
    return std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
}

} // namespace

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Karvel/karvel.conf";
}

QString databaseDir()
{
    return store()->value(kDatabaseDir, QDir::currentPath()).toString();
}

void setDatabaseDir(const QString& directory)
{
    store()->setValue(kDatabaseDir, QDir(directory).absolutePath());
}

bool hasOperatorPassword()
{
    return !store()->value(kOperatorPassword).toString().isEmpty();
}

void setOperatorPassword(const QString& password)
{
    const auto settings = store();
    settings->setValue(kOperatorPassword, PasswordHash::hash(password));
    settings->sync();
}

bool isOperatorPassword(const QString& typed)
{
    const QString stored = store()->value(kOperatorPassword).toString();
    return !stored.isEmpty() && PasswordHash::verify(typed, stored);
}

} // namespace Settings
