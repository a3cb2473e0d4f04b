#pragma once

#include <QString>
#include <functional>
#include <optional>

// The entry checks of the sign-up windows. They run in a fixed order; the first that
// fails ends the command before anything is written, and the window shows its text.
namespace EntryChecks {

// A failed check, carrying the text of its error box.
struct Failed {
    QString message;
};

// Fails with `message` unless `condition` holds.
void require(bool condition, const QString& message);

// The text as a whole number (32-bit, decimal). Any other text, the empty one
// included, fails with "Invalid value for integer fields".
int integer(const QString& text);

// The password is at least 5 characters long, then equals its retyped copy.
void requirePassword(const QString& password, const QString& retyped);

// Runs `checks`; the text of the first that fails, or nothing when all pass.
std::optional<QString> failure(const std::function<void()>& checks);

} // namespace EntryChecks
