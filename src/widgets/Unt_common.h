#pragma once

#include "common/AppServices.h"
#include "common/Settings.h"

#include <QStringList>

class QWidget;

// The shared desktop routines of every window.
QString ApplicationFolder();
MsgButton ShowAppMessage(const QString& text, MsgIcon icon = MsgIcon::Information,
                         MsgButtons buttons = MsgButtons::Ok, QWidget* parent = nullptr);
// Opens the help file "chronvale.hlp" of the application folder at the keyword.
void ShowHelp(const QString& keyword);
// One sound plays at a time. Each start gets a number, by which its starter
// can later stop it without silencing a sound started since.
quint64 PlayLoopingSound(const QString& path);
void StopSound();
// Stops the sound only while the one of this number is still playing.
void StopSoundNumber(quint64 number);

enum class ShellOperation { Move = 1, Copy = 2, Delete = 3, Rename = 4 };
// Flags of RunShellFileOperation; 0 asks the usual questions and reports errors.
enum ShellFileFlag { ShellNoConfirmation = 0x0010, ShellNoErrorUi = 0x0400 };
// Carries out a file operation on a list of paths (a ";" inside a path is part
// of it). Delete asks the user first and is permanent. Copy and move take one
// target folder for all sources (a single source with a target that is not an
// existing folder is copied or moved to that path), or one target path per
// source; an existing target is replaced only when the user agrees. Rename
// takes one new path (or bare name) per source. Failures are reported with a
// warning. True when everything succeeded and nothing was declined.
bool RunShellFileOperation(QWidget* owner, ShellOperation operation, const QStringList& sources, int flags,
                           const QStringList& targets = {});

// Fill the colour dialog's custom colours from the store, and store them back.
void LoadCustomColors();
void SaveCustomColors();

// Tells the user, once, that a damaged settings store was moved aside or
// that the store cannot be written.
void ReportStoreRecovery();
// From now on, damage found in the store while the program runs is told to
// the user (once for each time the store is moved aside).
void WatchStoreDamage();
