#pragma once

#include "common/TextWrap.h"
#include "tasks/TaskFile.h"

#include <QList>
#include <QString>

class PrintSurface;

// The printed task list: a title, the header with its rule, and each task
// with an empty tick box to tick by hand, its wrapped text, date and priority.
namespace TaskPrintout {

// Draws on a begun surface. memo is the hidden text box the texts are
// wrapped in, at the width the printout starts from.
void draw(PrintSurface& surface, const QString& title, const QList<TaskRow>& rows, const TextWrap::Box& memo);

} // namespace TaskPrintout
