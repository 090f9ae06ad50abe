#pragma once

#include "sync/SyncAccount.h"

#include <QString>
#include <QStringList>

class SyncRemote;

// What one round did.
struct SyncSummary
{
    int pulledNew = 0, pulledChanged = 0, pulledDeleted = 0;
    int pushedNew = 0, pushedChanged = 0, pushedDeleted = 0;
    int conflicts = 0;              // both sides changed: both versions kept
    QStringList conflictTitles;     // the first few
    // Server objects that do not read as an event the calendar can show
    // ("href: why"); they are left as they are on both sides.
    QStringList notRead;
    // One side looked empty while the status lists events: nothing was
    // deleted; run again with deletions confirmed.
    bool needsConfirmation = false;
    QString error;                  // empty when the round completed
    QString text() const;           // one line for the user
};

// One two-way round between the store's events and one server calendar.
// Three-way: local events, server objects and the status table of what was
// last synced. Local writes and status changes of a round land in one store
// transaction, so a round cut short anywhere is repeated by the next one,
// never lost or doubled.
class SyncRound
{
public:
    SyncRound(const SyncAccount& account, SyncRemote& remote);
    // False with summary->error set when the round could not complete.
    bool run(SyncSummary* summary, bool confirmDeletions = false);

private:
    SyncAccount m_account;
    SyncRemote& m_remote;
};
