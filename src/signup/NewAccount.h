#pragma once

#include <QString>

// Makes a newly stored account the signed-in user and tells the user his User ID,
// which he needs for every later login.
void signInNewAccount(int userId, const QString& userName);
