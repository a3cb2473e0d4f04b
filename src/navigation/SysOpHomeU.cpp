#include "SysOpHomeU.h"

TSysOpHome::TSysOpHome(Forms& forms) : Window("TSysOpHome", "System Operator - Home"), m_forms(forms)
{
}
