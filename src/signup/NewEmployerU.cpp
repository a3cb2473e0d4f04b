#include "NewEmployerU.h"

TNewEmployer::TNewEmployer() : Window("TNewEmployer", "New Employers Sign Up!")
{
}

void TNewEmployer::FormShow()
{
}

void TNewEmployer::NextButtonClick()
{
}

void TNewEmployer::AddButtonClick()
{
}
