#pragma once

#include <QObject>
#include <QString>

// One electronic map: a picture with the view the canvas showed when it was last closed.
// Positions and the view are in overview units (the whole picture stretched to 210 x 180).
class KVEmap : public QObject
{
    Q_OBJECT

public:
    explicit KVEmap(QObject* parent = nullptr);
    KVEmap(const QString& name, const QString& path, QObject* parent = nullptr);
    // Copies every stored field; `opened` belongs to the page that opened this very record.
    KVEmap(const KVEmap& other);
    KVEmap& operator=(const KVEmap& other);

    qint64 ID = 0;
    QString Name;
    QString Path;
    // 0: the map has never been opened.
    double ZoomRate = 0;
    double CoordinateX = 0;
    double CoordinateY = 0;
    double Width = 0;
    double Height = 0;
    // Not stored: a map page shows this map now.
    bool opened = false;
};

// A channel (Type 0) or a hot region leading to another map (Type 1) placed on a map.
class KVEmapObject : public QObject
{
    Q_OBJECT

public:
    enum ObjectType : quint8 { Channel = 0, HotRegion = 1 };

    explicit KVEmapObject(QObject* parent = nullptr);
    KVEmapObject(const KVEmapObject& other);
    KVEmapObject& operator=(const KVEmapObject& other);

    qint64 ID = 0;
    double CoordinateX = 0;
    double CoordinateY = 0;
    quint8 Type = Channel;
    qint64 EmapID = 0;
    qint64 ChannelID = -1;
    qint64 LinkMapID = -1;
    QString Name;
    // A language-independent colour name (see KVEmapColors).
    QString ColorName = QStringLiteral("Black");
};
