#pragma once

#include "matching/MatchingWindows.h"

class TPasswordDlg;
class TSysOpHome;
class TLoginDlg;
class TUserHome;
class TNewEmployee;
class TNewEmployer;
class TStatistics;

// The windows that the main window opens on the ways in, and the operator's
// statistics, besides the windows that the homes share.
class NavigationWindows : public MatchingWindows
{
public:
    virtual TPasswordDlg& PasswordDlg() const = 0;
    virtual TSysOpHome& SysOpHome() const = 0;
    virtual TLoginDlg& LoginDlg() const = 0;
    virtual TUserHome& UserHome() const = 0;
    virtual TNewEmployee& NewEmployee() const = 0;
    virtual TNewEmployer& NewEmployer() const = 0;
    virtual TStatistics& Statistics() const = 0;

protected:
    ~NavigationWindows() = default;
};
