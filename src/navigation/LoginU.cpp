#include "LoginU.h"

TLoginDlg::TLoginDlg() : Window("TLoginDlg", "Login")
{
}

void TLoginDlg::FormShow()
{
}

void TLoginDlg::OKBtnClick()
{
}

void TLoginDlg::Button1Click()
{
}

void TLoginDlg::CancelBtnClick()
{
}
