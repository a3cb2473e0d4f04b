#include "app/Startup.h"
#include "database/ConnectionOptions.h"
#include "database/Database.h"
#include "database/DbError.h"
#include "session/Settings.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTest>
#include <QTimer>
#include <QTemporaryDir>
#include <QUrl>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

using ConnectionOptions::Options;
using TestSupport::AdminOutcome;
using TestSupport::runAdmin;

namespace {

QString deskApplicationName()
{
    return "Karvel " + QSysInfo::machineHostName() + '/' +
           QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
}

QString serverSetting(const QString& name)
{
    QSqlQuery query(Database::connection());
    if (!query.exec("SELECT current_setting('" + name + "')") || !query.next())
        qFatal("cannot read %s", qPrintable(name));
    return query.value(0).toString();
}

// The port the program's connection comes from, as the server sees it; 0 through a
// Unix socket.
int serverClientPort()
{
    QSqlQuery query(Database::connection());
    if (!query.exec("SELECT inet_client_port()") || !query.next())
        qFatal("cannot read the client port");
    return query.value(0).toInt();
}

// The process's TCP socket bound to the local port; -1 when there is none.
int socketFromPort(int port)
{
    for (int fd = 0; fd < 1024 && port > 0; ++fd) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            continue;
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if ((address.ss_family == AF_INET && ntohs(v4.sin_port) == port) ||
            (address.ss_family == AF_INET6 && ntohs(v6.sin6_port) == port))
            return fd;
    }
    return -1;
}

int socketOption(int socket, int level, int name)
{
    int value = -1;
    socklen_t length = sizeof value;
    getsockopt(socket, level, name, &value, &length);
    return value;
}

// The test server as a URI that names host, port, database, user and the schema of
// its own, each percent-encoded; where libpq's environment is silent, so is the URI.
QString uriForSchema(const QString& schema)
{
    const auto encoded = [](const char* variable) {
        return QString::fromLatin1(QUrl::toPercentEncoding(qEnvironmentVariable(variable)));
    };
    QString uri = "postgresql://" + encoded("PGHOST");
    if (qEnvironmentVariableIsSet("PGPORT"))
        uri += ':' + encoded("PGPORT");
    uri += '/' + encoded("PGDATABASE") + "?options=" + QUrl::toPercentEncoding("-csearch_path=" + schema);
    if (qEnvironmentVariableIsSet("PGUSER"))
        uri += "&user=" + encoded("PGUSER");
    return uri;
}

// The schema of the test database, as TestSupport names it in its connection string.
QString schemaOf(const TestSupport::TestDatabase& db)
{
    return ConnectionOptions::read(db.location().conninfo).value("options").section('=', 1);
}

// libpq's variables that lead a connection somewhere, set as `settings` ("PGHOST=h;
// PGSSLMODE=m") and nothing else of them for its lifetime; a service file with
// `services` in PGSERVICEFILE.
class RouteEnvironment
{
public:
    RouteEnvironment(const QString& settings, const QString& services)
    {
        for (const char* name : kNames) {
            m_saved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            qunsetenv(name);
        }
        for (const QString& setting : settings.split(';', Qt::SkipEmptyParts))
            qputenv(qPrintable(setting.section('=', 0, 0)), setting.section('=', 1).toUtf8());
        QFile file(m_dir.filePath("pg_service.conf"));
        if (!file.open(QIODevice::WriteOnly) || file.write(services.toUtf8()) < 0)
            qFatal("cannot write the service file");
        qputenv("PGSERVICEFILE", file.fileName().toUtf8());
        qputenv("PGSYSCONFDIR", m_dir.path().toUtf8()); // no system-wide services either
    }
    ~RouteEnvironment()
    {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it)
            if (it.value())
                qputenv(it.key(), *it.value());
            else
                qunsetenv(it.key());
    }
    RouteEnvironment(const RouteEnvironment&) = delete;
    RouteEnvironment& operator=(const RouteEnvironment&) = delete;

private:
    static constexpr const char* kNames[] = {"PGHOST",    "PGHOSTADDR",    "PGSSLMODE",
                                             "PGSERVICE", "PGSERVICEFILE", "PGSYSCONFDIR"};
    QTemporaryDir m_dir;
    QMap<QByteArray, std::optional<QByteArray>> m_saved;
};

} // namespace

// PostgreSQL connection strings as libpq reads them, what Qt's driver gets of them,
// and whether a desk connects with them.
class TestConnectionOptions : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QFile::remove(Settings::filePath()); }
    void refusedSpellings_data();
    void refusedSpellings();
    void optionsForTheDriver_data();
    void optionsForTheDriver();
    void deskDefaultsWhereTheSettingIsSilent_data();
    void deskDefaultsWhereTheSettingIsSilent();
    void defaultsReachTheServer();
    void uriWorksForInitSettingAndProgram();
    void encryptionToOtherMachines_data();
    void encryptionToOtherMachines();
    void unencryptedOnlyWhenAllowed();
};

void TestConnectionOptions::refusedSpellings_data()
{
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<QString>("says");
    const QString password = "~/.pgpass";
    QTest::newRow("keyword") << "host=db.agency password=kpw" << password;
    QTest::newRow("blanks around =") << "password = kpw host=db.agency" << password;
    QTest::newRow("no blank after a quote") << "dbname='karvel' user='karvel'password=kpw" << password;
    QTest::newRow("quoted value") << "host=db.agency password='k p\\'w'" << password;
    QTest::newRow("behind a semicolon") << "dbname=karvel user=karvel;password=kpw" << password;
    QTest::newRow("behind a semicolon and a quote") << "user='karvel';password=kpw" << password;
    QTest::newRow("key's password") << "host=db.agency sslkey=/k sslpassword=kpw" << password;
    QTest::newRow("URI user:password") << "postgresql://u:kpw@host/db" << password;
    QTest::newRow("URI parameter") << "postgres://host/karvel?sslmode=require&password=kpw" << password;
    QTest::newRow("URI percent-encoded name")
        << "postgresql://host/karvel?user=karvel&pass%77ord=kpw" << password;
    QTest::newRow("URI, behind a semicolon") << "postgresql://host/karvel?user=karvel;password=kpw"
                                             << "cannot be read: extra key/value separator";
    QTest::newRow("keyword in capitals") << "host=db.agency PASSWORD=kpw"
                                         << "cannot be read: invalid connection option \"PASSWORD\"";
    QTest::newRow("unknown option") << "host=db.agency colour=blue"
                                    << "cannot be read: invalid connection option \"colour\"";
    QTest::newRow("unterminated quote") << "host='db.agency" << "cannot be read: unterminated quoted string";
    QTest::newRow("bad percent-encoding") << "postgresql://host/karvel?user=%zz"
                                          << "cannot be read: invalid percent";
    QTest::newRow("semicolon the driver would cut") << "postgresql://host/karvel?application_name=a%3Bb"
                                                    << "application_name holds a ';'";
}

void TestConnectionOptions::refusedSpellings()
{
    QFETCH(QString, conninfo);
    QFETCH(QString, says);
    try {
        ConnectionOptions::read(conninfo);
        QFAIL("read");
    } catch (const DbError& error) {
        QVERIFY2(error.message().contains(says), qPrintable(error.message()));
        QVERIFY(!error.message().contains("kpw"));
    }
    QVERIFY_THROWS_EXCEPTION(DbError, DatabaseLocation::postgres(conninfo).refusePassword());
}

void TestConnectionOptions::optionsForTheDriver_data()
{
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<QString>("driverOptions"); // for QSqlDatabase::setConnectOptions

    QTest::newRow("keywords") << "host=db.agency port=5433 dbname=karvel user=desk"
                              << "dbname='karvel';host='db.agency';port='5433';user='desk'";
    QTest::newRow("semicolons, as the driver reads them") << "host=db.agency;dbname=karvel; user=desk"
                                                          << "dbname='karvel';host='db.agency';user='desk'";
    QTest::newRow("blanks and quotes in values") << "application_name='front desk' user='o\\'brien'"
                                                 << "application_name='front desk';user='o\\'brien'";
    QTest::newRow("backslash in a value") << R"(sslrootcert='C:\\certs\\root.crt')"
                                          << R"(sslrootcert='C:\\certs\\root.crt')";
    QTest::newRow("service") << "service=agency" << "service='agency'";
    QTest::newRow("socket folder") << "host=/var/run/postgresql dbname=karvel"
                                   << "dbname='karvel';host='/var/run/postgresql'";
    QTest::newRow("password file") << "passfile=/home/desk/.pgpass" << "passfile='/home/desk/.pgpass'";
    QTest::newRow("URI") << "postgresql://desk@db.agency:5433/karvel?sslmode=verify-full"
                         << "dbname='karvel';host='db.agency';port='5433';sslmode='verify-full';user='desk'";
    QTest::newRow("URI, short scheme") << "postgres://db.agency/karvel" << "dbname='karvel';host='db.agency'";
    QTest::newRow("URI, socket folder") << "postgresql://%2Fvar%2Frun%2Fpostgresql/karvel"
                                        << "dbname='karvel';host='/var/run/postgresql'";
    QTest::newRow("URI, host in the query") << "postgresql:///karvel?host=/tmp&user=desk"
                                            << "dbname='karvel';host='/tmp';user='desk'";
    QTest::newRow("URI, encoded blank and quote")
        << "postgresql://db.agency/karvel?application_name=front%20desk%27s"
        << "application_name='front desk\\'s';dbname='karvel';host='db.agency'";
    QTest::newRow("URI, schema") << "postgresql://db.agency/karvel?options=-csearch_path%3Dagency"
                                 << "dbname='karvel';host='db.agency';options='-csearch_path=agency'";
    QTest::newRow("nothing: all from libpq's environment") << "" << "";
}

void TestConnectionOptions::optionsForTheDriver()
{
    QFETCH(QString, conninfo);
    QFETCH(QString, driverOptions);
    const Options options = ConnectionOptions::read(conninfo);
    QCOMPARE(ConnectionOptions::forDriver(options), driverOptions);
    // What the driver hands to libpq reads back as the same options.
    QCOMPARE(ConnectionOptions::read(driverOptions), options);
}

void TestConnectionOptions::deskDefaultsWhereTheSettingIsSilent_data()
{
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<Options>("expected");
    const Options defaults{{"connect_timeout", "5"},      {"keepalives", "1"},
                           {"keepalives_idle", "10"},     {"keepalives_interval", "5"},
                           {"keepalives_count", "3"},     {"tcp_user_timeout", "10000"},
                           {"application_name", deskApplicationName()}};
    QTest::newRow("nothing named") << "" << defaults;
    Options named = defaults;
    named.insert({{"host", "db.agency"},
                  {"connect_timeout", "20"},
                  {"keepalives", "0"},
                  {"tcp_user_timeout", "0"},
                  {"application_name", "front desk"}});
    QTest::newRow("named in the setting")
        << "host=db.agency connect_timeout=20 keepalives=0 tcp_user_timeout=0 application_name='front desk'"
        << named;
    Options fromUri = defaults;
    fromUri.insert({{"host", "db.agency"}, {"dbname", "karvel"}, {"connect_timeout", "2"}});
    QTest::newRow("named in a URI") << "postgresql://db.agency/karvel?connect_timeout=2" << fromUri;
}

void TestConnectionOptions::deskDefaultsWhereTheSettingIsSilent()
{
    QFETCH(QString, conninfo);
    QFETCH(Options, expected);
    QCOMPARE(ConnectionOptions::withDeskDefaults(ConnectionOptions::read(conninfo)), expected);
}

void TestConnectionOptions::defaultsReachTheServer()
{
    if (!TestSupport::onPostgres())
        QSKIP("Needs the PostgreSQL server of the _pg run.");
    TestSupport::TestDatabase db;
    QCOMPARE(serverSetting("application_name"), deskApplicationName());
    const QString given = Database::connection().connectOptions();
    QVERIFY2(given.contains("connect_timeout='5'"), qPrintable(given));
    // The TCP options never reach the server: the desk's socket holds them.
    const int clientPort = serverClientPort();
    const int socket = socketFromPort(clientPort);
    if (clientPort > 0) {
        QVERIFY(socket >= 0);
        QCOMPARE(socketOption(socket, SOL_SOCKET, SO_KEEPALIVE), 1);
        QCOMPARE(socketOption(socket, IPPROTO_TCP, TCP_KEEPIDLE), 10);
        QCOMPARE(socketOption(socket, IPPROTO_TCP, TCP_KEEPINTVL), 5);
        QCOMPARE(socketOption(socket, IPPROTO_TCP, TCP_KEEPCNT), 3);
        QCOMPARE(socketOption(socket, IPPROTO_TCP, TCP_USER_TIMEOUT), 10000);
    }

    Database::open(DatabaseLocation::postgres(db.location().conninfo + " application_name='front desk'"));
    QCOMPARE(serverSetting("application_name"), "front desk");
    if (clientPort == 0)
        QSKIP("The server is reached through a Unix socket, which has no TCP options to check.");
}

void TestConnectionOptions::uriWorksForInitSettingAndProgram()
{
    if (!TestSupport::onPostgres())
        QSKIP("Needs the PostgreSQL server of the _pg run.");
    TestSupport::TestDatabase db;
    // An empty schema of its own plays the part of the agency's empty database.
    const QString schema = schemaOf(db) + "_uri";
    QVERIFY(QSqlQuery(Database::connection()).exec("CREATE SCHEMA " + schema));
    const QString uri = uriForSchema(schema);

    const TestSupport::AdminOutcome created = runAdmin({"init", "--postgres", uri});
    QVERIFY2(created.status == 0, qPrintable(created.err));
    const TestSupport::AdminOutcome set = runAdmin({"set-database-postgres", uri});
    QVERIFY2(set.status == 0, qPrintable(set.err));
    QCOMPARE(Settings::databaseLocation().conninfo, uri);

    TestSupport::UiScript ui;
    QString applicationName;
    int degrees = 0;
    QTimer::singleShot(0, [&] {
        applicationName = serverSetting("application_name");
        QSqlQuery query(Database::connection());
        if (query.exec("SELECT COUNT(*) FROM Degree") && query.next())
            degrees = query.value(0).toInt();
        QApplication::exit(0);
    });
    QCOMPARE(runKarvel(), 0);
    QCOMPARE(ui.texts(), QStringList());
    QCOMPARE(applicationName, deskApplicationName());
    QCOMPARE(degrees, Database::referenceDegrees().size()); // the tables init made

    Database::open(db.location());
    QVERIFY(QSqlQuery(Database::connection()).exec("DROP SCHEMA " + schema + " CASCADE"));
}

void TestConnectionOptions::encryptionToOtherMachines_data()
{
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("services");
    QTest::addColumn<QString>("refusedHost"); // empty: accepted
    const QString remote = "[agency]\nhost=db.agency.lan\ndbname=karvel\n";
    QTest::newRow("socket, no host named") << "dbname=karvel" << "" << "" << "";
    QTest::newRow("socket folder") << "host=/var/run/postgresql" << "" << "" << "";
    QTest::newRow("localhost") << "host=localhost sslmode=disable" << "" << "" << "";
    QTest::newRow("loopback address") << "host=127.0.0.1" << "" << "" << "";
    QTest::newRow("IPv6 loopback") << "host=::1" << "" << "" << "";
    QTest::newRow("other machine, sslmode unsaid") << "host=db.agency.lan" << "" << "" << "db.agency.lan";
    QTest::newRow("require does not check the server")
        << "host=db.agency.lan sslmode=require" << "" << "" << "db.agency.lan";
    QTest::newRow("verify-full") << "host=db.agency.lan sslmode=verify-full" << "" << "" << "";
    QTest::newRow("verify-ca") << "host=192.168.10.5 sslmode=verify-ca" << "" << "" << "";
    QTest::newRow("URI") << "postgresql://db.agency.lan/karvel" << "" << "" << "db.agency.lan";
    QTest::newRow("URI with verify-full") << "postgresql://db.agency.lan/karvel?sslmode=verify-full" << ""
                                          << "" << "";
    QTest::newRow("address over name: loopback") << "host=db.agency.lan hostaddr=127.0.0.1" << "" << "" << "";
    QTest::newRow("address over name: other machine")
        << "host=localhost hostaddr=192.168.10.5" << "" << "" << "192.168.10.5";
    QTest::newRow("one of several hosts") << "host=localhost,db2.agency.lan" << "" << "" << "db2.agency.lan";
    QTest::newRow("PGHOST") << "dbname=karvel" << "PGHOST=db.agency.lan" << "" << "db.agency.lan";
    QTest::newRow("PGHOST with PGSSLMODE") << "dbname=karvel" << "PGHOST=db.agency.lan;PGSSLMODE=verify-full"
                                           << "" << "";
    QTest::newRow("PGHOSTADDR") << "host=localhost" << "PGHOSTADDR=10.0.0.9" << "" << "10.0.0.9";
    QTest::newRow("service on another machine") << "service=agency" << "" << remote << "db.agency.lan";
    QTest::newRow("service with verify-full") << "service=agency" << "" << remote + "sslmode=verify-full\n"
                                              << "";
    QTest::newRow("the string's sslmode before the service's")
        << "service=agency sslmode=verify-full" << "" << remote + "sslmode=disable\n" << "";
    QTest::newRow("the string's host before the service's") << "service=agency host=localhost" << "" << remote
                                                             << "";
    QTest::newRow("the service's host before PGHOST") << "service=agency" << "PGHOST=localhost" << remote
                                                      << "db.agency.lan";
    QTest::newRow("PGSERVICE") << "dbname=karvel" << "PGSERVICE=agency" << remote << "db.agency.lan";
    QTest::newRow("another service's host") << "service=agency" << ""
                                            << "[other]\nhost=db.agency.lan\n[agency]\ndbname=karvel\n"
                                            << "";
}

void TestConnectionOptions::encryptionToOtherMachines()
{
    QFETCH(QString, conninfo);
    QFETCH(QString, environment);
    QFETCH(QString, services);
    QFETCH(QString, refusedHost);
    const RouteEnvironment route(environment, services);
    try {
        ConnectionOptions::requireEncryption(ConnectionOptions::read(conninfo));
        QVERIFY2(refusedHost.isEmpty(), "accepted");
    } catch (const DbError& error) {
        QVERIFY2(!refusedHost.isEmpty(), qPrintable(error.message()));
        QCOMPARE(error.message(),
                 "The connection to " + refusedHost +
                     " is not encrypted with a check of the server's certificate (sslmode=verify-full or "
                     "verify-ca), so passwords and records could be read or changed on the network: add "
                     "sslmode=verify-full, or allow it with karvel-admin set-database-postgres "
                     "--allow-unencrypted.");
    }
}

// set-database-postgres refuses an unverified connection to another machine unless
// told to allow it, which the settings keep; start-up refuses it unless they do.
void TestConnectionOptions::unencryptedOnlyWhenAllowed()
{
    const RouteEnvironment route("", "");
    const QString conninfo = "host=db.agency.lan dbname=karvel";
    const auto readSettings = [] {
        QFile file(Settings::filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    Settings::setDatabaseDir("/srv/karvel");

    const AdminOutcome refused = runAdmin({"set-database-postgres", conninfo});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains("--allow-unencrypted"), qPrintable(refused.err));
    QCOMPARE(Settings::databaseLocation().engine, Engine::Sqlite); // unchanged

    const AdminOutcome allowed = runAdmin({"set-database-postgres", "--allow-unencrypted", conninfo});
    QCOMPARE(allowed.status, 0);
    QVERIFY2(readSettings().contains("allow-unencrypted=yes"), qPrintable(readSettings()));
    Settings::requireEncryption(Settings::databaseLocation());

    // Pointed at a verified connection, the permission goes.
    QCOMPARE(runAdmin({"set-database-postgres", conninfo + " sslmode=verify-full"}).status, 0);
    QVERIFY(!readSettings().contains("allow-unencrypted"));

    // A hand-written setting meets the same rule at start-up, before any connection.
    QSettings(Settings::filePath(), QSettings::IniFormat).setValue("DatabaseConnection", conninfo);
    TestSupport::UiScript ui;
    QCOMPARE(runKarvel(), 1);
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY2(ui.texts().first().startsWith("The connection to db.agency.lan is not encrypted"),
             qPrintable(ui.texts().join('\n')));
    // And so do the admin tool's commands on the configured database.
    const AdminOutcome desks = runAdmin({"desks"});
    QCOMPARE(desks.status, 1);
    QVERIFY2(desks.err.contains("The connection to db.agency.lan is not encrypted"), qPrintable(desks.err));
    const AdminOutcome restore = runAdmin({"restore", "/tmp/karvel.dump"});
    QVERIFY2(restore.out.contains("cannot be listed: The connection to db.agency.lan is not encrypted"),
             qPrintable(restore.out));
}

KARVEL_TEST_MAIN(TestConnectionOptions)
#include "tst_connectionoptions.moc"
