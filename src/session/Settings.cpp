#include "Settings.h"

#include "database/ConnectionOptions.h"
#include "database/DbError.h"
#include "database/PasswordHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <functional>
#include <memory>

namespace Settings {
namespace {

const QString kDatabaseDir = QStringLiteral("DatabaseDir");
const QString kDatabaseConnection = QStringLiteral("DatabaseConnection"); // libpq's conninfo
// Karvel's own, not libpq's: connections to other machines may go without verified TLS.
const QString kAllowUnencrypted = QStringLiteral("allow-unencrypted");
const QString kOperatorPassword = QStringLiteral("OperatorPasswordHash");

std::unique_ptr<QSettings> store()
{
    return std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
}

constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerOnlyFolder = kOwnerOnlyFile | QFile::ExeOwner;

// Writes a change to the store. The file and its folder are made private before
// anything is written: the file keeps its permissions when QSettings replaces it.
// QSettings writes a new file and renames it over the old one, so a failed write
// leaves the old one whole.
void write(const std::function<void(QSettings&)>& change)
{
    const QFileInfo file(filePath());
    if (!QDir().mkpath(file.absolutePath()))
        throw DbError("Cannot create the settings folder " + file.absolutePath() + ".");
    if (QFile created(file.filePath()); !file.exists() && !created.open(QIODevice::WriteOnly, kOwnerOnlyFile))
        throw DbError("Cannot create the settings file " + file.filePath() + ".");
    makePrivate();
    const auto settings = store();
    QVariantMap before;
    for (const QString& key : settings->allKeys())
        before.insert(key, settings->value(key));
    change(*settings);
    settings->sync();
    if (settings->status() == QSettings::NoError)
        return;
    // QSettings keeps a change it could not write for every later reader in this
    // process: they read what the file holds instead.
    settings->clear();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        settings->setValue(it.key(), it.value());
    throw DbError("Cannot write the settings file " + file.filePath() + "; nothing was changed.");
}

bool allowsUnencrypted()
{
    return store()->value(kAllowUnencrypted).toString() == QLatin1String("yes");
}

void refuseUnencrypted(const DatabaseLocation& location)
{
    if (location.engine == Engine::Postgres)
        ConnectionOptions::requireEncryption(ConnectionOptions::read(location.conninfo));
}

} // namespace

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Karvel/karvel.conf";
}

void makePrivate()
{
    const QFileInfo file(filePath());
    const QString folder = file.absolutePath();
    if (QFileInfo::exists(folder) && !QFile::setPermissions(folder, kOwnerOnlyFolder))
        throw DbError("Cannot make the settings folder " + folder + " private.");
    if (file.exists() && !QFile::setPermissions(file.filePath(), kOwnerOnlyFile))
        throw DbError("Cannot make the settings file " + file.filePath() + " private.");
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

void requireEncryption(const DatabaseLocation& location)
{
    if (!allowsUnencrypted())
        refuseUnencrypted(location);
}

void setDatabaseLocation(const DatabaseLocation& location, bool allowUnencrypted)
{
    location.refusePassword();
    if (!allowUnencrypted)
        refuseUnencrypted(location);
    // Stored, an empty one would read back as no connection: the SQLite folder.
    if (location.engine == Engine::Postgres && location.conninfo.trimmed().isEmpty())
        throw DbError("The connection string is empty; name the database, as in \"service=NAME\" or "
                      "\"host=H dbname=D user=U\". Nothing was changed.");
    write([&](QSettings& settings) {
        // One location at a time: the other kind's entry would only mislead a reader.
        if (location.engine == Engine::Sqlite) {
            settings.setValue(kDatabaseDir, QDir(location.directory).absolutePath());
            settings.remove(kDatabaseConnection);
            settings.remove(kAllowUnencrypted);
        } else {
            settings.setValue(kDatabaseConnection, location.conninfo);
            settings.remove(kDatabaseDir);
            if (allowUnencrypted)
                settings.setValue(kAllowUnencrypted, "yes");
            else
                settings.remove(kAllowUnencrypted);
        }
    });
}

bool namesDatabase()
{
    const auto settings = store();
    return settings->contains(kDatabaseDir) || settings->contains(kDatabaseConnection);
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

bool isLongEnoughOperatorPassword(const QString& password)
{
    const QList<uint> characters = password.toUcs4();
    return std::count_if(characters.begin(), characters.end(), [](uint c) { return !QChar::isSpace(c); }) >=
           PasswordHash::kMinimumLength;
}

void setOperatorPassword(const QString& password)
{
    const QString hash = PasswordHash::hash(password);
    write([&](QSettings& settings) { settings.setValue(kOperatorPassword, hash); });
}

bool isOperatorPassword(const QString& typed)
{
    const QString stored = store()->value(kOperatorPassword).toString();
    return !stored.isEmpty() && PasswordHash::verify(typed, stored);
}

} // namespace Settings
