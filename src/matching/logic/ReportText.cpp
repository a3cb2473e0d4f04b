/*
 * Words a report for whoever reads it. nameReportParties first settles the display names from the
 * sender and the reader's role; composeReport then picks the sentence by the same two facts and
 * relies on those names being filled in.
 */
#include "ReportText.h"

#include "session/Global.h"

void nameReportParties(ShownReport& report, const QString& readerRole, const QString& employeeFullName,
                       const QString& employerTitle)
{
    // Only a report from the operator sets this name again, so a reused report keeps no
    // counterpart from an earlier one.
    report.PartnerName.clear();
    if (report.From == Role::SysAdmin) {
        report.FromName = QStringLiteral("System Operator");
        // The reader becomes ToName and the other party PartnerName. A reader who is not the job
        // seeker is treated as the employer.
        const bool toJobSeeker = readerRole == Role::Employee;
        report.ToName = toJobSeeker ? employeeFullName : employerTitle;
        report.PartnerName = toJobSeeker ? employerTitle : employeeFullName;
    } else if (report.From == Role::Employer) {
        report.FromName = employerTitle;
        report.ToName = employeeFullName;
    } else {
        // A sender that is neither operator nor employer counts as the job seeker.
        report.FromName = employeeFullName;
        report.ToName = employerTitle;
    }
}

namespace {

const QString kDecideTail = QStringLiteral(
    "You can accept it, that will remove the employee and one job from the system, or reject it.");

// When the job seeker asked, ToName is the employer offering the job; otherwise it is the job
// seeker whom the employer chose.
QString operatorText(const ShownReport& r)
{
    if (r.From == Role::Employee)
        return r.FromName + " has accepted job " + r.Job + " from " + r.ToName + ". " + kDecideTail;
    return r.FromName + " has accepted " + r.ToName + " for job " + r.Job + ". " + kDecideTail;
}

// Serves both job seeker and employer: FromName is whichever of them sent the request, and "you"
// is the other.
QString requestNotice(const ShownReport& r)
{
    return r.FromName + " has accepted you for job " + r.Job + ". " +
           "You should wait for the System Operator to accept too.";
}

// PartnerName is the employer here, because nameReportParties ran with the job seeker as reader.
QString jobSeekerResult(const ShownReport& r)
{
    if (!r.Accept)
        return r.FromName + " has rejected the job " + r.Job + " of " + r.PartnerName + " for you.";
    return r.FromName + " has accepted the job " + r.Job + " of " + r.PartnerName + " for you. " +
           "Please remember the contact information of the employer " +
           "that can be found from the Job Info button. " + "Your account will be removed from system, " +
           "and you cannot login with your current UserID anymore.";
}

// The mirror case: PartnerName is the job seeker's full name.
QString employerResult(const ShownReport& r)
{
    if (!r.Accept)
        return r.FromName + " has rejected the request of " + r.PartnerName + " for your job " + r.Job + ".";
    return r.FromName + " has accepted " + r.PartnerName + " for your job " + r.Job + ". " +
           "Please remember the contact information of the employee " +
           "that can be found from the Employee Info button. " +
           "One of your job requests will be removed from the system, " +
           "and if you have no more requests, your UserID will be removed too.";
}

} // namespace

ReportPresentation composeReport(const ShownReport& report, const QString& readerRole)
{
    ReportPresentation shown;
    // The operator's branch returns early, so contactsUnlocked keeps its default of false for him.
    if (readerRole == Role::SysAdmin) {
        shown.decides = true;
        shown.text = operatorText(report);
        return shown;
    }
    // Separates a result, which comes from the operator, from a notice that one party has asked
    // for the other. A reader with an unknown role gets an empty text, and the check for that
    // below keeps the contacts locked.
    const bool fromOperator = report.From == Role::SysAdmin;
    if (readerRole == Role::Employee)
        shown.text = fromOperator ? jobSeekerResult(report) : requestNotice(report);
    else if (readerRole == Role::Employer)
        shown.text = fromOperator ? employerResult(report) : requestNotice(report);
    // An acceptance from the operator lets the reader see the counterpart's contacts.
    shown.contactsUnlocked = fromOperator && report.Accept && !shown.text.isEmpty();
    return shown;
}
