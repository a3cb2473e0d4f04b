#include "PasswordHash.h"

#include "DbError.h"

#include <QList>
#include <sodium.h>

namespace PasswordHash {
namespace {

Cost g_cost = Cost::Interactive;

void ensureInitialised()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw DbError("The password library could not be initialised.");
}

// A hash of the running cost that stands in for a missing one, made once per cost.
const QString& standInHash()
{
    static QString made[2];
    QString& standIn = made[int(g_cost)];
    if (standIn.isEmpty())
        standIn = hash(QStringLiteral("no account"));
    return standIn;
}

} // namespace

void setCost(Cost cost)
{
    g_cost = cost;
}

bool isLongEnough(const QString& password)
{
    return password.toUcs4().size() >= kMinimumLength;
}

QString hash(const QString& password)
{
    ensureInitialised();
    QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const bool minimal = g_cost == Cost::Minimal;
    const int rc = crypto_pwhash_str(
        out, utf8.constData(), quint64(utf8.size()),
        minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
        minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE);
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    if (rc != 0)
        throw DbError("Out of memory while hashing the password.");
    return QString::fromLatin1(out);
}

bool verify(const QString& password, const QString& stored)
{
    ensureInitialised();
    // Anything but a hash is checked against the stand-in and refused, so that a
    // refusal takes as long whether or not there was a hash to check.
    const bool isHash = stored.startsWith(QLatin1String("$argon2"));
    const QByteArray hashText = (isHash ? stored : standInHash()).toLatin1();
    QByteArray utf8 = password.toUtf8();
    const bool ok = crypto_pwhash_str_verify(hashText.constData(), utf8.constData(), quint64(utf8.size())) == 0;
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return isHash && ok;
}

void prepareStandIn()
{
    standInHash();
}

} // namespace PasswordHash
