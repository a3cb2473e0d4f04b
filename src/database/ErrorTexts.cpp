/*
 * Sorts database failures into the kinds of DbError and holds the sentence an operator reads for
 * each. One table serves both directions: classify goes from a driver's code or text to a kind,
 * sentence from a kind to its words. A code, when there is one, decides alone; the text is
 * searched only without it. Entries are tried from top to bottom and the first match wins, so
 * their order matters wherever two could match the same text.
 */
#include "ErrorTexts.h"

#include <algorithm>

namespace ErrorTexts {
namespace {

using Kind = DbError::Kind;

// SQLite's result codes.
constexpr int kSqlitePerm = 3;
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteFull = 13;
// Grouped with the permission codes in the table, so a database file that cannot be opened is
// reported as a matter of access to the file and its folder.
constexpr int kSqliteCantOpen = 14;

// The length of the code tells the engines apart. SQLSTATEs match by prefix, so the entry "08"
// covers 08006 and the whole class, while "57P01" matches just itself.
bool matchesCode(const Entry& entry, const QString& code)
{
    // PostgreSQL's codes are five-character SQLSTATEs; SQLite's are numbers that
    // carry an extended code above the primary one's eight bits.
    if (code.size() == 5)
        return std::any_of(entry.sqlStates.begin(), entry.sqlStates.end(),
                           [&](const QString& state) { return code.startsWith(state); });
    bool isNumber = false;
    // The mask keeps the primary code: 261 is 256 + 5 and so counts as 5, busy. Text that is no
    // number converts to 0 and is turned down by isNumber on the next line.
    const int primary = code.toInt(&isNumber) & 0xff;
    return isNumber && entry.sqliteCodes.contains(primary);
}

// Ignores case and finds a fragment anywhere in the text, so a fragment must be specific enough
// not to occur in another kind's messages. An entry without fragments never matches.
bool matchesText(const Entry& entry, const QString& text)
{
    return std::any_of(entry.fragments.begin(), entry.fragments.end(),
                       [&](const QString& fragment) { return text.contains(fragment, Qt::CaseInsensitive); });
}

} // namespace

const QList<Entry>& table()
{
    // Each entry lists its kind, SQLSTATE prefixes, SQLite primary codes, text fragments and
    // sentence, in that order. An entry with no codes can be found by text alone, and one with all
    // three lists empty is never returned by classify: its kind is set elsewhere and the entry
    // just supplies the sentence. A new kind needs an entry here, or its operator text is empty.
    static const QList<Entry> entries = {
        {Kind::NoPassword,
         {},
         {},
         {"no password supplied"},
         "The database server asks for a password that this desk does not have; put it in ~/.pgpass, "
         "readable by its owner only."},
        // Found by the password file's mode, not by a text: libpq only warns on stderr.
        {Kind::PasswordFileOpen,
         {},
         {},
         {},
         "The password file (~/.pgpass, or the one PGPASSFILE names) may be read by others, so it was "
         "ignored; make it private with chmod 600."},
        {Kind::WrongPassword,
         {"28P01"},
         {},
         {"password authentication failed"},
         "The database server refused the password; correct it in ~/.pgpass or PGPASSWORD."},
        {Kind::CertificateRejected,
         {},
         {},
         {"certificate verify failed", "does not match host name", "root certificate file"},
         "The database server's certificate could not be verified; ask the administrator to check the "
         "server's certificate and the root certificate on this desk."},
        {Kind::UnknownHost,
         {},
         {},
         {"could not translate host name"},
         "The database server's host name is not known; check the host in the connection settings and the "
         "network."},
        // 28000 alone also names a role that does not exist: only pg_hba.conf's words say it is the address.
        {Kind::AddressRefused,
         {},
         {},
         {"no pg_hba.conf entry", "pg_hba.conf rejects connection"},
         "The database server does not accept connections from this desk; ask the administrator to allow it "
         "in pg_hba.conf."},
        {Kind::ServerStopped,
         {"57P01", "57P02", "57P03"},
         {},
         {"the database system is shutting down", "the database system is starting up",
          "the database system is in recovery mode", "terminating connection due to administrator command"},
         "The database server is stopping or restarting, or an administrator ended this desk's connection; "
         "wait a minute and try again."},
        {Kind::ConnectionLost,
         {"08"},
         {},
         {"server closed the connection unexpectedly", "no connection to the server",
          "could not receive data from server", "could not send data to server",
          "connection to server was lost"},
         "The connection to the database server was lost; check the network and try again."},
        {Kind::Timeout,
         {"57014"},
         {},
         {"canceling statement due to statement timeout", "timeout expired"},
         "The database server took too long to answer; try again, and tell the administrator if it keeps "
         "happening."},
        // A lock wait that ran out is another desk holding the rows, not a slow server.
        {Kind::Busy,
         {"40001", "40P01", "55P03"},
         {kSqliteBusy, kSqliteLocked},
         {"database is locked", "database table is locked", "deadlock detected", "could not serialize access",
          "canceling statement due to lock timeout"},
         "Other desks kept the same data busy for too long, so this was not done; try again in a moment."},
        {Kind::DiskFull,
         {"53100"},
         {kSqliteFull},
         {"database or disk is full", "No space left on device"},
         "The disk that holds the database is full, so this was not saved; ask the administrator to free "
         "some space."},
        {Kind::PermissionDenied,
         {"42501"},
         {kSqlitePerm, kSqliteReadOnly, kSqliteCantOpen},
         {"permission denied", "attempt to write a readonly database", "unable to open database file"},
         "This desk's account may not read or change the database; ask the administrator for access (for a "
         "database file: to the file and its folder)."},
        // Raised where the schema version is read, never recognised from a driver's text.
        {Kind::NewerDatabase,
         {},
         {},
         {},
         "The database was made by a newer version of Karvel; install that version on this desk to open it."},
    };
    return entries;
}

Kind classify(const QString& nativeCode, const QString& text)
{
    const QList<Entry>& entries = table();
    const QString code = nativeCode.trimmed();
    const auto matches = [&](const Entry& entry) {
        // A code that no entry lists gives Other even if the text would match: 28000 stays Other
        // whatever the message says. Without a code, "canceling statement due to lock timeout"
        // passes the Timeout entry, whose fragments it lacks, and ends as Busy.
        return code.isEmpty() ? matchesText(entry, text) : matchesCode(entry, code);
    };
    const auto found = std::find_if(entries.begin(), entries.end(), matches);
    return found == entries.end() ? Kind::Other : found->kind;
}

QString sentence(Kind kind)
{
    const QList<Entry>& entries = table();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [kind](const Entry& entry) { return entry.kind == kind; });
    // Other has no entry and gives an empty text, which is why DbError::operatorText shows the
    // message itself for that kind.
    return found == entries.end() ? QString() : found->sentence;
}

} // namespace ErrorTexts
