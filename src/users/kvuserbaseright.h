#pragma once

#include <QObject>

// The six operation rights of a user, the right columns of its TUser row.
class KVUserBaseRight : public QObject
{
    Q_OBJECT
public:
    explicit KVUserBaseRight(QObject* parent = nullptr);
    // Copies every flag; the copy takes the parent of the source.
    KVUserBaseRight(const KVUserBaseRight& other);
    KVUserBaseRight(const KVUserBaseRight& other, QObject* parent);
    // Copies every flag, not the parent.
    KVUserBaseRight& operator=(const KVUserBaseRight& other);

    bool operator==(const KVUserBaseRight& other) const;

    bool DeviceOP = false;
    bool GroupOP = false;
    bool LogOP = false;
    bool EmapOP = false;
    bool LocalRecordSchuOP = false;
    bool AlarmConfig = false;
};
