/*
 * Fits the common file search page to record files by overriding where it searches, what it
 * matches and how files are opened, copied and deleted. Opening goes through one callback shared
 * by all instances, which setPlayerOpener() must install beforehand. Deleting works file by file
 * and returns what is really gone.
 */
#include "localplayback/videosearchwidget.h"

#include "common/filesearch.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcVideoSearch, "kv.localplayback.files")

constexpr int TextTitle = 760;
constexpr int TextNotDeleted = 761;

VideoSearchWidget::PlayerOpener& playerOpener()
{
    // A local static is constructed on first use, so it does not depend on the initialization
    // order of other files.
    static VideoSearchWidget::PlayerOpener opener;
    return opener;
}

} // namespace

VideoSearchWidget::VideoSearchWidget(QWidget* parent)
    : FileSearchWidget(parent)
{
    m_pTitleLabel->setText(KVLanguage::text(TextTitle));
}

VideoSearchWidget::~VideoSearchWidget() = default;

void VideoSearchWidget::setPlayerOpener(PlayerOpener opener)
{
    playerOpener() = std::move(opener);
}

void VideoSearchWidget::openSelectedFile(const QString& path)
{
    if (!playerOpener()) {
        qCDebug(lcVideoSearch) << "no local player to play a record file";
        return;
    }
    playerOpener()(path, 0);
}

// Overridden to do nothing: a single click on a record file has no effect.
void VideoSearchWidget::doMouseClicked(const QString& path)
{
    Q_UNUSED(path);
}

bool VideoSearchWidget::copyFiles(const QStringList& files, const QString& target)
{
    return copyByCommonRule(files, target);
}

QStringList VideoSearchWidget::removeFiles(const QStringList& files)
{
    QStringList removed;
    for (const QString& path : files) {
        const QFileInfo file(path);
        if (!file.dir().remove(file.fileName())) {
            if (Model_MsgHelper* helper = Model_MsgHelper::instance())
                helper->showMessage(KVLanguage::text(TextNotDeleted));
            // A file that could not be deleted is left out of the result, and the loop goes on
            // with the next.
            continue;
        }
        const QString companion = FileSearch::thumbnailForRecord(path, false);
        if (!companion.isEmpty()) {
            const QFileInfo picture(companion);
            // The outcome is ignored: the record file is gone and counts as removed even if its
            // picture stays.
            picture.dir().remove(picture.fileName());
        }
        removed.append(path);
    }
    return removed;
}

QStringList VideoSearchWidget::searchFolders() const
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // Without settings the list still has one entry, an empty path.
    return { settings ? settings->videoPath.stringValue() : QString() };
}

QStringList VideoSearchWidget::nameFilters() const
{
    QStringList filters;
    for (const QString& suffix : FileSearch::recordSuffixes())
        filters.append(QStringLiteral("*.") + suffix);
    return filters;
}
