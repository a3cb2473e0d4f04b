#include "ChangeWatch.h"

#include "CommandDeadline.h"
#include "Connection.h"
#include "Database.h"
#include "DbError.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>

namespace {

// A look at the SQLite file costs microseconds. A PostgreSQL listener is told at once
// and only asks now and then whether its connection still stands.
constexpr int kSqliteLookMs = 1000;
constexpr int kPostgresCheckMs = 3000;
// Connecting again runs in the window's thread and can wait up to the connection's
// timeout on a network that does not answer: tries come further apart, up to this.
constexpr int kLongestRetryMs = 30000;
// Changes heard within this time are told once.
constexpr int kBurstMs = 250;

QString nextConnectionName()
{
    static int made = 0;
    return QStringLiteral("karvel-changes-%1").arg(++made);
}

} // namespace

QString ChangeWatch::channel(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec("SELECT " + Connection::changeChannel()) || !query.next())
        return {};
    return query.value(0).toString();
}

QString ChangeWatch::applicationName()
{
    return QStringLiteral("karvel-changes %1").arg(QCoreApplication::applicationPid());
}

ChangeWatch::ChangeWatch(QObject* parent) : QObject(parent), m_connectionName(nextConnectionName())
{
    m_burstTimer.setSingleShot(true);
    m_burstTimer.setInterval(kBurstMs);
    connect(&m_burstTimer, &QTimer::timeout, this, &ChangeWatch::changed);
    connect(&m_checkTimer, &QTimer::timeout, this, &ChangeWatch::check);
}

ChangeWatch::~ChangeWatch()
{
    disconnectListener();
}

void ChangeWatch::start(const QObject* user)
{
    const bool first = m_users.isEmpty();
    m_users.insert(user);
    if (!first)
        return;
    m_checkTimer.start(usualCheckMs());
    connectListener();
    if (!m_listening)
        emit listeningChanged(false);
}

void ChangeWatch::stop(const QObject* user)
{
    if (!m_users.remove(user) || !m_users.isEmpty())
        return;
    m_checkTimer.stop();
    m_burstTimer.stop();
    disconnectListener();
}

void ChangeWatch::connectListener()
{
    try {
        m_db = Database::openAnotherConnection(m_connectionName);
    } catch (const DbError&) {
        // Not listening: the next round of the timer tries again.
        disconnectListener();
        return;
    }
    // On SQLite the first look only notes where the file stands.
    m_dataVersion = -1;
    m_listening = Database::engine() == Engine::Postgres ? subscribe() : probe();
    if (!m_listening)
        disconnectListener();
}

bool ChangeWatch::subscribe()
{
    // The server's list of sessions tells the listener apart from the desk's own.
    QSqlQuery naming(m_db);
    if (!naming.exec("SET application_name = '" + applicationName() + "'"))
        return false;
    const QString name = channel(m_db);
    QSqlDriver* driver = m_db.driver();
    if (name.isEmpty() || !driver->subscribeToNotification(name))
        return false;
    connect(driver, &QSqlDriver::notification, this, &ChangeWatch::heard);
    return true;
}

void ChangeWatch::disconnectListener()
{
    m_listening = false;
    m_db = QSqlDatabase();
    Database::closeAnotherConnection(m_connectionName);
}

int ChangeWatch::usualCheckMs()
{
    return Database::engine() == Engine::Sqlite ? kSqliteLookMs : kPostgresCheckMs;
}

void ChangeWatch::check()
{
    if (m_listening) {
        if (probe())
            return;
        disconnectListener();
        emit listeningChanged(false);
        return;
    }
    connectListener();
    if (!m_listening) {
        m_checkTimer.setInterval(std::min(m_checkTimer.interval() * 2, kLongestRetryMs));
        return;
    }
    m_checkTimer.setInterval(usualCheckMs());
    emit listeningChanged(true);
    // What changed while nobody listened.
    heard();
}

bool ChangeWatch::probe()
{
    // The driver closes a connection that the server has ended.
    if (!m_db.isOpen())
        return false;
    QSqlQuery query(m_db);
    // A server behind a stalled network would keep this waiting for ever otherwise.
    const CommandDeadline deadline(m_db);
    if (Database::engine() == Engine::Postgres)
        return query.exec("SELECT 1");
    // Changes when another connection commits to the file, never for this one's own.
    if (!query.exec("PRAGMA data_version") || !query.next())
        return false;
    const qint64 version = query.value(0).toLongLong();
    if (m_dataVersion >= 0 && version != m_dataVersion)
        heard();
    m_dataVersion = version;
    return true;
}

void ChangeWatch::heard()
{
    if (!m_burstTimer.isActive())
        m_burstTimer.start();
}
