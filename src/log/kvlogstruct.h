#pragma once

#include <QObject>
#include <QString>

// What became of a record handed to the database.
enum class KVLogWriteResult {
    Stored,
    // Not stored and never will be: a bare record, a level that is not one, or a statement
    // that failed for a reason waiting cannot mend (a vanished parent row, an SQL error).
    Dropped,
    // Another connection held the database; the record should be tried again later.
    Busy,
};

// The display side of one log row. The searches and the backup import fill the name strings
// and ContentText; the three subclasses add the raw column values and know how to store
// themselves. A bare KVLogStruct (as an import makes) is never stored.
class KVLogStruct : public QObject
{
    Q_OBJECT

public:
    explicit KVLogStruct(QObject* parent = nullptr);
    ~KVLogStruct() override;

    // Stores the record in its table on the calling thread's connection (the log writer's).
    virtual KVLogWriteResult write();

    QString UserName;
    QString GroupName;
    QString GroupDeviceName;
    QString GroupChannelName;
    // Local time, "yyyy-MM-dd hh:mm:ss".
    QString HappenTime;
    QString ContentText;
    QString Comment;
    // The writer stores its whole queue as soon as an urgent record arrives.
    bool m_urgent = false;

    // The one format of every time this subsystem writes or compares in SQL; it sorts in
    // time order as text.
    static QString timeFormat();
};
