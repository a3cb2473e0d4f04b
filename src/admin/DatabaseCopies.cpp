#include "DatabaseCopies.h"

#include "database/DbError.h"
#include "database/PendingFile.h"
#include "database/SqliteBackup.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace DatabaseCopies {
namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Writes a copy of the database `source` as `pending`.
void copyInto(PendingFile& pending, const QString& source)
{
    if (!pending.open())
        throw DbError(
            QString("Cannot create a file beside %1: %2").arg(pending.target(), pending.errorString()));
    // SQLite writes it through a descriptor of its own; closing this one later, while
    // SQLite holds the file, would drop SQLite's locks on it.
    pending.close();
    SqliteBackup::copy(source, pending.path());
}

void putInPlace(PendingFile& pending, bool replace)
{
    if (!pending.commit(replace))
        throw DbError(QString("Cannot write %1: %2").arg(pending.target(), pending.errorString()));
}

// Gives the file `path` the group and the mode of the file `model`, so that the desk
// users' group keeps its access.
void takeGroupAndMode(const QString& path, const QString& model)
{
    struct stat info {};
    const QByteArray file = QFile::encodeName(path);
    if (stat(QFile::encodeName(model).constData(), &info) != 0 ||
        chown(file.constData(), uid_t(-1), info.st_gid) != 0 || chmod(file.constData(), info.st_mode & 07777) != 0)
        throw DbError(QString("Cannot give %1 the group and mode of %2: %3").arg(path, model, systemError()));
}

// Keeps the file `database` under the name `kept` as well; refuses an existing `kept`.
void keepAside(const QString& database, const QString& kept)
{
    if (link(QFile::encodeName(database).constData(), QFile::encodeName(kept).constData()) != 0)
        throw DbError(QString("Cannot keep %1 as %2: %3").arg(database, kept, systemError()));
}

} // namespace

void backup(const QString& database, const QString& file, bool replace)
{
    PendingFile copy(file);
    copyInto(copy, database);
    putInPlace(copy, replace);
}

QString restore(const QString& file, const QString& database)
{
    if (!QFileInfo::exists(database)) {
        PendingFile restored(database);
        copyInto(restored, file);
        putInPlace(restored, false);
        return {};
    }
    const QString kept =
        database + ".replaced-" + QDateTime::currentDateTimeUtc().toString("yyyyMMdd'T'HHmmss'Z'");
    bool keptMade = false;
    try {
        if (SqliteBackup::readable(database)) {
            backup(database, kept, false);
            keptMade = true;
            SqliteBackup::copy(file, database);
        } else {
            // SQLite cannot read it, so it cannot copy it either: the file itself is kept.
            PendingFile restored(database);
            copyInto(restored, file);
            takeGroupAndMode(restored.path(), database);
            keepAside(database, kept);
            keptMade = true;
            putInPlace(restored, true);
        }
    } catch (const DbError& error) {
        QString message =
            error.message() + "\nNothing was replaced: the database " + database + " is as it was.";
        if (keptMade && !QFile::remove(kept))
            message += " Its copy " + kept + " is still there.";
        throw DbError(message);
    }
    return kept;
}

} // namespace DatabaseCopies
