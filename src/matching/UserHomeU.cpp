#include "UserHomeU.h"

TUserHome::TUserHome(Forms& forms) : Window("TUserHome", "Home"), m_forms(forms)
{
}
