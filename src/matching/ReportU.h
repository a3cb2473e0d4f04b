#pragma once

#include "logic/ReportText.h"
#include "ui/Window.h"

#include <functional>

enum class Claim;
class ChangeWatch;
class MatchingWindows;
class Query;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The report reader: the signed-in party reads the reports addressed to it, oldest
// first; job seekers and employers delete each as they move on, the operator
// accepts or rejects each request. Also writes every report (SendReports). While
// open it follows the other desks' work through `changes`: a report on screen that
// another desk has decided can no longer be decided here.
class TReport : public Window
{
    Q_OBJECT

public:
    TReport(MatchingWindows& windows, ChangeWatch& changes);

    void FormShow() override;
    void NextButtonClick();
    void JobButtonClick();
    void EmployeeButtonClick();
    void AcceptButtonClick();
    void RejectButtonClick();
    void ChangesChange();

    // Opens the reader's list afresh with no report shown.
    void LoadReports();
    // Deletes the shown report, if any, and shows the oldest one left, or closes.
    void ShowNextReport();
    // The memo text, the buttons and ContactsUnlocked for the shown report.
    void ComposeReportText();

    // Writes a report for each party but the sender (UserRole) carrying AcceptFlag,
    // as one transaction, then confirms to the sender. A user's request for a job
    // without an open position, or for a job seeker placed already, is refused with a
    // box instead. Throws DbError.
    void SendReports(int employeeId, int employerId, int jobId);

private:
    void setNextCaption(const QString& caption);
    // No report on screen: empty texts, nothing to decide.
    void clearShownReport();
    void deleteShownReport();
    // Whether the report on screen is still listed; when it is gone, it can no longer
    // be decided and Next offers what follows it, if anything does.
    void followShownReport();
    // Writes the operator's result reports inside the caller's transaction.
    void writeDecision(bool accept);
    // Runs the claim of a decision and, when it is decided, its result reports as one
    // transaction.
    Claim storeDecision(bool accept, const std::function<Claim()>& claim);
    // Confirms the decision, or tells why it was not taken, then moves to the oldest
    // request left.
    void finishDecision(Claim outcome);

    MatchingWindows& m_windows;
    ChangeWatch& m_changes;
    Query* m_query;
    Query* m_followQuery;
    ShownReport m_shown;

    QLabel* m_fromLabel;
    QLabel* m_toLabel;
    QLabel* m_dateLabel;
    QLabel* m_decidedLabel;
    QPlainTextEdit* m_memo;
    QPushButton* m_jobButton;
    QPushButton* m_employeeButton;
    QPushButton* m_acceptButton;
    QPushButton* m_rejectButton;
    QPushButton* m_nextButton;
};
