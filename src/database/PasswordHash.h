#pragma once

#include <QString>

// Salted one-way password hashes (Argon2id, libsodium), stored in the text form
// "$argon2id$v=19$m=...". The form carries its own cost, so hashes made with any
// cost verify alike. No hash ever equals the expiry marker "out".
namespace PasswordHash {

enum class Cost { Interactive, Minimal };

// Minimal is for tests and generated data only.
void setCost(Cost cost);

// The fewest characters a password may have, the operator's included. Counted as
// the user sees them, not in UTF-16 units.
constexpr int kMinimumLength = 5;
bool isLongEnough(const QString& password);

QString hash(const QString& password);

// False for anything that is not a hash of `password`, the marker "out" and the
// empty text included; these cost the same work as a wrong password.
bool verify(const QString& password, const QString& stored);

// Makes the hash that stands in for a missing one at the running cost, so that even
// the first refusal of an unknown User ID costs no more than a wrong password. The
// program calls it at start-up; `verify` would otherwise make it on first use.
void prepareStandIn();

} // namespace PasswordHash
