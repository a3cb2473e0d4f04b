#pragma once

#include "navigation/NavigationWindows.h"

#include <memory>

class ChangeWatch;
class TMainForm;

// The program's windows, created once in a fixed order and kept until the end.
// The windows that open others find them here, through MatchingWindows and
// NavigationWindows. The windows that follow other desks' work share one watch.
class Forms final : public NavigationWindows
{
public:
    // Creates the windows in order: main window, employees browser, employers and
    // jobs browser, operator password dialog, operator home, login dialog, user
    // home, employee sign-up, employer sign-up, report reader, statistics.
    Forms();
    ~Forms();
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

    TMainForm& MainForm() const { return *m_mainForm; }
    TEmployeesList& EmployeesList() const override { return *m_employeesList; }
    TEmployersList& EmployersList() const override { return *m_employersList; }
    TPasswordDlg& PasswordDlg() const override { return *m_passwordDlg; }
    TSysOpHome& SysOpHome() const override { return *m_sysOpHome; }
    TLoginDlg& LoginDlg() const override { return *m_loginDlg; }
    TUserHome& UserHome() const override { return *m_userHome; }
    TNewEmployee& NewEmployee() const override { return *m_newEmployee; }
    TNewEmployer& NewEmployer() const override { return *m_newEmployer; }
    TReport& Report() const override { return *m_report; }
    TStatistics& Statistics() const override { return *m_statistics; }

private:
    // Made first, so it outlives the windows that use it.
    std::unique_ptr<ChangeWatch> m_changeWatch;
    std::unique_ptr<TMainForm> m_mainForm;
    std::unique_ptr<TEmployeesList> m_employeesList;
    std::unique_ptr<TEmployersList> m_employersList;
    std::unique_ptr<TPasswordDlg> m_passwordDlg;
    std::unique_ptr<TSysOpHome> m_sysOpHome;
    std::unique_ptr<TLoginDlg> m_loginDlg;
    std::unique_ptr<TUserHome> m_userHome;
    std::unique_ptr<TNewEmployee> m_newEmployee;
    std::unique_ptr<TNewEmployer> m_newEmployer;
    std::unique_ptr<TReport> m_report;
    std::unique_ptr<TStatistics> m_statistics;
};
