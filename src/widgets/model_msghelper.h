#pragma once

#include <QObject>

#include <functional>

// The client's one channel for short notices: each notice becomes a popup note in the
// bottom-right corner of the desktop that removes itself after a few seconds. It never blocks
// and never asks anything. GUI thread only; workers reach it through queued signals.
class Model_MsgHelper : public QObject
{
    Q_OBJECT

public:
    // The kind argument of showFileMessage().
    enum NoticeKind {
        TextNotice = 0, // the text is the message
        PictureNotice = 1, // the text is the full path of a picture just written
        RecordNotice = 2 // the text is the full path of a record file just closed
    };

    // Plays a record file in the client's local player, starting at position.
    using LocalPlayerOpener = std::function<void(const QString& filePath, qint64 position)>;

    explicit Model_MsgHelper(QObject* parent = nullptr);

    // The one helper of the process (the service locator's); null before it was created.
    static Model_MsgHelper* instance();
    // Tells the service locator how to make the helper; called once before the locator's
    // first stage.
    static void registerService();

    void showMessage(const QString& text);
    // Empty text, an unknown kind or a file whose suffix is not a picture (kind 1) or record
    // (kind 2) suffix shows nothing.
    void showFileMessage(const QString& text, int kind);

    // The main window registers how a clicked record file is played; until then such a click
    // does nothing.
    static void setLocalPlayerOpener(LocalPlayerOpener opener);
    static void openInLocalPlayer(const QString& filePath, qint64 position);

Q_SIGNALS:
    void writeLineRequest(QString text);
};
