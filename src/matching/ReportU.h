#pragma once

#include "ui/Window.h"

class Forms;

// The report reader.
class TReport : public Window
{
    Q_OBJECT

public:
    explicit TReport(Forms& forms);

    void FormShow() override;
    void NextButtonClick();
    void JobButtonClick();
    void EmployeeButtonClick();
    void AcceptButtonClick();
    void RejectButtonClick();
    void LoadReports();
    void ShowNextReport();
    void ComposeReportText();
    void SendReports(int employeeId, int employerId, int jobId);

private:
    Forms& m_forms;
};
