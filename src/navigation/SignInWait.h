#pragma once

#include <QString>

class QAbstractButton;
class Window;

// Waits out the sign-in throttle for `account` before an attempt is checked. The
// dialog stays responsive meanwhile, with `ok` disabled so that the attempt is not
// sent twice. False when the dialog was closed during the wait.
bool awaitSignInTurn(Window& dialog, QAbstractButton* ok, const QString& account);
