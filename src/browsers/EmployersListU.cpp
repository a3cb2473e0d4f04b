#include "EmployersListU.h"

TEmployersList::TEmployersList() : Window("TEmployersList", "Employers")
{
}
