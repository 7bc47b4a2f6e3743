/*
 * Shows one picture file, scaled to fit the dialog. The path box holds the path, and OpenFile()
 * does the showing: it runs when the box's index changes, or directly from setPicture(), which
 * mutes the box while it swaps the entries. OpenFile() checks the suffix first, then loads the
 * file and scales it.
 */
#include "localplayback/widget_menu_openpicture.h"

#include "common/filesearch.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "widgets/kvfilecombobox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int TextChoosePicture = 1059;

// Gives "jpg" for "a.JPG". Without a dot lastIndexOf() returns -1, so the whole path comes back in
// lower case and matches no suffix.
QString suffixOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('.')) + 1).toLower();
}

} // namespace

Widget_Menu_OpenPicture::Widget_Menu_OpenPicture(void* context, QWidget* parent)
    : Widget_DialogBase(context, parent)
{
    setObjectName(QStringLiteral("Widget_Menu_OpenPicture"));
    resize(630, 570);
    setMinimumSize(630, 570);
    setStyleSheet(QString());

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 10);
    m_pSelectPicture = new KvFileComboBox(this);
    m_pSelectPicture->setObjectName(QStringLiteral("m_pSelectPicture"));
    m_pSelectPicture->setFixedHeight(25);
    m_pSelectPicture->setFixedWidth(550);
    horizontalLayout->addWidget(m_pSelectPicture);
    horizontalLayout->addStretch(1);
    verticalLayout->addLayout(horizontalLayout);
    m_pShowPicture = new QLabel(this);
    m_pShowPicture->setObjectName(QStringLiteral("showPictureLabel"));
    m_pShowPicture->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(m_pShowPicture, 1);

    m_pSelectPicture->setFileMode(QFileDialog::ExistingFile);
    m_pSelectPicture->setTitle(KVLanguage::text(TextChoosePicture));
    if (const KVAppSettings* settings = Model_ServiceLocator::appSettings())
        m_pSelectPicture->setDefaultDirectory(settings->picturePath.stringValue());
    // Each suffix adds one pattern and a blank, so jpg becomes "*.jpg ".
    QString filter;
    for (const QString& suffix : FileSearch::pictureSuffixes())
        filter += QStringLiteral("*.") + suffix + QLatin1Char(' ');
    m_pSelectPicture->setNameFilter(filter);

    connect(m_pSelectPicture, &QComboBox::currentIndexChanged, this, &Widget_Menu_OpenPicture::OpenFile);
}

void Widget_Menu_OpenPicture::setPicture(const QString& path)
{
    {
        // One showing for the whole change, whatever the box reports on the way.
        const QSignalBlocker quiet(m_pSelectPicture);
        m_pSelectPicture->insertItem(0, path);
        m_pSelectPicture->setCurrentIndex(0);
        // The new path is entry 0 by now, so the last entry is an older one; with a single old
        // entry this leaves just the new path.
        if (m_pSelectPicture->count() >= 2)
            m_pSelectPicture->removeItem(m_pSelectPicture->count() - 1);
    }
    OpenFile();
}

// The viewer has no parent to delete it, and it is not shown here; both are left to the caller.
QWidget* Widget_Menu_OpenPicture::viewerFor(const QString& path)
{
    auto* viewer = new Widget_Menu_OpenPicture;
    viewer->setPicture(path);
    return viewer;
}

QString Widget_Menu_OpenPicture::picturePath() const
{
    return m_pSelectPicture->currentText();
}

void Widget_Menu_OpenPicture::OpenFile()
{
    const QString path = m_pSelectPicture->currentText();
    if (!FileSearch::pictureSuffixes().contains(suffixOf(path))) {
        // Not a picture: it leaves the box, and nothing is shown.
        const QSignalBlocker quiet(m_pSelectPicture);
        // With signals on, taking the entry out would change the current index and run this slot
        // again.
        if (m_pSelectPicture->count() > 0)
            m_pSelectPicture->removeItem(0);
        m_pShowPicture->clear();
        return;
    }
    // Read again at every showing: the file may have changed since.
    m_pixmap.load(path);
    // A file that is missing or cannot be read as a picture ends here: the label is emptied, but
    // the path stays in the box.
    if (m_pixmap.isNull()) {
        m_pShowPicture->clear();
        return;
    }
    // 1600 x 900 becomes 800 x 450 and is shown so. 1600 x 1200 would become 800 x 600, over 550,
    // so the original is scaled to height 550 instead, about 733 wide. Smaller pictures are
    // enlarged by the same rule.
    const QPixmap atWidth = m_pixmap.scaledToWidth(ShownWidth, Qt::FastTransformation);
    if (atWidth.height() > MostShownHeight)
        m_pShowPicture->setPixmap(m_pixmap.scaledToHeight(MostShownHeight, Qt::FastTransformation));
    else
        m_pShowPicture->setPixmap(atWidth);
}
