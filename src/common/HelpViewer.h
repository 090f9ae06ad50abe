#pragma once

#include <QString>

namespace HelpViewer {
// Shows the help file at the keyword: one matching topic opens at once,
// several show the index at the keyword.
void showHelp(const QString& helpFile, const QString& keyword);
} // namespace HelpViewer
