/*
 * Adapts the common file search page to captured pictures by supplying its folder, name filters,
 * copy and delete steps, and by opening results in a viewer. The viewer window is built at the
 * first double click and then reused.
 */
#include "localplayback/capturesearchwidget.h"

#include "localplayback/widget_menu_openpicture.h"
#include "common/filesearch.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "widgets/dialog_base.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>

namespace {

constexpr int TextTitle = 11;
constexpr int TextViewerTitle = 12;

} // namespace

CaptureSearchWidget::CaptureSearchWidget(QWidget* parent)
    : FileSearchWidget(parent)
{
    m_pTitleLabel->setText(KVLanguage::text(TextTitle));
}

CaptureSearchWidget::~CaptureSearchWidget() = default;

void CaptureSearchWidget::openSelectedFile(const QString& path)
{
    // Viewer and shell are created together, so testing the shell vouches for both pointers.
    if (!m_pPictureShell) {
        m_pPictureViewer = new Widget_Menu_OpenPicture();
        m_pPictureShell
            = std::make_unique<Dialog_Base>(m_pPictureViewer, KVLanguage::text(TextViewerTitle), nullptr);
        // The shell fits itself to its body otherwise; the viewer scales into whatever it gets.
        if (QLayout* layout = m_pPictureShell->layout())
            layout->setSizeConstraint(QLayout::SetDefaultConstraint);
        m_pPictureShell->setFixedSize(800, 600);
    }
    m_pPictureViewer->setPicture(path);
    m_pPictureShell->show();
}

void CaptureSearchWidget::doMouseClicked(const QString& path)
{
    // A single click does not open or reopen the viewer; it only changes the picture in one
    // already on screen.
    if (!m_pPictureShell || !m_pPictureShell->isVisible())
        return;
    m_pPictureViewer->setPicture(path);
    m_pPictureShell->show();
}

bool CaptureSearchWidget::copyFiles(const QStringList& files, const QString& target)
{
    return copyByCommonRule(files, target);
}

QStringList CaptureSearchWidget::removeFiles(const QStringList& files)
{
    QStringList removed;
    for (const QString& path : files) {
        const QFileInfo file(path);
        // Only files really deleted are returned, so the page keeps showing those that could not
        // be removed.
        if (file.dir().remove(file.fileName()))
            removed.append(path);
    }
    return removed;
}

QStringList CaptureSearchWidget::searchFolders() const
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // The list has one entry even without settings; that entry is then an empty string.
    return { settings ? settings->picturePath.stringValue() : QString() };
}

QStringList CaptureSearchWidget::nameFilters() const
{
    QStringList filters;
    // Turns a suffix such as jpg into the pattern *.jpg.
    for (const QString& suffix : FileSearch::pictureSuffixes())
        filters.append(QStringLiteral("*.") + suffix);
    return filters;
}
