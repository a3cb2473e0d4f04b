#include "SqliteBackup.h"

#include "DbError.h"

#include <QFile>
#include <chrono>
#include <sqlite3.h>
#include <thread>

namespace SqliteBackup {
namespace {

using namespace std::chrono_literals;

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
// A step that finds a file locked is tried again after this pause. A desk that
// commits in a tight loop leaves the file free only for moments between its commits,
// which waits of SQLite's own (up to 100 ms apart) keep missing; short pauses catch them.
constexpr auto kRetryPause = 1ms;
// Only a desk that holds the file this long without a break makes the copy fail: it is stuck.
constexpr auto kPatience = 60s;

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

bool isLocked(int rc)
{
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// Steps the backup to its end; returns SQLite's last result.
int run(sqlite3_backup* backup)
{
    int restarts = 0;
    int copied = 0;
    auto lastStep = std::chrono::steady_clock::now();
    for (;;) {
        const int pages = restarts < kRestarts ? kPagesPerStep : -1;
        const int rc = sqlite3_backup_step(backup, pages);
        if (isLocked(rc) && std::chrono::steady_clock::now() - lastStep < kPatience) {
            std::this_thread::sleep_for(kRetryPause);
            continue;
        }
        if (rc != SQLITE_OK)
            return rc;
        lastStep = std::chrono::steady_clock::now();
        // A new start copies the first pages again instead of the next ones.
        const int nowCopied = sqlite3_backup_pagecount(backup) - sqlite3_backup_remaining(backup);
        if (nowCopied < copied + pages)
            ++restarts;
        copied = nowCopied;
    }
}

// Reads the file's schema, waiting for other desks' locks as long as a step would. A
// read-write connection first puts back what a transaction cut short (a full disk) left
// in the file's journal.
int readSchema(const Connection& file)
{
    sqlite3_busy_timeout(file.handle(), int(std::chrono::milliseconds(kPatience).count()));
    return sqlite3_exec(file.handle(), "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
}

} // namespace

void copy(const QString& source, const QString& target)
{
    int rc = SQLITE_OK;
    {
        // Neither connection waits for a lock itself: run() tries each step again.
        const Connection from(source, SQLITE_OPEN_READONLY);
        const Connection to(target, SQLITE_OPEN_READWRITE);
        sqlite3_backup* backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
        if (!backup)
            throw DbError(QString("Cannot copy %1 to %2: %3")
                              .arg(source, target, QString::fromUtf8(sqlite3_errmsg(to.handle()))));
        rc = run(backup);
        sqlite3_backup_finish(backup);
    }
    if (rc == SQLITE_DONE)
        return;
    // A write that failed leaves the target's old content in its journal, for its next
    // reader to put back; put back now, so that no one finds the target half written.
    try {
        readSchema(Connection(target, SQLITE_OPEN_READWRITE));
    } catch (const DbError&) {
        // Its next reader puts it back all the same.
    }
    throw DbError(
        QString("Cannot copy %1 to %2: %3").arg(source, target, QString::fromUtf8(sqlite3_errstr(rc))));
}

bool readable(const QString& path)
{
    // Read-write, so that a transaction a crashed desk left in the journal is put back
    // first, as any desk would; a read-only connection refuses such a file.
    const Connection file(path, SQLITE_OPEN_READWRITE);
    const int rc = readSchema(file);
    if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT)
        return false;
    if (rc != SQLITE_OK)
        throw DbError(
            QString("Cannot read %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(file.handle()))));
    return true;
}

} // namespace SqliteBackup
