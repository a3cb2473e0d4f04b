#pragma once

#include <QString>

// The report on screen in the report reader.
struct ShownReport {
    int ReportID = -1; // -1 while no report is shown
    int EmployeeID = 0;
    int EmployerID = 0;
    int JobID = 0;
    QString From; // the sender's role word
    QString Job;  // the job the job seeker asked for, not the job row's title
    bool Accept = false;
    QString FromName;
    QString ToName;
    QString PartnerName; // the reader's counterpart, in a report from the operator
};

// Fills FromName, ToName and PartnerName from the sender, the reader's role and the
// two parties' display names.
void nameReportParties(ShownReport& report, const QString& readerRole, const QString& employeeFullName,
                       const QString& employerTitle);

// What the reader shows for a report: its text, whether the reader decides it
// (the operator's Accept and Reject) and whether it unlocks the counterpart's contacts.
struct ReportPresentation {
    QString text;
    bool decides = false;
    bool contactsUnlocked = false;
};

ReportPresentation composeReport(const ShownReport& report, const QString& readerRole);
