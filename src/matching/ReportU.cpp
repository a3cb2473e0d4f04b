#include "ReportU.h"

TReport::TReport(Forms& forms) : Window("TReport", "Report"), m_forms(forms)
{
}
