/*
 * Turns a command line into one administrative task on the database or the settings. The entry
 * point reads the options that stand before the command, looks the command up in a table and hands
 * it the remaining words. These are parsed a second time by the command's own entry in the table,
 * the arguments are counted, and only then does the handler run. The handlers here report through
 * the three streams they are given and return the exit status: 0 when done or when instructions
 * were printed instead, 1 for a refusal or failure, 2 for misuse.
 */
#include "AdminCommands.h"

#include "AdminCommand.h"
#include "DatabaseCopies.h"
#include "Generator.h"
#include "database/Database.h"
#include "database/DbError.h"
#include "database/DeskRights.h"
#include "database/PasswordHash.h"
#include "session/Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <limits>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace AdminCommands {
namespace {

// Also stands in for the program name as the first word given to both parsers, which skip that
// word.
const QString kTool = QStringLiteral("karvel-admin");
// More rows than this would take days to generate: a larger number is a slip.
constexpr qint64 kMaxGenerated = 100'000'000;

// Says what was wrong with the command line and where its usage is; the status for misuse.
int misuse(Streams& io, const QString& command, const QString& message)
{
    // An empty command means the mistake was made before any command was known. The message then
    // starts "karvel-admin: " and points to the tool's help; otherwise it starts, for example,
    // "karvel-admin generate: " and points to that command's help.
    const QString who = command.isEmpty() ? kTool : kTool + ' ' + command;
    io.err << who << ": " << message << "\nRun \"" << who << " --help\" for its usage.\n";
    return 2;
}

// Reads one line from the terminal without echo, or from the stream when it is not a terminal.
QString readSecret(QTextStream& in, QTextStream& out, const QString& prompt)
{
    // Piped input gets no prompt, so the output of a script holds no stray question, and there is
    // no echo to turn off.
    if (!isatty(STDIN_FILENO))
        return in.readLine();
    // Flushed now, because a prompt left in the buffer would appear only after the answer was
    // typed.
    out << prompt << Qt::flush;
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios silent = saved;
    // Only the echo flag is cleared in the copy. The line editing of the terminal stays on, so
    // backspace still works, and `saved` keeps the settings to go back to.
    silent.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    const QString line = in.readLine();
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // The Enter that ended the line was not echoed either, so the next output would otherwise
    // continue on the prompt's line.
    out << Qt::endl;
    return line;
}

// A path or connection string as the shell reads it back: in single quotes, each quote
// in it spelled out.
QString shellQuoted(const QString& text)
{
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens the string again: it's becomes 'it'\''s'.
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

// The desks get their own role, which may change records but not the tables; made
// here when the owner may make roles, else the administrator is told how.
int grantDesksRole(const DatabaseLocation& location, const QString& role, Streams& io)
{
    const OwnConnection connection(location);
    // Only NotAllowed stops here. With any other answer the role is taken to exist and is granted
    // its rights below.
    if (DeskRights::makeGroupRole(connection.db(), role) == DeskRights::RoleMade::NotAllowed) {
        io.out << "The desks' role " << role << " does not exist and this role may not create it. Have the "
               << "server's administrator run:\n  sudo -u postgres createuser --no-login " << role
               << "\nthen grant it the desks' rights, as the tables' owner, with:\n  " << kTool
               << " grant-desk " << role << " --postgres " << shellQuoted(location.conninfo) << Qt::endl;
        // Still a success: init has made the tables by now, and the two printed steps finish the
        // work. The second names this same database, quoted so that it can be pasted into a shell.
        return 0;
    }
    DeskRights::grant(connection.db(), role);
    io.out << "The desks' role " << role << " may read and change the records and add to the decision "
           << "history, and nothing else; give it to each desk's login role (GRANT " << role << " TO ...)."
           << Qt::endl;
    return 0;
}

// Makes the tables first and the desks' role second, since the rights are granted on tables that
// must exist. Only PostgreSQL has the second step; for a directory the work ends with the file.
int init(const QCommandLineParser& parser, Streams& io)
{
    if (parser.isSet("postgres")) {
        const DatabaseLocation location = DatabaseLocation::postgres(parser.value("postgres"));
        // Comes before the creation, so that a refused connection string leaves the server
        // untouched.
        location.refusePassword();
        Database::create(location);
        io.out << "Created Karvel's tables in the database " << location.describe() << Qt::endl;
        return grantDesksRole(location, parser.value("desk-role"), io);
    }
    // There is one argument here: runCommand lets init through without DIR only when --postgres is
    // set, and that case has returned above.
    const QString directory = parser.positionalArguments().first();
    Database::create(directory);
    io.out << "Created the database " << Database::filePath(directory) << Qt::endl;
    return 0;
}

// Reads the password, checks its length and has it retyped before Settings is called, so each
// refusal leaves the stored password as it was.
int setOperatorPassword(const QCommandLineParser&, Streams& io)
{
    const QString password = readSecret(io.in, io.out, "Operator password: ");
    if (!Settings::isLongEnoughOperatorPassword(password)) {
        io.err << "The operator password needs at least " << PasswordHash::kMinimumLength
               << " characters that are not blanks; nothing was changed.\n";
        return 1;
    }
    // Asked again only at a terminal, where a typing slip would go unseen. The order of the two
    // conditions matters: from a pipe no second line is read, so a script supplies the password
    // once.
    if (isatty(STDIN_FILENO) && readSecret(io.in, io.out, "Retype it: ") != password) {
        io.err << "The passwords do not match; nothing was changed.\n";
        return 1;
    }
    Settings::setOperatorPassword(password);
    io.out << "The operator password is set in " << Settings::filePath() << Qt::endl;
    return 0;
}

int setDatabaseDir(const QCommandLineParser& parser, Streams& io)
{
    const QString directory = parser.positionalArguments().first();
    Settings::setDatabaseDir(directory);
    // Shows the directory resolved against the current one, so that someone who typed a relative
    // path sees which directory was meant.
    io.out << "The database directory is " << QDir(directory).absolutePath() << Qt::endl;
    return 0;
}

// Makes no check of its own. The location and the --allow-unencrypted choice go to Settings
// together, and a DbError thrown there skips the success line and is reported by runCommand.
int setDatabasePostgres(const QCommandLineParser& parser, Streams& io)
{
    const DatabaseLocation location = DatabaseLocation::postgres(parser.positionalArguments().first());
    Settings::setDatabaseLocation(location, parser.isSet("allow-unencrypted"));
    io.out << "The database is " << location.describe() << Qt::endl;
    return 0;
}

// The database open for one command, closed on every way out.
class OpenDatabase
{
public:
    // If opening throws, the object was never constructed and its destructor does not run, so
    // Database::close is called only after an open that succeeded.
    explicit OpenDatabase(const DatabaseLocation& location) { Database::open(location); }
    ~OpenDatabase() { Database::close(); }
    // A copy would close the database a second time, while the first object was still relying on
    // it.
    OpenDatabase(const OpenDatabase&) = delete;
    OpenDatabase& operator=(const OpenDatabase&) = delete;
};

// Gives the number when the text is a whole number from 0 to `maximum`, both included, else
// nothing. With a maximum of 100000000, "0" and "100000000" pass, while "-1", "100000001", "2.5"
// and an empty text do not. A number too large for 64 bits clears `ok` and is refused in the same
// way.
std::optional<qint64> wholeNumber(const QString& text, qint64 maximum)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0 || value > maximum)
        return std::nullopt;
    return value;
}

// Checks all numbers and the time before it touches a database, so a slip in an option does not
// leave a new, empty database behind. After that it finds or creates the database, opens it,
// refuses one with accounts unless told otherwise, and generates.
int generate(const QCommandLineParser& parser, Streams& io)
{
    // The names are those of the command's options, each of which has a default in the table (0, 0
    // and 1), so the loop below finds a text for an option that was not given. The two counts are
    // capped well under the range of int, to which they are converted later; the seed may use the
    // whole positive range of 64 bits.
    const std::pair<QString, qint64> limits[] = {{"employees", kMaxGenerated},
                                                 {"employers", kMaxGenerated},
                                                 {"seed", std::numeric_limits<qint64>::max()}};
    std::map<QString, qint64> numbers;
    for (const auto& [name, maximum] : limits) {
        const QString text = parser.value(name);
        const std::optional<qint64> number = wholeNumber(text, maximum);
        if (!number)
            return misuse(io, "generate",
                          QString("--%1 takes a whole number from 0 to %2, not \"%3\".")
                              .arg(name)
                              .arg(maximum)
                              .arg(text));
        numbers[name] = *number;
    }
    // Without --as-of the history ends at the moment of the run, so two runs with the same numbers
    // and seed differ in their times. Repeating the same rows takes the same --as-of as well.
    QDateTime referenceTime = QDateTime::currentDateTimeUtc();
    if (parser.isSet("as-of")) {
        // A time written without Z or an offset is read as local time, so the same text can mean
        // another moment on a machine in another time zone.
        referenceTime = QDateTime::fromString(parser.value("as-of"), Qt::ISODate);
        if (!referenceTime.isValid())
            return misuse(io, "generate",
                          QString("--as-of takes a time such as 2026-12-15T12:00:00Z, not \"%1\".")
                              .arg(parser.value("as-of")));
    }
    const DatabaseLocation location = parser.isSet("postgres")
                                          ? DatabaseLocation::postgres(parser.value("postgres"))
                                          : DatabaseLocation::sqlite(parser.positionalArguments().first());
    location.refusePassword();
    // A folder without a database gets a new one; a PostgreSQL database must be made with init.
    const bool fresh = location.engine == Engine::Sqlite && !QFileInfo::exists(Database::filePath(location.directory));
    // Remembered in `fresh` because the file exists from here on, and the summary must still tell
    // "Created" from "Added to".
    if (fresh)
        Database::create(location);
    // Held until the function returns, so the refusal below, the normal end and an exception all
    // close the database.
    const OpenDatabase database(location);
    // The tool cannot tell its own accounts from real ones, so it adds to none unasked.
    if (!parser.isSet("append") && Generator::accounts() > 0) {
        io.err << "The database " << location.describe()
               << " already holds accounts; nothing was added. Generated accounts have passwords that anyone "
                  "can work out; give --append to add them all the same.\n";
        return 1;
    }
    // Started after the database is open and checked, so the seconds shown are those of the
    // generation alone.
    QElapsedTimer timer;
    timer.start();
    const Generator::Summary summary =
        Generator::generate({int(numbers["employees"]), int(numbers["employers"]), quint64(numbers["seed"]),
                             referenceTime});
    io.out << (fresh ? "Created " : "Added to ") << location.describe() << " in "
           << QString::number(timer.elapsed() / 1000.0, 'f', 1) << " s:\n";
    // A first ID of 0 means that no account of that kind was added. For example, 1 and 50 give
    // "IDs 1 to 50", and 0 gives "none".
    const auto range = [](qint64 first, qint64 last) {
        return first == 0 ? QString("none") : QString("IDs %1 to %2").arg(first).arg(last);
    };
    io.out << "  job seekers: " << range(summary.firstEmployee, summary.lastEmployee) << ", with "
           << summary.cities << " cities and " << summary.certificates << " certificates\n";
    io.out << "  employers: " << range(summary.firstEmployer, summary.lastEmployer) << ", with "
           << summary.jobs << " jobs\n";
    io.out << "  reports: " << summary.reports << "\n";
    io.out << "  decisions: " << summary.decisions << "\n";
    io.out << "Passwords: " << Generator::passwordRule() << Qt::endl;
    return 0;
}

// A database on PostgreSQL is copied by the server's own tools: says how, for the
// configured connection.
int printPostgresCommands(const DatabaseLocation& location, const QString& file, Streams& io)
{
    location.refusePassword(); // what is printed ends up in terminals and logs
    const QString connection = shellQuoted(location.conninfo);
    // Made absolute so that the printed commands name the same file when they are run from another
    // directory.
    const QString path = shellQuoted(QFileInfo(file).absoluteFilePath());
    // The parentheses in the backup command run it in a subshell, so that umask 077 takes the
    // rights of group and others from the new file without changing the user's own shell.
    io.out << "The database is " << location.describe() << ": PostgreSQL's own tools copy it. Nothing was done.\n"
           << "Back it up, while the desks keep working, into a file readable by its owner only, with:\n"
           << "  (umask 077 && pg_dump --format=custom --file=" << path << ' ' << connection << ")\n"
           << "Put that copy back, once Karvel is closed on every desk, with:\n"
           << "  pg_restore --clean --if-exists --dbname=" << connection << ' ' << path << "\n"
           << "Both read the password from ~/.pgpass or PGPASSWORD." << Qt::endl;
    return 0;
}

// Whether two paths name one file, through links or not.
bool sameFile(const QString& first, const QString& second)
{
    struct stat a {};
    struct stat b {};
    // An inode number is unique only within its device, so both must match. A path that cannot be
    // read, such as a file that does not exist yet, makes the answer false; backup to a new file
    // and restore into an empty directory rely on that.
    return stat(QFile::encodeName(first).constData(), &a) == 0 &&
           stat(QFile::encodeName(second).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Refuses in a fixed order: no database to copy, a target that is the database itself, then a
// target that exists. The second comes before --force is looked at, because no option may let the
// copy replace its own source.
int backup(const QCommandLineParser& parser, Streams& io)
{
    const QString file = parser.positionalArguments().first();
    const DatabaseLocation location = Settings::databaseLocation();
    // Must come before the file checks, as a PostgreSQL location has no database file to look for.
    if (location.engine == Engine::Postgres)
        return printPostgresCommands(location, file, io);
    const QString database = Database::filePath(location.directory);
    if (!QFileInfo::exists(database))
        throw DbError("No database found at " + database + "; nothing was written.");
    if (sameFile(file, database)) {
        io.err << file << " is the database itself; nothing was written.\n";
        return 1;
    }
    const bool force = parser.isSet("force");
    if (!force && QFileInfo::exists(file)) {
        io.err << file << " already exists; nothing was written. Give --force to replace it.\n";
        return 1;
    }
    // `force` is passed on as well, so the copying step knows whether it may replace a file with
    // that name, including one that appeared after the check above.
    DatabaseCopies::backup(database, file, force);
    io.out << "Copied the database " << database << " to " << file << Qt::endl;
    return 0;
}

// Who would lose their work to a restore: what the server says, or why it cannot say.
void printDesks(const DatabaseLocation& location, Streams& io)
{
    try {
        // Inside the try, so a connection that breaks the encryption rule is reported as a reason
        // why the desks cannot be listed, and no connection is opened.
        Settings::requireEncryption(location);
        const OwnConnection connection(location);
        io.out << "The database " << location.describe() << ' ';
        // Goes on with the line begun above, which is why that one ends in a space and not in a
        // new line.
        printSessions(connection.db(), io.out);
    } catch (const DbError& error) {
        // The error stops here: the list is only a help, and restore must still print its commands
        // when the server cannot be reached.
        io.out << "The desks connected now cannot be listed: " << error.message() << Qt::endl;
    }
}

// For a database file, tests the backup before it asks for --force, so that nobody is told to
// force a replacement by a file that could not be restored anyway. PostgreSQL gets the list of
// desks and the commands to run, and nothing is changed.
int restore(const QCommandLineParser& parser, Streams& io)
{
    const QString file = parser.positionalArguments().first();
    const DatabaseLocation location = Settings::databaseLocation();
    if (location.engine == Engine::Postgres) {
        printDesks(location, io);
        return printPostgresCommands(location, file, io);
    }
    const QString database = Database::filePath(location.directory);
    if (sameFile(file, database)) {
        io.err << file << " is the database itself; nothing was changed.\n";
        return 1;
    }
    try {
        // Throws when the file fails the check. It is caught here and not left to runCommand, so
        // that the message can name the file and say that nothing was changed.
        Database::checkFile(file);
    } catch (const DbError& error) {
        io.err << file << " is not a Karvel database that can be restored; nothing was changed.\n"
               << error.message() << "\n";
        return 1;
    }
    if (!parser.isSet("force") && QFileInfo::exists(database)) {
        io.err << "Restoring " << file << " would replace the database " << database
               << "; nothing was changed. Give --force to replace it: it is then kept beside it as "
               << database << ".replaced-<UTC time>.\n";
        return 1;
    }
    const QString kept = DatabaseCopies::restore(file, database);
    // An empty name means that no earlier database was set aside, so there is nothing to report.
    if (!kept.isEmpty())
        io.out << "The replaced database is kept as " << kept << "\n";
    io.out << "Restored " << file << " as the database " << database << Qt::endl;
    return 0;
}

// The one table behind both the lookup in run and the list in the tool's help, which shows the
// commands in this order. Each entry fills the fields of Command by position, and an entry that
// stops early has no replacing option. An argument name other than DIR, FILE or ROLE is described
// by runCommand as a connection string, so a new kind of argument needs a case there too.
const QList<Command>& commands()
{
    // Built at the first call and kept until the program ends, so the references handed out stay
    // valid.
    static const QList<Command> list = {
        {"init",
         "DIR",
         "create the database in DIR with its reference data",
         "Creates the database in DIR: its tables, with the reference lists of cities and degrees.\n"
         "A database that already exists there is left untouched. With --postgres, creates them in\n"
         "an empty PostgreSQL database instead (one that holds Karvel's tables is refused), run\n"
         "as the role that is to own them, and gives the desks' role (--desk-role) its rights.",
         {postgresOption(),
          QCommandLineOption("desk-role",
                             QString("With --postgres: the role the desks' rights go to, made as a group role "
                                     "when missing (%1 when not given).")
                                 .arg(DeskRights::defaultRole()),
                             "ROLE", DeskRights::defaultRole())},
         init,
         "postgres"},
        {"set-operator-password",
         {},
         "store the operator password (read without echo)",
         QString("Stores the operator password in the settings file, only as its Argon2id hash.\n"
                 "Reads it twice from the terminal without echo, or once as a line of standard input;\n"
                 "never from the command line. It needs at least %1 characters that are not blanks.")
             .arg(PasswordHash::kMinimumLength),
         {},
         setOperatorPassword},
        {"set-database-dir",
         "DIR",
         "make DIR the program's database directory",
         "Makes DIR the database directory that Karvel opens.",
         {},
         setDatabaseDir},
        {"set-database-postgres",
         "CONNINFO",
         "make a PostgreSQL database the program's database",
         "Makes the PostgreSQL database CONNINFO the one Karvel opens, in libpq's terms\n"
         "(\"host=H port=P dbname=D user=U sslmode=verify-full\", \"service=NAME\" or\n"
         "\"postgresql://H:P/D?user=U&sslmode=verify-full\"). A password is refused here: each desk\n"
         "keeps it in ~/.pgpass (mode 0600) or PGPASSWORD. A connection over the network to\n"
         "another machine must encrypt and check the server's certificate (sslmode=verify-full\n"
         "or verify-ca); --allow-unencrypted lets it go without.",
         {QCommandLineOption("allow-unencrypted",
                             "Let the connection go to another machine without verified encryption "
                             "(stored as allow-unencrypted=yes).")},
         setDatabasePostgres},
        {"generate",
         "DIR",
         "add generated job seekers, employers, jobs, reports and decisions",
         QString("Adds job seekers with their cities and certificates, employers with their jobs, and\n"
                 "reports of requests to the database in DIR; creates the database when DIR has none.\n"
                 "With --postgres, adds them to a PostgreSQL database made by init --postgres.\n"
                 "Also a record of the decisions of the 18 months before now (or --as-of).\n"
                 "The same numbers, seed and --as-of give the same rows.\n"
                 "Passwords: %1.\n"
                 "Anyone who reads this can sign in as a generated account, so a database that already\n"
                 "holds accounts is refused unless --append is given.")
             .arg(Generator::passwordRule()),
         {QCommandLineOption("employees", "Job seekers to add (0 when not given).", "N", "0"),
          QCommandLineOption("employers", "Employers to add, each with 1 to 5 jobs (0 when not given).", "N",
                             "0"),
          QCommandLineOption("seed", "Seed of the random choices (1 when not given).", "S", "1"),
          QCommandLineOption("as-of", "The time the generated history ends, ISO 8601 (now when not given).",
                             "TIME"),
          QCommandLineOption("append", "Add to a database that already holds accounts."),
          postgresOption()},
         generate,
         "postgres"},
        {"backup",
         "FILE",
         "copy the database to FILE, also while Karvel runs",
         "Copies the database that Karvel opens (see set-database-dir) to FILE: one consistent\n"
         "state of it, even while desks write to it. The copy is readable by its owner only. An\n"
         "existing FILE is refused unless --force is given. When the database is on PostgreSQL,\n"
         "prints the pg_dump and pg_restore commands for it instead.",
         {QCommandLineOption("force", "Replace FILE when it exists.")},
         backup},
        {"restore",
         "FILE",
         "put the backup FILE in place of the database",
         "Puts the backup FILE in place of the database that Karvel opens, once it has checked\n"
         "that FILE is a sound Karvel database. An existing database is replaced only with\n"
         "--force, and kept beside it as karvel.db.replaced-<UTC time>. Close Karvel on every desk\n"
         "first. When the database is on PostgreSQL, prints the pg_restore command for it instead.",
         {QCommandLineOption("force", "Replace the existing database (it is kept beside it).")},
         restore},
        desksCommand(),
        grantDeskCommand(),
        checkCommand(),
        upgradeCommand(),
    };
    return list;
}

// Shared by both parsers. It is an ordinary option, which the callers test themselves in order to
// print their own help to the stream they were given.
QCommandLineOption helpOption()
{
    return QCommandLineOption({"h", "help"}, "Show this help.");
}

// The parser's help under a usage line of our own: its own names the running file
// and puts [options] before the command.
QString help(const QCommandLineParser& parser, const QString& synopsis)
{
    // Section 1 onwards drops the first line of the parser's text, its own usage line, and keeps
    // the rest. For init the new first line is "Usage: karvel-admin init [options] DIR".
    return "Usage: " + kTool + ' ' + synopsis + '\n' + parser.helpText().section('\n', 1);
}

QString toolDescription()
{
    // The width of -24 pads the command and its argument on the right, so that the summaries line
    // up: "init DIR" has 8 characters and gets 16 blanks. A longer one, such as
    // "set-database-postgres CONNINFO" with 30, is not cut but pushes its summary to the right.
    QString text = "Prepares an installation of Karvel: its database and its settings.\n\nCommands:\n";
    for (const Command& command : commands())
        text += QString("  %1 %2\n")
                    .arg(command.name + (command.argument.isEmpty() ? "" : ' ' + command.argument), -24)
                    .arg(command.summary);
    return text + "\n\"" + kTool + " COMMAND --help\" describes a command and its options.";
}

// Runs one command from its table entry: parses its words, answers --help, counts its arguments
// and calls the handler. The handlers use first() without a test of their own, so this count is
// what guarantees them an argument.
int runCommand(const Command& command, const QStringList& arguments, Streams& io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(command.description);
    parser.addOption(helpOption());
    parser.addOptions(command.options);
    const bool takesArgument = !command.argument.isEmpty();
    // Worded to fit into the error messages below. The help text cuts off the leading "the " with
    // mid(4) and puts "The " in its place, so each wording has to begin with it.
    const QString what = command.argument == "DIR"    ? "the database directory"
                         : command.argument == "FILE" ? "the backup file"
                         : command.argument == "ROLE" ? "the role"
                                                      : "the connection string";
    if (takesArgument)
        parser.addPositionalArgument(command.argument, "The " + what.mid(4) + ".");
    // Unlike process, parse neither prints nor ends the program, so a mistake returns to the
    // caller as a status and the message goes to the given stream.
    if (!parser.parse(QStringList{kTool} + arguments))
        return misuse(io, command.name, parser.errorText());
    // Tested before the arguments are counted, so that "init --help" works without a DIR.
    if (parser.isSet("help")) {
        io.out << help(parser, command.name + " [options]" + (takesArgument ? ' ' + command.argument : ""));
        return 0;
    }
    // The first test keeps isSet from being asked about an empty option name, which no command
    // defines.
    const bool replaced = !command.replacingOption.isEmpty() && parser.isSet(command.replacingOption);
    // Expects one argument, or none when the command takes none or an option replaces it. So "init
    // DIR" and "init --postgres X" pass, while "init --postgres X DIR" is told that --postgres
    // stands in place of the database directory.
    if (parser.positionalArguments().size() != (takesArgument && !replaced ? 1 : 0))
        return misuse(io, command.name,
                      replaced            ? "--" + command.replacingOption + " stands in place of " + what + "."
                      : takesArgument ? "one argument expected, " + what + "."
                                      : QString("no arguments expected."));
    try {
        return command.run(parser, io);
    } catch (const DbError& error) {
        // Turns a DbError from whichever handler ran into one line and status 1, so handlers catch
        // it only where they have more to say.
        io.err << kTool << ": " << error.message() << Qt::endl;
        return 1;
    }
}

} // namespace

// `arguments` comes without the program's name. Options count as the tool's own only before the
// command: in "generate --seed 7 DIR" all four words are positional, the first selects the command
// and the other three are left for runCommand.
int run(const QStringList& arguments, QTextStream& in, QTextStream& out, QTextStream& err)
{
    Streams io{in, out, err};
    QCommandLineParser parser;
    // Everything after the command is the command's own.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.setApplicationDescription(toolDescription());
    parser.addOption(helpOption());
    parser.addVersionOption();
    parser.addPositionalArgument("COMMAND", "The command to run, followed by its arguments and options.");
    if (!parser.parse(QStringList{kTool} + arguments))
        return misuse(io, {}, parser.errorText());
    const QString synopsis = "[options] COMMAND [command arguments and options]";
    if (parser.isSet("help")) {
        out << help(parser, synopsis);
        return 0;
    }
    if (parser.isSet("version")) {
        out << kTool << ' ' << QCoreApplication::applicationVersion() << Qt::endl;
        return 0;
    }
    const QStringList words = parser.positionalArguments();
    if (words.isEmpty()) {
        // The same help as for --help, but on the error stream and with the status for misuse,
        // because here nobody asked for it.
        err << help(parser, synopsis);
        return 2;
    }
    for (const Command& command : commands())
        if (command.name == words.first())
            return runCommand(command, words.mid(1), io);
    // Reached when no name in the table equals the word exactly; abbreviations and other capitals
    // do not match.
    return misuse(io, {}, QString("unknown command \"%1\".").arg(words.first()));
}

} // namespace AdminCommands
