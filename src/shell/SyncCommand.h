#pragma once

#include <QString>

#include <optional>

// The calendar sync commands from the shell, without a display and beside or
// without a running instance (the store is shared through SQLite's locking):
//   --add-account URL --user NAME [--calendar NAME] [--allow-unencrypted]
//       finds the user's calendars on the server (the password is read from
//       standard input, one line), stores the password in the desktop's
//       secret store and then the account; nothing is saved when either fails.
//   --sync [--confirm-deletions]
//       one round for each account, a summary line for each on standard
//       output (standard error for a failed one), recorded for the tray.
// Exit status 1 when anything failed, 2 for a wrong command line. Nothing
// when the first argument is neither option.
std::optional<int> RunSyncCommand(int argc, char* argv[]);

// The lock file that keeps two sync rounds from running at once.
QString SyncLockFile();
