#pragma once

// Starts the program: opens the configured database, creates the windows in their
// order, shows the main window and runs the event loop. Returns the exit status;
// a database failure while opening it or creating the windows (a missing database
// or table, a server that cannot be reached or refuses the user, a table that cannot
// be read) ends the program with an error box and status 1.
int runKarvel();
