#include "LoginU.h"

TLoginDlg::TLoginDlg() : Window("TLoginDlg", "Login")
{
}
