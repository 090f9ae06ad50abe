#pragma once

#include <QString>

// Where Chronvale keeps its files. CHRONVALE_HOME relocates everything (the
// application folder and the store file) into one folder.
namespace AppPaths {

// The per-user data folder: icon set, sounds, help file, task folders.
QString applicationFolder();
// The settings store's database file.
QString storeFile();
// The folder of the files the program ships (icon set, sounds, help file):
// share/chronvale beside the program's bin folder, which holds both for an
// installed program and for one run from the build tree, else the folder of
// the prefix it was built for. Empty when neither exists.
QString shippedFolder();
// Points shippedFolder() elsewhere; empty restores the search.
void setShippedFolder(const QString& folder);
// Copies the shipped files into the application folder where they are
// missing; the user's own files are never overwritten. Returns the number of
// files copied.
int installShippedFiles();

} // namespace AppPaths
