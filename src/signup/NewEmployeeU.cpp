#include "NewEmployeeU.h"

TNewEmployee::TNewEmployee() : Window("TNewEmployee", "New Employee Sign Up!")
{
}

void TNewEmployee::FormShow()
{
}

void TNewEmployee::MarriedBoxClick()
{
}

void TNewEmployee::IncludeBtnClick()
{
}

void TNewEmployee::ExcludeBtnClick()
{
}

void TNewEmployee::IncAllBtnClick()
{
}

void TNewEmployee::ExAllBtnClick()
{
}

void TNewEmployee::AddButtonClick()
{
}

void TNewEmployee::BitBtn1Click()
{
}
