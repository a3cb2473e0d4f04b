/*
 * Reports a refused entry by throwing Failed from require, which failure turns back into text for
 * the window.
 */
#include "EntryChecks.h"

#include "database/PasswordHash.h"

#include <QList>

namespace EntryChecks {

void require(bool condition, const QString& message)
{
    if (!condition)
        throw Failed{message};
}

int integer(const QString& text)
{
    // The flag is needed because toInt also returns 0 for unreadable text.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    require(ok, QStringLiteral("Invalid value for integer fields"));
    return value;
}

void requirePassword(const QString& password, const QString& retyped)
{
    require(PasswordHash::isLongEnough(password), QStringLiteral("Passwords should be at least 5 characters"));
    require(password == retyped, QStringLiteral("Passwords mismatch"));
}

std::optional<QString> failure(const std::function<void()>& checks)
{
    try {
        checks();
        return std::nullopt;
    } catch (const Failed& failed) {
        // Other exceptions pass through to the caller.
        return failed.message;
    }
}

} // namespace EntryChecks
