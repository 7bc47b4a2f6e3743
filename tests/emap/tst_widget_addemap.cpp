/*
 * Checks the dialog that adds a map or changes one, above all which picture files it creates or
 * leaves alone. A test writes source pictures into a temporary folder, fills nameEdit and
 * pathEdit, calls addEmap or modifyEmap directly and listens to doneRequest. Success arrives as
 * one Accept signal carrying a KVEmap, which accepted unpacks; a refusal sends no signal and shows
 * in lastHint or, for a failed copy, in a note. init gives each test an empty picture folder, a
 * fresh database, sources of its own and a new model.
 */
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "emap/kvemap.h"
#include "emap/kvemappicturefolder.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvpiclable.h"
#include "emap/widget_addemap.h"
#include "kvtestsupport.h"
#include "widgets/model_msghelper.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TstWidgetAddEmap : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void addCopiesPictureUnderMapName();
    void addRefusesBadInput_data();
    void addRefusesBadInput();
    void addNeverReplacesAnotherMapsPicture();
    void modifyNameOnlyKeepsPicture();
    void modifyCopiesNewPictureAndKeepsOldOne();
    void modifyOntoExistingTargetFails();
    void modifyRefusesBadInput_data();
    void modifyRefusesBadInput();
    void cancelEndsWithCancel();

private:
    QString picture(const QString& fileName, const char* format = "PNG");
    // Pictures that cannot be used: cut.png and cut.jpg cut short, huge.png of 20000 x 20000.
    void unusablePictures();
    QString folder() const { return KVEmapPictureFolder::folder(); }
    static bool noteShows(int textNumber);
    static KVEmap* accepted(QSignalSpy& done);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<QTemporaryDir> m_sources;
    std::unique_ptr<KVEMapsModel> m_model;
};

void TstWidgetAddEmap::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
}

// The database is replaced before the model is made, so the model starts from the fresh tables.
// The picture folder is not part of m_sources and has to be emptied separately.
void TstWidgetAddEmap::init()
{
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
    QDir(folder()).removeRecursively();
    m_sources = std::make_unique<QTemporaryDir>();
    m_model = std::make_unique<KVEMapsModel>();
}

void TstWidgetAddEmap::cleanup()
{
    m_model.reset();
    m_sources.reset();
    // A note left open would let noteShows find a text of the test before.
    for (QWidget* note : KvTest::visibleNotes())
        note->close();
}

void TstWidgetAddEmap::cleanupTestCase()
{
    m_locator.reset();
    KVLanguage::release();
}

namespace {

// The CRC-32 that PNG chunks carry: reflected polynomial, register started at all ones and
// inverted at the end. The nine characters 123456789 give 0xCBF43926, and empty input gives 0.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // char may be signed; without the cast a byte such as 0x89 would widen to 0xFFFFFF89 and
        // disturb the upper bits.
        crc ^= quint8(byte);
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is applied exactly when a 1 is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Builds length, type, data and checksum. QDataStream writes numbers big-endian by default, as PNG
// wants. The length counts the data alone while the checksum covers type and data: the 13 bytes of
// IHDR give a chunk of 4 + 4 + 13 + 4 = 25 bytes, an empty IEND one of 12.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    out << quint32(data.size());
    // Raw writes, because streaming a QByteArray with << would put its own length in front.
    out.writeRawData(type.constData(), int(type.size()));
    out.writeRawData(data.constData(), int(data.size()));
    out << crc32(type + data);
    return chunk;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Fails through QVERIFY, which leaves only this helper: a calling test goes on but is already
// marked as failed.
void TstWidgetAddEmap::unusablePictures()
{
    QImage image(320, 240, QImage::Format_RGB32);
    // The pattern changes with x and y so that the compressed pixel data stays long. Cutting the
    // file in half then loses pixels while the header at the front survives.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) & 0xff, (y * 5) & 0xff, (x ^ y) & 0xff));
    }
    for (const char* format : { "PNG", "JPEG" }) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(image.save(&buffer, format));
        const QString name = QStringLiteral("cut.") + (qstrcmp(format, "PNG") == 0 ? "png" : "jpg");
        QVERIFY(writeFile(m_sources->filePath(name), bytes.left(bytes.size() / 2)));
    }
    // A whole, well-formed header of 20000 x 20000 pixels; decoding it would take 1.6 GB.
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    // Width, height, 8 bits per channel, colour type 2 (RGB), then compression, filter and
    // interlace method 0: 13 bytes in all.
    out << quint32(20000) << quint32(20000) << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", QByteArray::fromHex("789c030000000001")) + pngChunk("IEND", QByteArray());
    QVERIFY(writeFile(m_sources->filePath(QStringLiteral("huge.png")), png));
}

// The format is passed apart from the name, so a file called second.png can hold BMP data. An
// empty path means that saving failed.
QString TstWidgetAddEmap::picture(const QString& fileName, const char* format)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = m_sources->filePath(fileName);
    if (!image.save(path, format))
        return {};
    return path;
}

bool TstWidgetAddEmap::noteShows(int textNumber)
{
    const QString text = KVLanguage::text(textNumber);
    for (QWidget* note : KvTest::visibleNotes()) {
        for (const QLabel* label : note->findChildren<QLabel*>()) {
            if (label->text().contains(text))
                return true;
        }
    }
    return false;
}

// Returns the map carried by the single Accept signal, or null if there was no signal, more than
// one, or another result. The map has no other owner yet: the caller deletes it or hands it to the
// model.
KVEmap* TstWidgetAddEmap::accepted(QSignalSpy& done)
{
    if (done.size() != 1 || done[0][0].value<ResultType>() != Accept)
        return nullptr;
    return qobject_cast<KVEmap*>(done[0][1].value<QObject*>());
}

void TstWidgetAddEmap::addCopiesPictureUnderMapName()
{
    const QString source = picture(QStringLiteral("plan.PNG"));
    QVERIFY(m_model->addEmap(new KVEmap(QStringLiteral("Lobby"), source)));

    // A name that differs only in letter case is another name.
    Widget_AddEmap dialog(nullptr, m_model.get());
    QSignalSpy done(&dialog, &Widget_AddEmap::doneRequest);
    dialog.nameEdit()->setText(QStringLiteral("lobby"));
    dialog.pathEdit()->setText(source);
    dialog.addEmap();
    std::unique_ptr<KVEmap> emap(accepted(done));
    QVERIFY(emap);
    QCOMPARE(emap->Name, QStringLiteral("lobby"));
    QCOMPARE(emap->Path, folder() + QStringLiteral("lobby.PNG"));
    QVERIFY(QFileInfo(emap->Path).isFile());
    QVERIFY(QFileInfo(source).isFile());
    // None of the three bits may be set: others may neither read nor write the copy, and the group
    // may not read it.
    QCOMPARE(QFileInfo(emap->Path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
        QFile::Permissions());
    QVERIFY(!emap->parent());
}

// hint is the number of the text the dialog must show; atName tells whether the name field is the
// one at fault. Each row has one bad input, the other being good, so the hint shows which check
// refused.
void TstWidgetAddEmap::addRefusesBadInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("hint");
    QTest::addColumn<bool>("atName");

    QTest::newRow("empty name") << QString() << "plan.png" << 828 << true;
    QTest::newRow("name in use") << "Lobby" << "plan.png" << 827 << true;
    QTest::newRow("parent folder") << "../x" << "plan.png" << 9351 << true;
    QTest::newRow("separator") << "a/b" << "plan.png" << 9351 << true;
    QTest::newRow("back separator") << "a\\b" << "plan.png" << 9351 << true;
    QTest::newRow("dot") << "." << "plan.png" << 9351 << true;
    QTest::newRow("dot dot") << ".." << "plan.png" << 9351 << true;
    QTest::newRow("no path") << "Hall" << QString() << 829 << false;
    QTest::newRow("missing picture") << "Hall" << "missing.png" << 471 << false;
    QTest::newRow("not a picture") << "Hall" << "notes.png" << 470 << false;
    QTest::newRow("picture cut short") << "Hall"
                                       << "cut.png" << 470 << false;
    QTest::newRow("photo cut short") << "Hall"
                                     << "cut.jpg" << 470 << false;
    QTest::newRow("picture too large to decode") << "Hall"
                                                 << "huge.png" << 470 << false;
    QTest::newRow("name too long") << QString(129, QLatin1Char('n')) << "plan.png" << 9787 << true;
}

void TstWidgetAddEmap::addRefusesBadInput()
{
    QFETCH(QString, name);
    QFETCH(QString, source);
    QFETCH(int, hint);
    QFETCH(bool, atName);

    QVERIFY(m_model->addEmap(new KVEmap(QStringLiteral("Lobby"), QStringLiteral("/nowhere.png"))));
    picture(QStringLiteral("plan.png"));
    unusablePictures();
    {
        QFile notes(m_sources->filePath(QStringLiteral("notes.png")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("no picture here");
    }
    // An empty source must stay an empty path; joined to the folder it would name the folder
    // itself.
    const QString sourcePath = source.isEmpty() ? QString() : m_sources->filePath(source);
    const QStringList sourcesBefore = QDir(m_sources->path()).entryList(QDir::Files);

    Widget_AddEmap dialog(nullptr, m_model.get());
    QSignalSpy done(&dialog, &Widget_AddEmap::doneRequest);
    dialog.nameEdit()->setText(name);
    dialog.pathEdit()->setText(sourcePath);
    dialog.addEmap();

    QCOMPARE(done.size(), 0);
    QCOMPARE(dialog.lastHint(), KVLanguage::text(hint));
    QVERIFY(atName ? dialog.nameEdit()->hasFocus() || !dialog.isVisible() : true);
    // Nothing was copied or created, neither in the picture folder nor beside the source.
    QVERIFY(QDir(folder()).entryList(QDir::Files).isEmpty());
    QCOMPARE(QDir(m_sources->path()).entryList(QDir::Files), sourcesBefore);
    // A name such as ../x would land one level above the folder, where the listing of the folder
    // cannot see it.
    QVERIFY(!QFileInfo::exists(QDir(folder()).absoluteFilePath(QStringLiteral("../x.png"))));
}

void TstWidgetAddEmap::addNeverReplacesAnotherMapsPicture()
{
    // A map renamed keeps its picture under its old name; a new map of that old name gets a
    // picture file of its own.
    const QString first = picture(QStringLiteral("first.png"));
    // BMP data under a .png name, so its bytes differ from the first picture's and an overwrite
    // would show.
    const QString second = picture(QStringLiteral("second.png"), "BMP");

    Widget_AddEmap add(nullptr, m_model.get());
    QSignalSpy addDone(&add, &Widget_AddEmap::doneRequest);
    add.nameEdit()->setText(QStringLiteral("A"));
    add.pathEdit()->setText(first);
    add.addEmap();
    KVEmap* a = accepted(addDone);
    QVERIFY(a);
    // Stored as A, then renamed to B: the file A.png stays in use by B, which the new map called A
    // must respect.
    QVERIFY(m_model->addEmap(a));
    a->Name = QStringLiteral("B");
    QVERIFY(m_model->modifyEmap(a));
    const QByteArray firstBytes = [&] {
        QFile file(a->Path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    Widget_AddEmap again(nullptr, m_model.get());
    QSignalSpy againDone(&again, &Widget_AddEmap::doneRequest);
    again.nameEdit()->setText(QStringLiteral("A"));
    again.pathEdit()->setText(m_sources->filePath(QStringLiteral("second.png")));
    again.addEmap();
    std::unique_ptr<KVEmap> newer(accepted(againDone));
    QVERIFY(newer);
    QVERIFY(newer->Path != a->Path);
    QVERIFY(QFileInfo(newer->Path).isFile());
    QFile kept(a->Path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), firstBytes);
}

// Changing only the name must not copy or rename the file: Hall keeps the path of Lobby.png, and
// the ID stays so that the change can be matched to the stored map. The result is a separate
// object, which the test deletes.
void TstWidgetAddEmap::modifyNameOnlyKeepsPicture()
{
    QDir().mkpath(folder());
    const QString stored = folder() + QStringLiteral("Lobby.png");
    QVERIFY(QFile::copy(picture(QStringLiteral("plan.png")), stored));
    auto* emap = new KVEmap(QStringLiteral("Lobby"), stored);
    QVERIFY(m_model->addEmap(emap));
    KVPicLable label(emap);

    Widget_AddEmap dialog(&label, nullptr, m_model.get());
    QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("Lobby"));
    QCOMPARE(dialog.pathEdit()->text(), stored);
    QSignalSpy done(&dialog, &Widget_AddEmap::doneRequest);
    dialog.nameEdit()->setText(QStringLiteral("Hall"));
    dialog.modifyEmap();
    std::unique_ptr<KVEmap> changed(accepted(done));
    QVERIFY(changed);
    QCOMPARE(changed->ID, emap->ID);
    QCOMPARE(changed->Name, QStringLiteral("Hall"));
    QCOMPARE(changed->Path, stored);
    QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList { QStringLiteral("Lobby.png") });
}

// The new picture takes the map's name and its own suffix, Lobby.jpg, beside Lobby.png. The dialog
// only prepares the change, so the model's map still has the old path afterwards.
void TstWidgetAddEmap::modifyCopiesNewPictureAndKeepsOldOne()
{
    QDir().mkpath(folder());
    const QString stored = folder() + QStringLiteral("Lobby.png");
    QVERIFY(QFile::copy(picture(QStringLiteral("plan.png")), stored));
    auto* emap = new KVEmap(QStringLiteral("Lobby"), stored);
    QVERIFY(m_model->addEmap(emap));
    KVPicLable label(emap);

    Widget_AddEmap dialog(&label, nullptr, m_model.get());
    QSignalSpy done(&dialog, &Widget_AddEmap::doneRequest);
    dialog.pathEdit()->setText(picture(QStringLiteral("new.jpg"), "JPG"));
    dialog.modifyEmap();
    std::unique_ptr<KVEmap> changed(accepted(done));
    QVERIFY(changed);
    QCOMPARE(changed->Path, folder() + QStringLiteral("Lobby.jpg"));
    QVERIFY(QFileInfo(changed->Path).isFile());
    // The old picture goes only once the change is stored.
    QVERIFY(QFileInfo(stored).isFile());
    QCOMPARE(emap->Path, stored);
}

// Hall.png lies in the folder though no map is called Hall, so the name check passes and the copy
// is what fails. A modify does not pick another file name, as adding does; both files must
// survive.
void TstWidgetAddEmap::modifyOntoExistingTargetFails()
{
    QDir().mkpath(folder());
    const QString stored = folder() + QStringLiteral("Lobby.png");
    const QString other = folder() + QStringLiteral("Hall.png");
    QVERIFY(QFile::copy(picture(QStringLiteral("plan.png")), stored));
    QVERIFY(QFile::copy(picture(QStringLiteral("plan2.png")), other));
    auto* emap = new KVEmap(QStringLiteral("Lobby"), stored);
    QVERIFY(m_model->addEmap(emap));
    KVPicLable label(emap);

    Widget_AddEmap dialog(&label, nullptr, m_model.get());
    QSignalSpy done(&dialog, &Widget_AddEmap::doneRequest);
    dialog.nameEdit()->setText(QStringLiteral("Hall"));
    dialog.pathEdit()->setText(picture(QStringLiteral("new.png")));
    dialog.modifyEmap();
    QCOMPARE(done.size(), 0);
    // The failed copy is looked for in a note, which may take a moment to appear.
    QTRY_VERIFY(noteShows(831));
    QVERIFY(QFileInfo(stored).isFile());
    QVERIFY(QFileInfo(other).isFile());
    QCOMPARE(emap->Path, stored);
}

// The map under change is Lobby, so that name is allowed here and Hall is the one that counts as
// taken. The last row keeps the stored picture, which shows that the length is checked even when
// nothing is to be copied.
void TstWidgetAddEmap::modifyRefusesBadInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("hint");

    QTest::newRow("empty name") << QString() << "new.png" << 828;
    QTest::newRow("name of another map") << "Hall" << "new.png" << 827;
    QTest::newRow("parent folder") << "../x" << "new.png" << 9351;
    QTest::newRow("separator") << "a/b" << "new.png" << 9351;
    QTest::newRow("missing picture") << "Lobby" << "missing.png" << 471;
    QTest::newRow("not a picture") << "Lobby" << "notes.png" << 470;
    QTest::newRow("picture cut short") << "Lobby"
                                       << "cut.png" << 470;
    QTest::newRow("photo cut short") << "Lobby"
                                     << "cut.jpg" << 470;
    QTest::newRow("picture too large to decode") << "Lobby"
                                                 << "huge.png" << 470;
    QTest::newRow("name too long, picture kept") << QString(129, QLatin1Char('n')) << "stored" << 9787;
}

void TstWidgetAddEmap::modifyRefusesBadInput()
{
    QFETCH(QString, name);
    QFETCH(QString, source);
    QFETCH(int, hint);

    QDir().mkpath(folder());
    const QString stored = folder() + QStringLiteral("Lobby.png");
    QVERIFY(QFile::copy(picture(QStringLiteral("plan.png")), stored));
    picture(QStringLiteral("new.png"));
    unusablePictures();
    {
        QFile notes(m_sources->filePath(QStringLiteral("notes.png")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("no picture here");
    }
    QVERIFY(m_model->addEmap(new KVEmap(QStringLiteral("Hall"), QStringLiteral("/nowhere.png"))));
    auto* emap = new KVEmap(QStringLiteral("Lobby"), stored);
    QVERIFY(m_model->addEmap(emap));
    KVPicLable label(emap);
    const QStringList sourcesBefore = QDir(m_sources->path()).entryList(QDir::Files);

    Widget_AddEmap dialog(&label, nullptr, m_model.get());
    QSignalSpy done(&dialog, &Widget_AddEmap::doneRequest);
    dialog.nameEdit()->setText(name);
    // "stored": the map's own picture, so that only the name would change.
    dialog.pathEdit()->setText(source == QLatin1String("stored") ? stored : m_sources->filePath(source));
    dialog.modifyEmap();
    QCOMPARE(done.size(), 0);
    QCOMPARE(dialog.lastHint(), KVLanguage::text(hint));
    QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList { QStringLiteral("Lobby.png") });
    QCOMPARE(QDir(m_sources->path()).entryList(QDir::Files), sourcesBefore);
}

// Cancel still sends doneRequest, once, with a null map, so a listener must look at the result
// before using the map.
void TstWidgetAddEmap::cancelEndsWithCancel()
{
    Widget_AddEmap dialog(nullptr, m_model.get());
    QSignalSpy done(&dialog, &Widget_AddEmap::doneRequest);
    dialog.cancelAddEmap();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done[0][0].value<ResultType>(), Cancel);
    QVERIFY(!done[0][1].value<QObject*>());
}

QTEST_MAIN(TstWidgetAddEmap)
#include "tst_widget_addemap.moc"
