#include "SqliteBackup.h"

#include "DbError.h"

#include <QFile>
#include <sqlite3.h>

namespace SqliteBackup {
namespace {

// Pages copied per step. The source is read-locked only during a step, so a desk's
// commit waits for one step at most: 1024 pages of 4 KiB took 15 to 30 ms (measured
// on a database of 200,000 job seekers, 130 MB, on a busy machine).
constexpr int kPagesPerStep = 1024;
// A commit by another connection between two steps starts the copy over. After this
// many new starts, the whole copy is made in one step under one read lock, so a desk
// that keeps writing cannot keep it from finishing. Its commits wait meanwhile: about
// 1 s for those 130 MB, so some 5 s at 1,000,000 job seekers, as long as a desk waits
// for the file before it gives up and tries its work again.
constexpr int kRestarts = 2;
// As long as a desk waits for the file before giving up.
constexpr int kBusyTimeoutMs = 5000;

class Connection
{
public:
    Connection(const QString& path, int flags)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_handle, flags, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_close(m_handle); // allocated even when opening failed
            throw DbError(
                QString("Cannot open the database %1: %2").arg(path, QString::fromUtf8(sqlite3_errstr(rc))));
        }
    }
    ~Connection() { sqlite3_close(m_handle); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return m_handle; }

private:
    sqlite3* m_handle = nullptr;
};

// Steps the backup to its end; returns SQLite's last result.
int run(sqlite3_backup* backup, sqlite3* source, sqlite3* target)
{
    int restarts = 0;
    int copied = 0;
    for (;;) {
        const int pages = restarts < kRestarts ? kPagesPerStep : -1;
        // SQLite adds up a connection's waits for the file until a statement starts, and
        // steps start none: each step gets the whole wait anew.
        sqlite3_busy_timeout(source, kBusyTimeoutMs);
        sqlite3_busy_timeout(target, kBusyTimeoutMs);
        const int rc = sqlite3_backup_step(backup, pages);
        if (rc != SQLITE_OK)
            return rc;
        // A new start copies the first pages again instead of the next ones.
        const int nowCopied = sqlite3_backup_pagecount(backup) - sqlite3_backup_remaining(backup);
        if (nowCopied < copied + pages)
            ++restarts;
        copied = nowCopied;
    }
}

} // namespace

void copy(const QString& source, const QString& target)
{
    const Connection from(source, SQLITE_OPEN_READONLY);
    const Connection to(target, SQLITE_OPEN_READWRITE);
    sqlite3_backup* backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (!backup)
        throw DbError(QString("Cannot copy %1 to %2: %3")
                          .arg(source, target, QString::fromUtf8(sqlite3_errmsg(to.handle()))));
    const int rc = run(backup, from.handle(), to.handle());
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw DbError(
            QString("Cannot copy %1 to %2: %3").arg(source, target, QString::fromUtf8(sqlite3_errstr(rc))));
}

} // namespace SqliteBackup
