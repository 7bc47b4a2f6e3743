#include "emap/kvemapshowwidget.h"

#include "emap/kvemap.h"
#include "emap/kvpiclable.h"

#include <QLabel>
#include <QVBoxLayout>

KVEmapShowWidget::KVEmapShowWidget(KVEmap* emap, QWidget* parent)
    : QFrame(parent)
    , m_emap(emap)
{
    setObjectName(QStringLiteral("KVEmapShowWidget"));
    setFixedSize(PictureSize, ThumbnailHeight);
    m_picLable = new KVPicLable(emap, this);
    m_picLable->setFixedSize(PictureSize, PictureSize);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setFixedHeight(16);
    m_nameLabel->setStyleSheet(QStringLiteral("border: none;"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    m_layout->addWidget(m_picLable);
    m_layout->addWidget(m_nameLabel, 0, Qt::AlignCenter);
    m_picLable->loadPicture(PictureSize);
    if (emap)
        m_nameLabel->setText(emap->Name);
}

KVEmapShowWidget::~KVEmapShowWidget()
{
    delete m_picLable;
    delete m_nameLabel;
}

QString KVEmapShowWidget::normalBorderStyle()
{
    return QStringLiteral("QFrame#KVEmapShowWidget{border:3px solid rgb(160,160,181);}");
}

QString KVEmapShowWidget::highlightedBorderStyle()
{
    return QStringLiteral("QFrame#KVEmapShowWidget{border:3px solid rgb(255,85,0);}");
}

void KVEmapShowWidget::setNormalBorder()
{
    setStyleSheet(normalBorderStyle());
}

void KVEmapShowWidget::setHighlightedBorder()
{
    setStyleSheet(highlightedBorderStyle());
}

void KVEmapShowWidget::refresh()
{
    m_picLable->loadPicture(PictureSize);
    setFixedSize(PictureSize, ThumbnailHeight);
    if (m_emap)
        m_nameLabel->setText(m_emap->Name);
}
