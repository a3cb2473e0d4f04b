#include "Settings.h"

#include "database/DbError.h"
#include "database/PasswordHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace Settings {
namespace {

const QString kDatabaseDir = QStringLiteral("DatabaseDir");
const QString kDatabaseConnection = QStringLiteral("DatabaseConnection"); // libpq's conninfo
const QString kOperatorPassword = QStringLiteral("OperatorPasswordHash");

std::unique_ptr<QSettings> store()
{
    return std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
}

constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerOnlyFolder = kOwnerOnlyFile | QFile::ExeOwner;

// The store to write to. The file holds the operator password's hash, so it and its
// folder are made readable by their owner only before anything is written: the file
// keeps its permissions when QSettings replaces it.
std::unique_ptr<QSettings> privateStore()
{
    const QFileInfo file(filePath());
    const QString folder = file.absolutePath();
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kOwnerOnlyFolder))
        throw DbError("Cannot make the settings folder " + folder + " private.");
    if (QFile created(file.filePath()); !file.exists() && !created.open(QIODevice::WriteOnly, kOwnerOnlyFile))
        throw DbError("Cannot create the settings file " + file.filePath() + ".");
    if (!QFile::setPermissions(file.filePath(), kOwnerOnlyFile))
        throw DbError("Cannot make the settings file " + file.filePath() + " private.");
    return store();
}

} // namespace

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Karvel/karvel.conf";
}

DatabaseLocation databaseLocation()
{
    const QString conninfo = store()->value(kDatabaseConnection).toString();
    if (conninfo.isEmpty())
        return DatabaseLocation::sqlite(databaseDir());
    const DatabaseLocation location = DatabaseLocation::postgres(conninfo);
    location.refusePassword(); // a hand-edited file
    return location;
}

void setDatabaseLocation(const DatabaseLocation& location)
{
    location.refusePassword();
    const auto settings = privateStore();
    // One location at a time: the other kind's entry would only mislead a reader.
    if (location.engine == Engine::Sqlite) {
        settings->setValue(kDatabaseDir, QDir(location.directory).absolutePath());
        settings->remove(kDatabaseConnection);
    } else {
        settings->setValue(kDatabaseConnection, location.conninfo);
        settings->remove(kDatabaseDir);
    }
}

QString databaseDir()
{
    return store()->value(kDatabaseDir, QDir::currentPath()).toString();
}

void setDatabaseDir(const QString& directory)
{
    setDatabaseLocation(DatabaseLocation::sqlite(directory));
}

bool hasOperatorPassword()
{
    return !store()->value(kOperatorPassword).toString().isEmpty();
}

void setOperatorPassword(const QString& password)
{
    const auto settings = privateStore();
    settings->setValue(kOperatorPassword, PasswordHash::hash(password));
    settings->sync();
}

bool isOperatorPassword(const QString& typed)
{
    const QString stored = store()->value(kOperatorPassword).toString();
    return !stored.isEmpty() && PasswordHash::verify(typed, stored);
}

} // namespace Settings
