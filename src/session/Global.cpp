/*
 * Builds the shared state on the first call of Global() and resets its browsing part in place,
 * leaving the user fields and EnteredPassword untouched.
 */
#include "Global.h"

void GlobalState::ResetBrowseContext()
{
    ListCaption.clear();
    RecordSql.clear();
    RecordFilter.clear();
    JobSql.clear();
    JobFilter.clear();
    ResultsMode = false;
    JobSelectMode = false;
    ReportView = false;
    AcceptFlag = false;
    ContactsUnlocked = false;
    SelectedEmployeeID = 0;
    SelectedEmployerID = 0;
    SelectedJobID = 0;
}

GlobalState& Global()
{
    static GlobalState state;
    return state;
}
