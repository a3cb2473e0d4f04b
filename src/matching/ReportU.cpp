#include "ReportU.h"

TReport::TReport(Forms& forms) : Window("TReport", "Report"), m_forms(forms)
{
}

void TReport::FormShow()
{
}

void TReport::NextButtonClick()
{
}

void TReport::JobButtonClick()
{
}

void TReport::EmployeeButtonClick()
{
}

void TReport::AcceptButtonClick()
{
}

void TReport::RejectButtonClick()
{
}

void TReport::LoadReports()
{
}

void TReport::ShowNextReport()
{
}

void TReport::ComposeReportText()
{
}

void TReport::SendReports(int, int, int)
{
}
