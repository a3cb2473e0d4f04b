#include "SysOpHomeU.h"

TSysOpHome::TSysOpHome(Forms& forms) : Window("TSysOpHome", "System Operator - Home"), m_forms(forms)
{
}

void TSysOpHome::Button1Click()
{
}

void TSysOpHome::Button2Click()
{
}

void TSysOpHome::Button3Click()
{
}

void TSysOpHome::Button4Click()
{
}
