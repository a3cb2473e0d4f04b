#include "NewEmployerU.h"

TNewEmployer::TNewEmployer() : Window("TNewEmployer", "New Employers Sign Up!")
{
}
