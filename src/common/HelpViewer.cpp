/*
 * A showHelp that ignores both arguments and returns at once.
 */
#include "common/HelpViewer.h"

namespace HelpViewer {
void showHelp(const QString&, const QString&) {}
} // namespace HelpViewer
