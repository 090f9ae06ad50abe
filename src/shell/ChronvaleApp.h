#pragma once

class QApplication;
class TClass_Chronvale;
class TerminationSignals;

// The whole program: the single-instance hand-over, then the application with
// its hidden main object until "Exit", the end of the session or a
// termination signal. Returns the process exit code.
//
// Command line (the first argument alone counts):
//   \InDesign        start another instance even when one is running
//   \OnInstall       bring the installer's window forward after start-up
//   --command X      hand the letter X (C, L, P or T) to the running
//                    instance, or start the program and then run it
//   --export-ics FILE  write the calendar to an iCalendar file and end
//   --import-ics FILE  read an iCalendar file into the calendar and end
//   --add-account URL --user NAME [--calendar NAME] [--allow-unencrypted]
//                      add a CalDAV calendar account (password on standard input)
//   --sync [--confirm-deletions]  one sync round for every account and end
int RunChronvale(int argc, char* argv[]);

// How the running program ends: a termination signal runs the main object's
// end, the end of the session has every window store what it holds, and the
// main object's request to end leaves the event loop, nested ones included,
// whatever a window says.
void ConnectProgramEnd(QApplication& app, TClass_Chronvale& main, TerminationSignals& termination);
