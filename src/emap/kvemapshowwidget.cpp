/*
 * Builds one thumbnail from a picture label above a name label and switches its border. The two
 * border methods only set the property "highlighted"; the colours come from listStyleSheet(),
 * which the list applies to itself and which finds the widgets by the object names given in the
 * constructor. refresh() reads the record again, so the record has to be changed first.
 */
#include "emap/kvemapshowwidget.h"

#include "emap/kvemap.h"
#include "emap/kvpiclable.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>

KVEmapShowWidget::KVEmapShowWidget(KVEmap* emap, QWidget* parent)
    : QFrame(parent)
    , m_emap(emap)
{
    setObjectName(QStringLiteral("KVEmapShowWidget"));
    setFixedSize(PictureSize, ThumbnailHeight);
    m_picLable = new KVPicLable(emap, this);
    m_picLable->setFixedSize(PictureSize, PictureSize);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("emapThumbnailName"));
    // Picture 200, spacing 6 and name 16 make 222 of the 236 pixels in height.
    m_nameLabel->setFixedHeight(16);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    m_layout->addWidget(m_picLable);
    m_layout->addWidget(m_nameLabel, 0, Qt::AlignCenter);
    // The picture is loaded by the list, which decodes all of its thumbnails together.
    if (emap)
        m_nameLabel->setText(emap->Name);
}

KVEmapShowWidget::~KVEmapShowWidget()
{
    delete m_picLable;
    delete m_nameLabel;
}

QString KVEmapShowWidget::listStyleSheet()
{
    return QStringLiteral("QFrame#KVEmapShowWidget{border:3px solid rgb(160,160,181);}"
                          "QFrame#KVEmapShowWidget[highlighted=\"true\"]{border:3px solid rgb(255,85,0);}"
                          "QLabel#emapThumbnailName{border:none;}");
}

void KVEmapShowWidget::setNormalBorder()
{
    setHighlighted(false);
}

void KVEmapShowWidget::setHighlightedBorder()
{
    setHighlighted(true);
}

bool KVEmapShowWidget::isHighlighted() const
{
    return property("highlighted").toBool();
}

void KVEmapShowWidget::setHighlighted(bool on)
{
    // Before the first call the property is invalid, so even false passes on and gets stored;
    // after that an unchanged value costs no new polish.
    const QVariant old = property("highlighted");
    if (old.isValid() && old.toBool() == on)
        return;
    setProperty("highlighted", on);
    // A thumbnail not yet polished takes the rule when it is shown; one on screen is polished
    // again, as the list's sheet selects on the property.
    if (testAttribute(Qt::WA_WState_Polished)) {
        style()->unpolish(this);
        style()->polish(this);
        update();
    }
}

void KVEmapShowWidget::refresh()
{
    m_picLable->loadPicture(PictureSize);
    setFixedSize(PictureSize, ThumbnailHeight);
    // m_emap is null once the record is deleted; the last name then stays.
    if (m_emap)
        m_nameLabel->setText(m_emap->Name);
}
