#pragma once

#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>

// Hears that the data changed: committed work of any desk, this one included, so that
// windows showing what other desks decide can read it again. It listens on a
// connection of its own, only while at least one window wants it, and needs the
// event loop. On PostgreSQL it listens for the notification that every committed unit
// of work sends; on SQLite (desks on one machine) it looks about once a second whether
// another connection has committed to the file, without reading any table. A burst of
// changes is told once.
class ChangeWatch : public QObject
{
    Q_OBJECT

public:
    // The PostgreSQL channel on which committed work is announced to the session of
    // `db` (Connection::changeChannel, as the server spells it there).
    static QString channel(const QSqlDatabase& db);
    // How the listener's connection names itself in the server's list of sessions.
    static QString applicationName();

    explicit ChangeWatch(QObject* parent = nullptr);
    ~ChangeWatch() override;

    // Listens while at least one user wants it: a window starts it when shown and
    // stops it when closed. A user counts once however often it starts.
    void start(const QObject* user);
    void stop(const QObject* user);
    bool isStarted() const { return !m_users.isEmpty(); }
    // Started and connected: changes are heard.
    bool isListening() const { return m_listening; }

signals:
    // The data changed since the last time; read again what is shown.
    void changed();
    // While started: the listening connection was lost (false) or is back (true).
    // Changes made meanwhile are told with `changed` once it is back.
    void listeningChanged(bool listening);

private:
    void connectListener();
    void disconnectListener();
    // PostgreSQL: names the session and listens on the channel.
    bool subscribe();
    // The timer's round: reconnect, or make sure the connection still answers (and on
    // SQLite, whether another connection committed).
    void check();
    // Whether the connection still answers; on SQLite also tells a commit of another
    // connection since the last look.
    bool probe();
    void heard();
    static int usualCheckMs();

    const QString m_connectionName;
    QSet<const QObject*> m_users;
    QSqlDatabase m_db; // the listener's own connection while it stands
    bool m_listening = false;
    qint64 m_dataVersion = -1; // SQLite: of the last look
    QTimer m_checkTimer;
    QTimer m_burstTimer;
};
