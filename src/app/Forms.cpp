/*
 * Builds the shared watch and then the windows, in the order in which the header declares the
 * members, because C++ follows that order and not the one written in this list. Several windows
 * receive a reference to this object while it is still being built, so their constructors must not
 * fetch a window created later.
 */
#include "Forms.h"

#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "database/ChangeWatch.h"
#include "matching/ReportU.h"
#include "matching/UserHomeU.h"
#include "navigation/LoginU.h"
#include "navigation/Main.h"
#include "navigation/Password.h"
#include "navigation/SysOpHomeU.h"
#include "signup/NewEmployeeU.h"
#include "signup/NewEmployerU.h"
#include "statistics/StatisticsU.h"

Forms::Forms()
    : m_changeWatch(std::make_unique<ChangeWatch>()),
      m_mainForm(std::make_unique<TMainForm>(*this)),
      m_employeesList(std::make_unique<TEmployeesList>()),
      m_employersList(std::make_unique<TEmployersList>()),
      m_passwordDlg(std::make_unique<TPasswordDlg>()),
      m_sysOpHome(std::make_unique<TSysOpHome>(*this, *m_changeWatch)),
      m_loginDlg(std::make_unique<TLoginDlg>()),
      m_userHome(std::make_unique<TUserHome>(*this)),
      m_newEmployee(std::make_unique<TNewEmployee>()),
      m_newEmployer(std::make_unique<TNewEmployer>()),
      m_report(std::make_unique<TReport>(*this, *m_changeWatch)),
      m_statistics(std::make_unique<TStatistics>())
{
}

// Defaulted here, where the includes make the window types complete, as deleting them through
// unique_ptr requires.
Forms::~Forms() = default;
