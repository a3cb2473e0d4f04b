#include "ConnectionOptions.h"

#include "DbError.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QSysInfo>
#include <libpq-fe.h>
#include <algorithm>
#include <memory>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace ConnectionOptions {
namespace {

QString osUser()
{
    const passwd* entry = getpwuid(geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(geteuid());
}

// In libpq's single quotes a backslash takes the next character as it is.
QString quoted(QString value)
{
    value.replace('\\', "\\\\");
    value.replace('\'', "\\'");
    return '\'' + value + '\'';
}

// libpq's environment variables for the options that decide where a connection goes.
const std::pair<const char*, const char*> kRouteVariables[] = {
    {"host", "PGHOST"}, {"hostaddr", "PGHOSTADDR"}, {"sslmode", "PGSSLMODE"}, {"service", "PGSERVICE"}};

// The entry `service` of a pg_service.conf file; empty when the file lacks it.
std::optional<Options> serviceEntry(const QString& path, const QString& service)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    std::optional<Options> entry;
    bool inside = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inside = line == '[' + service + ']';
            if (inside)
                entry = Options();
            continue;
        }
        if (inside && line.contains('='))
            entry->insert(line.section('=', 0, 0).trimmed(), line.section('=', 1).trimmed());
    }
    return entry;
}

// Where libpq looks a service up: the user's file, and only when it lacks the
// service, the system's (Debian's libpq keeps it in /etc/postgresql-common).
Options serviceOptions(const QString& service)
{
    const QString userFile = qEnvironmentVariableIsSet("PGSERVICEFILE")
                                 ? qEnvironmentVariable("PGSERVICEFILE")
                                 : QDir::homePath() + "/.pg_service.conf";
    const QString systemFile =
        qEnvironmentVariable("PGSYSCONFDIR", QStringLiteral("/etc/postgresql-common")) + "/pg_service.conf";
    for (const QString& path : {userFile, systemFile})
        if (const std::optional<Options> entry = serviceEntry(path, service))
            return *entry;
    return {};
}

// The options libpq will connect with, as far as they decide the route: the string's
// own, then its service's, then the environment's.
Options routeOptions(Options options)
{
    for (const auto& [keyword, variable] : kRouteVariables)
        if (keyword == QLatin1String("service") && !options.contains(keyword) && qEnvironmentVariableIsSet(variable))
            options.insert(keyword, qEnvironmentVariable(variable));
    if (options.contains("service")) {
        const Options service = serviceOptions(options.value("service"));
        for (auto it = service.cbegin(); it != service.cend(); ++it)
            if (!options.contains(it.key()))
                options.insert(it.key(), it.value());
    }
    for (const auto& [keyword, variable] : kRouteVariables)
        if (!options.contains(keyword) && qEnvironmentVariableIsSet(variable))
            options.insert(keyword, qEnvironmentVariable(variable));
    return options;
}

// A host, or a host address, that a connection reaches without leaving the machine:
// a socket folder (or an abstract socket), localhost, a loopback address. No host
// at all means libpq's socket.
bool staysOnThisMachine(const QString& target)
{
    return target.isEmpty() || target.startsWith('/') || target.startsWith('@') ||
           target.compare("localhost", Qt::CaseInsensitive) == 0 || target.startsWith("127.") || target == "::1";
}

} // namespace

void requireEncryption(const Options& options)
{
    const Options route = routeOptions(options);
    const QString mode = route.value("sslmode");
    if (mode == "verify-full" || mode == "verify-ca")
        return;
    // A host's address, where given, is where libpq connects; its name then only
    // checks the certificate.
    const QStringList hosts = route.value("host").split(',');
    const QStringList addresses = route.value("hostaddr").split(',');
    for (qsizetype i = 0; i < std::max(hosts.size(), addresses.size()); ++i) {
        const QString address = addresses.value(i).trimmed();
        const QString target = address.isEmpty() ? hosts.value(i).trimmed() : address;
        if (!staysOnThisMachine(target))
            throw DbError(QString("The connection to %1 is not encrypted with a check of the server's "
                                  "certificate (sslmode=verify-full or verify-ca), so passwords and records "
                                  "could be read or changed on the network: add sslmode=verify-full, or allow "
                                  "it with karvel-admin set-database-postgres --allow-unencrypted.")
                              .arg(target));
    }
}

Options read(const QString& conninfo)
{
    // Qt's driver turns every ';' into a blank, inside quotes too, before libpq reads
    // the string: the setting means what it has always meant to the driver, and a
    // password behind a ';' is seen as the keyword it was to libpq.
    QString text = conninfo;
    text.replace(';', ' ');
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> parsed(
        PQconninfoParse(text.toUtf8().constData(), &error), &PQconninfoFree);
    if (!parsed) {
        const QString message = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("out of memory");
        PQfreemem(error);
        throw DbError("The connection string cannot be read: " + message + ".");
    }
    Options options;
    for (const PQconninfoOption* option = parsed.get(); option->keyword; ++option) {
        if (!option->val)
            continue;
        // libpq marks the options whose values are secrets (password, sslpassword).
        if (qstrcmp(option->dispchar, "*") == 0)
            throw DbError(
                "The connection string holds a password, which Karvel never keeps. Remove it and put "
                "the password in ~/.pgpass (readable by its owner only) or in PGPASSWORD.");
        options.insert(QString::fromLatin1(option->keyword), QString::fromUtf8(option->val));
    }
    // Only a URI's percent-encoded "%3B" gets here.
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        if (it.value().contains(';'))
            throw DbError(
                QString("The connection string's %1 holds a ';', which Qt's PostgreSQL driver cannot "
                        "pass on.")
                    .arg(it.key()));
    return options;
}

Options withDeskDefaults(Options options)
{
    Options result = {
        {"connect_timeout", "5"}, // seconds
        // An idle connection whose server went silent is given up after 10 + 3 x 5 s,
        {"keepalives", "1"},
        {"keepalives_idle", "10"},
        {"keepalives_interval", "5"},
        {"keepalives_count", "3"},
        // and one whose data stays unacknowledged after 10 s.
        {"tcp_user_timeout", "10000"},
        // pg_stat_activity shows which desk and user holds a session or a lock.
        {"application_name", "Karvel " + QSysInfo::machineHostName() + '/' + osUser()},
    };
    result.insert(options);
    return result;
}

QString forDriver(const Options& options)
{
    QStringList parts;
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        parts << it.key() + '=' + quoted(it.value());
    return parts.join(';');
}

} // namespace ConnectionOptions
