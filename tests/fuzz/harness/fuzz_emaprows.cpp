// The e-map tables as the map page reads them back: whatever a row of TEmap or TEmapObject holds
// is decoded by the tables' own row readers, each object is placed on the map's stored view, and
// each stored colour name is turned into the colour and text the page shows.
//
// Input: one field a line, the map's eight fields (ID, Name, Path, ZoomRate, CoordinateX,
// CoordinateY, Width, Height), then nine for each object (ID, CoordinateX, CoordinateY, Type,
// EmapID, ChannelID, LinkMapID, Name, ColorName). A field is stored as the text it is (the
// columns' types turn number-like text into numbers, as they do for the client's values),
// "null" as NULL, and "x'..." as a blob of the bytes after the mark.
#include "emap/kvemap.h"
#include "emap/kvemapcolors.h"
#include "emap/kvemapplacement.h"
#include "emap/kvemaptable.h"
#include "fuzzsupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

namespace {

const QString kConnection = QStringLiteral("fuzz_emaprows");
constexpr int kMapFields = 8;
constexpr int kObjectFields = 9;
constexpr int kMostObjects = 16;

QVariant storedValue(const QByteArray& field)
{
    if (field == "null")
        return QVariant(QMetaType(QMetaType::QString));
    if (field.startsWith("x'"))
        return field.mid(2);
    return QString::fromUtf8(field);
}

bool insertRow(
    QSqlDatabase& db, const QString& table, int columns, const QList<QByteArray>& fields, int first)
{
    QStringList marks;
    for (int i = 0; i < columns; ++i)
        marks << QStringLiteral("?");
    const QString columnNames = table == QLatin1String("TEmap") ? kvEmapColumns() : kvEmapObjectColumns();
    QSqlQuery query(db);
    query.prepare(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columnNames, marks.join(u',')));
    for (int i = 0; i < columns; ++i)
        query.addBindValue(first + i < fields.size() ? storedValue(fields.at(first + i)) : QVariant());
    return query.exec();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    KvFuzz::initialize(argc, argv, KvFuzz::App::Gui);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open())
        qFatal("no database");
    QSqlQuery query(db);
    // The columns and their types as the schema gives them; the links between tables are not
    // what is read here.
    if (!query.exec(QStringLiteral("CREATE TABLE TEmap (ID INTEGER, Name TEXT, Path TEXT, ZoomRate REAL, "
                                   "CoordinateX REAL, CoordinateY REAL, Width REAL, Height REAL)"))
        || !query.exec(
            QStringLiteral("CREATE TABLE TEmapObject (ID INTEGER, CoordinateX REAL, CoordinateY REAL, "
                           "Type INTEGER, EmapID INTEGER, ChannelID INTEGER, LinkMapID INTEGER, "
                           "Name TEXT, ColorName TEXT)")))
        qFatal("no tables");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> fields = KvFuzz::bytes(data, size).split('\n');
    QSqlDatabase db = QSqlDatabase::database(kConnection);
    QSqlQuery clear(db);
    clear.exec(QStringLiteral("DELETE FROM TEmap"));
    clear.exec(QStringLiteral("DELETE FROM TEmapObject"));
    if (!insertRow(db, QStringLiteral("TEmap"), kMapFields, fields, 0))
        return 0;
    for (int object = 0; object < kMostObjects; ++object) {
        const int first = kMapFields + object * kObjectFields;
        if (first >= fields.size())
            break;
        insertRow(db, QStringLiteral("TEmapObject"), kObjectFields, fields, first);
    }

    QSqlQuery maps(db);
    maps.exec(QStringLiteral("SELECT %1 FROM TEmap").arg(kvEmapColumns()));
    if (!maps.next())
        return 0;
    const std::unique_ptr<KVEmap> map(kvEmapFromRow(maps));
    // The map's saved view, shown on its picture drawn at its saved zoom.
    const QRectF view(map->CoordinateX, map->CoordinateY, map->Width, map->Height);
    const QRectF drawn(0, 0, 800 * map->ZoomRate, 600 * map->ZoomRate);

    QSqlQuery objects(db);
    objects.exec(QStringLiteral("SELECT %1 FROM TEmapObject").arg(kvEmapObjectColumns()));
    while (objects.next()) {
        const std::unique_ptr<KVEmapObject> object(kvEmapObjectFromRow(objects));
        (void)KVEmapPlacement::objectCorner(object->CoordinateX, object->CoordinateY, view, drawn);
        (void)KVEmapColors::colorOf(object->ColorName);
        (void)KVEmapColors::displayText(object->ColorName);
        (void)KVEmapColors::nameOf(object->ColorName);
    }
    return 0;
}
