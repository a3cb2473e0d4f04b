#include "EmployersListU.h"

TEmployersList::TEmployersList() : Window("TEmployersList", "Employers")
{
}

void TEmployersList::FormShow()
{
}

void TEmployersList::DataSource1DataChange()
{
}

void TEmployersList::JobSourceDataChange()
{
}

void TEmployersList::OKButtonClick()
{
}

void TEmployersList::AcceptButtonClick()
{
}
