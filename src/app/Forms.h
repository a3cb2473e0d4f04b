#pragma once

#include <memory>

class TMainForm;
class TEmployeesList;
class TEmployersList;
class TPasswordDlg;
class TSysOpHome;
class TLoginDlg;
class TUserHome;
class TNewEmployee;
class TNewEmployer;
class TReport;

// The program's ten windows, created once in a fixed order and kept until the end.
// Windows that open others find them here when a command runs.
class Forms
{
public:
    // Creates the windows in order: main window, employees browser, employers and
    // jobs browser, operator password dialog, operator home, login dialog, user
    // home, employee sign-up, employer sign-up, report reader.
    Forms();
    ~Forms();
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

    TMainForm& MainForm() const { return *m_mainForm; }
    TEmployeesList& EmployeesList() const { return *m_employeesList; }
    TEmployersList& EmployersList() const { return *m_employersList; }
    TPasswordDlg& PasswordDlg() const { return *m_passwordDlg; }
    TSysOpHome& SysOpHome() const { return *m_sysOpHome; }
    TLoginDlg& LoginDlg() const { return *m_loginDlg; }
    TUserHome& UserHome() const { return *m_userHome; }
    TNewEmployee& NewEmployee() const { return *m_newEmployee; }
    TNewEmployer& NewEmployer() const { return *m_newEmployer; }
    TReport& Report() const { return *m_report; }

private:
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
};
