#include "DatabaseCopies.h"

#include "database/DbError.h"
#include "database/SqliteBackup.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace DatabaseCopies {
namespace {

// A file written under a name of its own beside `target` and given the name `target`
// in one step when done: no reader ever finds half a copy under that name, and a copy
// cut short leaves only the temporary file, which goes with this object. Readable by
// its owner only, as QTemporaryFile makes it.
class PendingFile
{
public:
    explicit PendingFile(const QString& target) : m_target(target), m_file(target + ".XXXXXX.partial")
    {
        if (!m_file.open())
            throw DbError(QString("Cannot create a file beside %1: %2").arg(target, m_file.errorString()));
        // SQLite writes it through a descriptor of its own; closing this one later, while
        // SQLite holds the file, would drop SQLite's locks on it.
        m_file.close();
    }

    QString path() const { return m_file.fileName(); }

    void putInPlace(bool replace)
    {
        // rename(2) replaces an existing target in the same step; QFile refuses one.
        QFile file(path());
        const bool done = replace ? std::rename(QFile::encodeName(path()).constData(),
                                                QFile::encodeName(m_target).constData()) == 0
                                  : file.rename(m_target);
        if (!done)
            throw DbError(QString("Cannot write %1: %2")
                              .arg(m_target, replace ? QString::fromLocal8Bit(std::strerror(errno))
                                                     : file.errorString()));
        m_file.setAutoRemove(false);
    }

private:
    QString m_target;
    QTemporaryFile m_file;
};

} // namespace

void backup(const QString& database, const QString& file, bool replace)
{
    PendingFile copy(file);
    SqliteBackup::copy(database, copy.path());
    copy.putInPlace(replace);
}

QString restore(const QString& file, const QString& database)
{
    if (!QFileInfo::exists(database)) {
        PendingFile restored(database);
        SqliteBackup::copy(file, restored.path());
        restored.putInPlace(false);
        return {};
    }
    const QString kept =
        database + ".replaced-" + QDateTime::currentDateTimeUtc().toString("yyyyMMdd'T'HHmmss'Z'");
    backup(database, kept, false);
    SqliteBackup::copy(file, database);
    return kept;
}

} // namespace DatabaseCopies
