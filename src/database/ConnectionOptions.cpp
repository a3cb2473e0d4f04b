#include "ConnectionOptions.h"

#include "DbError.h"

#include <QStringList>
#include <QSysInfo>
#include <libpq-fe.h>
#include <memory>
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

} // namespace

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
