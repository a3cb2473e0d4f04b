#include "NewEmployeeU.h"

TNewEmployee::TNewEmployee() : Window("TNewEmployee", "New Employee Sign Up!")
{
}
