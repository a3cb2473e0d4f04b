#include "UserHomeU.h"

TUserHome::TUserHome(Forms& forms) : Window("TUserHome", "Home"), m_forms(forms)
{
}

void TUserHome::FormShow()
{
}

void TUserHome::Button1Click()
{
}

void TUserHome::SearchButtonClick()
{
}

void TUserHome::Button3Click()
{
}

void TUserHome::Button4Click()
{
}
