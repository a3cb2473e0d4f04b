#pragma once

// Starts the program: opens the configured database, creates the windows in their
// order, shows the main window and runs the event loop. Returns the exit status;
// a missing database or table ends the program with an error box and status 1.
int runKarvel();
