#pragma once

#include <QString>

// Where Chronvale keeps its files. CHRONVALE_HOME relocates everything (the
// application folder and the store file) into one folder.
namespace AppPaths {

// The per-user data folder: icon set, sounds, help file, task folders.
QString applicationFolder();
// The settings store's database file.
QString storeFile();
// Copies the files the program ships (resources below ":/shipped") into the
// application folder where they are missing; the user's own files are never
// overwritten. Returns the number of files copied.
int installShippedFiles();

} // namespace AppPaths
