/*
 * Writes the new account into the shared state, then shows its ID; UserKind and UserRole stay as
 * they were.
 */
#include "NewAccount.h"

#include "session/Global.h"
#include "ui/Dialogs.h"

void signInNewAccount(int userId, const QString& userName)
{
    GlobalState& g = Global();
    g.UserID = userId;
    g.UserName = userName;
    g.AccountExpired = false;
    Dialogs::warning(QString("Your User ID is \"%1\".\nPlease remember it: you need it to log in later.").arg(userId));
}
