/*
 * Shows one map's picture as a thumbnail and reports a double click on it. A key built from the
 * file's path, size and time and the wanted dimensions tells whether the shown picture is still
 * current. Pictures arrive either directly through loadPicture, or in two steps where the caller
 * asks for the key, decodes the image itself and hands both back.
 */
#include "emap/kvpiclable.h"

#include "common/kvlanguage.h"
#include "emap/kvemap.h"
#include "emap/kvemappicturefolder.h"
#include "widgets/model_msghelper.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPixmap>

namespace {

void notify(int textNumber)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(textNumber));
}

} // namespace

KVPicLable::KVPicLable(KVEmap* emap, QWidget* parent)
    : QLabel(parent)
    , m_emap(emap)
{
    setObjectName(QStringLiteral("KVPicLable"));
}

KVPicLable::~KVPicLable()
{
    m_emap = nullptr;
}

// Needs a live record, which both callers check first. Replacing the file changes its time or size
// and so the key, which causes a new read.
QString KVPicLable::pictureKey(int width, int height) const
{
    const QFileInfo info(m_emap->Path);
    if (!info.isFile())
        return {};
    return QStringLiteral("%1|%2x%3|%4|%5")
        .arg(info.absoluteFilePath())
        .arg(width)
        .arg(height)
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.size());
}

void KVPicLable::loadPicture(int width, int height)
{
    if (!m_emap)
        return;
    if (height == 0)
        height = width;
    const QString key = pictureKey(width, height);
    if (key.isEmpty()) {
        m_loadedKey.clear();
        notify(471);
        return;
    }
    if (key == m_loadedKey && !pixmap().isNull())
        return;
    // A thumbnail needs no more than its own size: let the reader scale while it decodes,
    // so a large plan does not cost its full size in memory.
    showLoadedPicture(KVEmapPictureFolder::readPicture(m_emap->Path, QSize(width, height)), key);
}

QString KVPicLable::pictureKeyToLoad(int width, int height) const
{
    if (!m_emap)
        return {};
    if (height == 0)
        height = width;
    const QString key = pictureKey(width, height);
    if (key == m_loadedKey && !pixmap().isNull())
        return {};
    return key;
}

void KVPicLable::showLoadedPicture(const QImage& image, const QString& key)
{
    if (image.isNull()) {
        // The old pixmap stays visible, but without a key it no longer counts as current, so the
        // next call tries the file again.
        m_loadedKey.clear();
        notify(470);
        return;
    }
    setPixmap(QPixmap::fromImage(image));
    m_loadedKey = key;
}

void KVPicLable::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    if (m_emap && m_emap->opened) {
        notify(527);
    } else {
        // Set before the signal, so a further double click on any label sharing this record gets
        // the message instead of a second request. This class never resets the flag.
        if (m_emap)
            m_emap->opened = true;
        emit editPiclableRequest(this, false);
    }
    event->accept();
}
