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

void KVPicLable::loadPicture(int width, int height)
{
    if (!m_emap)
        return;
    const QFileInfo info(m_emap->Path);
    if (!info.isFile()) {
        m_loadedKey.clear();
        notify(471);
        return;
    }
    if (height == 0)
        height = width;
    const QString key = QStringLiteral("%1|%2x%3|%4|%5")
                            .arg(info.absoluteFilePath())
                            .arg(width)
                            .arg(height)
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(info.size());
    if (key == m_loadedKey && !pixmap().isNull())
        return;
    // A thumbnail needs no more than its own size: let the reader scale while it decodes,
    // so a large plan does not cost its full size in memory.
    const QImage image = KVEmapPictureFolder::readPicture(m_emap->Path, QSize(width, height));
    if (image.isNull()) {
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
        if (m_emap)
            m_emap->opened = true;
        emit editPiclableRequest(this, false);
    }
    event->accept();
}
