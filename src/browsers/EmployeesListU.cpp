#include "EmployeesListU.h"

TEmployeesList::TEmployeesList() : Window("TEmployeesList", "Employees")
{
}
