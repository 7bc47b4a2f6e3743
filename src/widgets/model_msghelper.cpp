/*
 * Turns a text and a kind into a popup in the corner of the desktop, and hands record files to a
 * player. showMessage() goes through showFileMessage() with the plain text kind. The player is one
 * function shared by the whole process, so setLocalPlayerOpener() has to run before
 * openInLocalPlayer() can play anything.
 */
#include "widgets/model_msghelper.h"

#include "common/model_servicelocator.h"
#include "widgets/kvwidgetslog.h"
#include "widgets/widget_popup.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
// Returned by reference, so the setter and the caller work on the same function object.
Model_MsgHelper::LocalPlayerOpener& localPlayerOpener()
{
    static Model_MsgHelper::LocalPlayerOpener opener;
    return opener;
}
} // namespace

Model_MsgHelper::Model_MsgHelper(QObject* parent)
    : QObject(parent)
{
}

Model_MsgHelper* Model_MsgHelper::instance()
{
    return Model_ServiceLocator::msgHelper();
}

void Model_MsgHelper::registerService()
{
    Model_ServiceLocator::registerFactory<Model_MsgHelper>(
        [](QObject* parent) { return new Model_MsgHelper(parent); });
}

void Model_MsgHelper::showMessage(const QString& text)
{
    showFileMessage(text, TextNotice);
}

void Model_MsgHelper::showFileMessage(const QString& text, int kind)
{
    if (text.isEmpty())
        return;
    auto* note = new Widget_Popup;
    // A refused note has not been shown yet, so it is deleted here.
    if (!note->setContent(text, kind)) {
        delete note;
        return;
    }
    // Every note takes the same corner; a newer one covers the older ones until they expire.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->availableGeometry() : QRect();
    // With 1920 x 1040 available at 0,0, a 200 x 100 note goes to 1719,940.
    note->move(
        desktop.x() + desktop.width() - note->width() - 1, desktop.y() + desktop.height() - note->height());
    note->show();
}

void Model_MsgHelper::setLocalPlayerOpener(LocalPlayerOpener opener)
{
    localPlayerOpener() = std::move(opener);
}

void Model_MsgHelper::openInLocalPlayer(const QString& filePath, qint64 position)
{
    if (!localPlayerOpener()) {
        qCDebug(lcWidgets) << "no local player to play a record file";
        return;
    }
    localPlayerOpener()(filePath, position);
}
