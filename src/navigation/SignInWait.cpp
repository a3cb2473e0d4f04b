/*
 * Holds a sign-in attempt back until the throttle lets it go on, with OK disabled meanwhile.
 */
#include "SignInWait.h"

#include "logic/SignInThrottle.h"
#include "ui/Window.h"

#include <QAbstractButton>

bool awaitSignInTurn(Window& dialog, QAbstractButton* ok, const QString& account)
{
    ok->setEnabled(false);
    signInThrottle().awaitTurn(account);
    ok->setEnabled(true);
    return !dialog.isClosed();
}
