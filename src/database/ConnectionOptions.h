#pragma once

#include <QMap>
#include <QString>

// A PostgreSQL connection string read by libpq's own parser, in either of its forms
// ("host=H dbname=D user=U" or "postgresql://U@H:P/D?k=v"), and handed to Qt's
// PostgreSQL driver one option at a time: the driver glues its options into a
// "k=v" string, in which a URI as it stands means nothing.
namespace ConnectionOptions {

// Keyword -> value, in libpq's keywords.
using Options = QMap<QString, QString>;

// The options `conninfo` names. A ';' separates options, as Qt's driver has always
// read the setting. Throws DbError with the parser's message when libpq cannot read
// it, and when an option carries a password, however it is spelled (a keyword, the
// "user:password@" of a URI, a percent-encoded name), or holds a ';' the driver
// would cut.
Options read(const QString& conninfo);

// The options with what a desk needs where they are silent: a server that does not
// answer is given up in seconds, a dropped connection is noticed in seconds, and the
// server sees which desk and which user a session serves.
Options withDeskDefaults(Options options);

// Throws DbError, with one sentence that says why and how to allow it, when the
// options lead over TCP to another machine without encryption that verifies the
// server's certificate (sslmode=verify-full or verify-ca). Unix sockets, localhost
// and the loopback addresses pass as they are. Judged as libpq will connect: a
// hostaddr before its host name, every host of a list, and where the string is silent,
// the entry of its service in the service files, then PGHOST, PGHOSTADDR, PGSSLMODE
// and PGSERVICE.
void requireEncryption(const Options& options);

// The options as QSqlDatabase::setConnectOptions takes them for QPSQL, every value
// quoted for libpq.
QString forDriver(const Options& options);

} // namespace ConnectionOptions
