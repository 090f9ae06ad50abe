#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// One calendar collection on a server, as a sync round sees it. Calls block
// (they run outside the interface thread or in a command-line process) and
// give up after the remote's own time and size bounds. hrefs are paths on
// the server, as its listings spell them.
class SyncRemote
{
public:
    virtual ~SyncRemote() = default;

    enum class Result {
        Ok,
        Conflict, // 412: the ETag or the absence asked for no longer holds
        Gone,     // 404
        Failed,   // anything else; error() says what
    };

    struct Item
    {
        QByteArray etag;
        QByteArray data; // the whole iCalendar object as the server sent it
    };

    // Every calendar object of the collection: href -> ETag.
    virtual bool listAll(QHash<QString, QByteArray>* etags) = 0;

    // The collection's sync token; empty when the server offers no
    // sync-collection report.
    virtual QByteArray currentToken() = 0;
    // What changed since a token (sync-collection). False when the server
    // offers no such report or no longer takes the token: the caller then
    // lists everything. changed maps href -> new ETag. An empty token asks
    // for every object with a fresh token.
    virtual bool changesSince(const QByteArray& token, QHash<QString, QByteArray>* changed, QStringList* removed,
                              QByteArray* newToken) = 0;

    // The objects at those hrefs (calendar-multiget, in batches). Objects the
    // server no longer has are simply missing from items.
    virtual bool fetch(const QStringList& hrefs, QHash<QString, Item>* items) = 0;

    // Writes an object. ifMatch empty: create only (If-None-Match: *);
    // otherwise replace only that version (If-Match). newEtag gets the ETag
    // the server gave, empty when it gave none.
    virtual Result put(const QString& href, const QByteArray& data, const QByteArray& ifMatch, QByteArray* newEtag) = 0;
    // Deletes an object, only that version when ifMatch is set.
    virtual Result remove(const QString& href, const QByteArray& ifMatch) = 0;

    // The href a new object of that UID gets in the collection.
    virtual QString hrefForUid(const QString& uid) const = 0;

    // The last failure, in words for the user.
    virtual QString error() const = 0;
};
