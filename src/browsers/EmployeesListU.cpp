#include "EmployeesListU.h"

TEmployeesList::TEmployeesList() : Window("TEmployeesList", "Employees")
{
}

void TEmployeesList::FormShow()
{
}

void TEmployeesList::DataSource1DataChange()
{
}

void TEmployeesList::AcceptButtonClick()
{
}

void TEmployeesList::BitBtn1Click()
{
}
