#pragma once

#include "database/Statement.h"

#include <QString>

// The state through which the windows talk: the signed-in user, the browse context
// that selects a browser's mode, and the selection results a browser leaves behind.
// It lives for one run and is never stored.
struct GlobalState {
    // The signed-in user.
    int UserID = 0;
    QString UserKind;
    QString UserName;
    QString UserRole;
    bool IsEmployeeSide = false;
    bool AccountExpired = false;

    // Set by the operator password dialog and cleared once checked.
    QString EnteredPassword;

    // Browse context.
    QString ListCaption;
    Statement RecordSql;
    QString RecordFilter;
    Statement JobSql;
    QString JobFilter;
    bool ResultsMode = false;
    bool JobSelectMode = false;
    bool ReportView = false;
    bool ContactsUnlocked = false;
    bool AcceptFlag = false;

    // Selection results.
    int SelectedEmployeeID = 0;
    int SelectedEmployerID = 0;
    int SelectedJobID = 0;

    // Clears the browse context and the selection results; the user fields stay.
    void ResetBrowseContext();
};

// The one instance of the running program.
GlobalState& Global();

// Role words, stored in the data and compared exactly.
namespace Role {
inline const QString SysAdmin = QStringLiteral("SysAdmin");
inline const QString Employee = QStringLiteral("Employee");
inline const QString Employer = QStringLiteral("Employer");
} // namespace Role
