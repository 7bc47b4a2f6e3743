/*
 * Shows the model's maps as thumbnails and carries adding, changing and deleting a map through
 * database, model, picture folder and list. Opening a map goes out as editEmapRequest, whether it
 * starts from a thumbnail, an id or the history. A record belongs to the model once added, while
 * the thumbnails belong to this widget. When the model announces a removed map, dropThumbnailOf()
 * takes its thumbnail away, so a removal made elsewhere reaches the list too. m_selected is a
 * plain pointer to one of the thumbnails and has to be cleared when that one goes.
 */
#include "emap/kvemappreview.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "emap/kvemap.h"
#include "emap/kvemapforwordandbackup.h"
#include "emap/kvemappicturefolder.h"
#include "emap/kvemapshowwidget.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvemaptable.h"
#include "emap/kvflowlayout.h"
#include "emap/kvpiclable.h"
#include "emap/widget_addemap.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"

#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QStringList>

namespace {

int runAddDialog(KVEMapsModel* model, KVEmap** result)
{
    auto* body = new Widget_AddEmap(nullptr, model);
    Dialog_Base shell(body, KVLanguage::text(465), nullptr);
    const int code = shell.exec();
    *result = code == 1 ? qobject_cast<KVEmap*>(shell.m_pResult) : nullptr;
    // An accepted object that is no KVEmap has no taker, so it is deleted here; the caller then
    // gets 1 with a null record and adds nothing.
    if (code == 1 && !*result)
        delete shell.m_pResult;
    return code;
}

} // namespace

KVEmapPreview::KVEmapPreview(QWidget* parent, KVEMapsModel* model)
    : QWidget(parent)
    , m_model(model ? model : Model_ServiceLocator::eMapsModel())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setStyleSheet(KVEmapShowWidget::listStyleSheet());
    m_layout = new KVFlowlayout(-1, -1, -1);
    m_history = new KVEmapForwordAndBackup(m_model, this);
    m_addDialogRunner = [this](KVEmap** result) { return runAddDialog(m_model, result); };

    const QList<KVEmap*> maps = m_model ? m_model->emaps() : QList<KVEmap*>();
    if (maps.isEmpty())
        createAddButton();
    for (KVEmap* emap : maps) {
        KVEmapShowWidget* thumbnail = createThumbnail(emap);
        thumbnail->setToolTip(KVLanguage::text(469) + emap->Path);
        m_thumbnails.append(thumbnail);
    }
    eMapPicListShow();
    setLayout(m_layout);
    if (m_model)
        connect(m_model, &KVEMapsModel::emapRemoved, this, &KVEmapPreview::dropThumbnailOf);
}

KVEmapPreview::~KVEmapPreview()
{
    // History and thumbnails are also children of this widget. A deleted child leaves its parent,
    // so QObject's own cleanup does not delete it again.
    delete m_history;
    m_history = nullptr;
    while (!m_thumbnails.isEmpty())
        delete m_thumbnails.takeLast();
}

KVEmapShowWidget* KVEmapPreview::createThumbnail(KVEmap* emap)
{
    auto* thumbnail = new KVEmapShowWidget(emap, this);
    connect(thumbnail->picLable(), &KVPicLable::editPiclableRequest, this, &KVEmapPreview::editEmapRequest);
    thumbnail->setNormalBorder();
    return thumbnail;
}

void KVEmapPreview::createAddButton()
{
    auto* button = new QPushButton(KVLanguage::text(465), this);
    button->setObjectName(QStringLiteral("pushbutton"));
    // The button is not in the layout, so it is placed by hand, and show() is needed when the list
    // is already on screen.
    button->move(9, 9);
    button->show();
    connect(button, &QPushButton::clicked, this, &KVEmapPreview::addEmapResponse);
    m_addButton = button;
}

void KVEmapPreview::notify(int textNumber)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(textNumber));
}

void KVEmapPreview::eMapPicListShow()
{
    // Decoding is most of what a long list costs: the pictures not yet shown are read together
    // on worker threads, and every other thumbnail only checks that its picture is current.
    QList<KVPicLable*> toLoad;
    QStringList keys;
    QStringList paths;
    // toLoad, keys and paths grow together, so index i means the same thumbnail in each and in the
    // pictures returned.
    for (KVEmapShowWidget* thumbnail : std::as_const(m_thumbnails)) {
        KVPicLable* label = thumbnail->picLable();
        const QString key = label->pictureKeyToLoad(KVEmapShowWidget::PictureSize);
        if (key.isEmpty())
            continue;
        toLoad.append(label);
        keys.append(key);
        paths.append(label->emap()->Path);
    }
    const QList<QImage> pictures = KVEmapPictureFolder::readPictures(
        paths, QSize(KVEmapShowWidget::PictureSize, KVEmapShowWidget::PictureSize));
    for (qsizetype i = 0; i < toLoad.size(); ++i)
        toLoad.at(i)->showLoadedPicture(pictures.at(i), keys.at(i));
    const QSet<KVPicLable*> loaded(toLoad.cbegin(), toLoad.cend());

    for (KVEmapShowWidget* thumbnail : std::as_const(m_thumbnails)) {
        // Adding again moves a thumbnail to the end, so the layout follows the list's order.
        m_layout->removeWidget(thumbnail);
        m_layout->addWidget(thumbnail);
        if (!loaded.contains(thumbnail->picLable()))
            thumbnail->picLable()->loadPicture(KVEmapShowWidget::PictureSize);
        thumbnail->setFixedSize(KVEmapShowWidget::PictureSize, KVEmapShowWidget::ThumbnailHeight);
    }
}

void KVEmapPreview::addEmapResponse()
{
    // The list's own add button is reached without the page's bar, so the check is made here.
    if (m_addGuard && !m_addGuard())
        return;
    KVEmap* emap = nullptr;
    const int result = m_addDialogRunner ? m_addDialogRunner(&emap) : -1;
    if (result != 1 || !emap) {
        delete emap;
        eMapPicListShow();
        return;
    }
    // Copied because the record is deleted before the picture is checked.
    const QString copiedPicture = emap->Path;
    if (!m_model || !m_model->addEmap(emap)) {
        // The record stays ours on failure; the picture was copied for this map only.
        delete emap;
        KVEmapPictureFolder::removeUnusedPicture(copiedPicture, m_model, -1);
        return;
    }
    KVEmapShowWidget* thumbnail = createThumbnail(emap);
    thumbnail->setToolTip(KVLanguage::text(469) + emap->Path);
    thumbnail->show();
    thumbnail->picLable()->loadPicture(KVEmapShowWidget::PictureSize);
    thumbnail->setFixedSize(KVEmapShowWidget::PictureSize, KVEmapShowWidget::ThumbnailHeight);
    m_thumbnails.append(thumbnail);
    if (m_addButton) {
        // The click that led here may come from this button, so it is hidden at once and deleted
        // only when control is back in the event loop.
        m_addButton->hide();
        m_addButton->deleteLater();
        m_addButton = nullptr;
    }
    m_layout->addWidget(thumbnail);
    for (KVEmapShowWidget* other : std::as_const(m_thumbnails))
        other->setNormalBorder();
    m_selected = thumbnail;
    update();
    emap->opened = true;
    emit editEmapRequest(thumbnail->picLable(), false);
    m_history->enterMap(-1);
}

void KVEmapPreview::jumpTOTargetMapRes(int id)
{
    showEmapById(id, false);
}

void KVEmapPreview::backUpPreviousMap()
{
    // backup() can also return -1 for the map list or -2 for nothing; no thumbnail matches these,
    // so no signal goes out.
    showEmapById(m_history->backup(), true);
}

void KVEmapPreview::showEmapById(int id, bool fromHistory)
{
    for (KVEmapShowWidget* thumbnail : std::as_const(m_thumbnails)) {
        KVEmap* emap = thumbnail->emap();
        if (emap && emap->ID == qint64(id)) {
            emap->opened = true;
            // Returning straight after the signal keeps the loop from going on over a list that a
            // receiver may have changed.
            emit editEmapRequest(thumbnail->picLable(), fromHistory);
            return;
        }
    }
}

void KVEmapPreview::deleteSelectedEmap()
{
    if (!m_selected)
        return;
    KVEmapShowWidget* thumbnail = m_selected;
    KVEmap* emap = thumbnail->emap();
    {
        // The database comes first: when it refuses, the thumbnail, the selection and the record
        // stay as they were.
        KVEmapTable table;
        if (!emap || !table.deleteEmap(emap)) {
            notify(467);
            return;
        }
    }
    // The thumbnail goes before removeEmap(), whose signal runs dropThumbnailOf(): that finds
    // neither this thumbnail nor a selection pointing to it.
    m_thumbnails.removeOne(thumbnail);
    m_layout->removeWidget(thumbnail);
    thumbnail->setParent(nullptr);
    delete thumbnail;
    m_selected = nullptr;
    if (m_model) {
        // Every other page lets go of the map before its record goes.
        m_model->removeEmap(emap);
        const QList<qint64> channels = m_model->takeChannelsOnlyOn(emap->ID);
        if (!channels.isEmpty())
            emit deleteEmapUpdateTree(channels);
    }
    // A stored path may name the user's own original: only the folder's copy is removed, and
    // only when no other map shows it.
    if (!KVEmapPictureFolder::removeUnusedPicture(emap->Path, m_model, emap->ID))
        notify(464);
    // removeEmap() only took the record off the model's list, so it is deleted here, after the
    // last use of its ID and Path.
    delete emap;
    if (m_thumbnails.isEmpty())
        createAddButton();
    notify(466);
}

void KVEmapPreview::dropThumbnailOf(qint64 mapId)
{
    bool dropped = false;
    // Goes from the end so that removeAt() does not shift entries still to be checked. A thumbnail
    // whose record is already gone is dropped as well: with ids 3, 5 and a null record, dropping 5
    // leaves only 3.
    for (qsizetype i = m_thumbnails.size() - 1; i >= 0; --i) {
        KVEmapShowWidget* thumbnail = m_thumbnails.at(i);
        if (thumbnail->emap() && thumbnail->emap()->ID != mapId)
            continue;
        if (m_selected == thumbnail)
            m_selected = nullptr;
        m_thumbnails.removeAt(i);
        m_layout->removeWidget(thumbnail);
        thumbnail->setParent(nullptr);
        delete thumbnail;
        dropped = true;
    }
    if (dropped && m_thumbnails.isEmpty() && !m_addButton)
        createAddButton();
}

void KVEmapPreview::applyEmapChange(KVEmap* changed)
{
    if (!changed)
        return;
    KVEmap* listed = nullptr;
    if (m_model) {
        for (KVEmap* emap : m_model->emaps()) {
            if (emap->ID == changed->ID)
                listed = emap;
        }
    }
    // Read before modifyEmap(), which copies the changed record over the listed one.
    const QString oldPath = listed ? listed->Path : QString();
    const bool stored = m_model && m_model->modifyEmap(changed);
    // From a.png to b.png: a stored change lets a.png go, a failed one b.png. The model's records
    // already show the outcome, so no map has to be left out and -1 is passed.
    if (oldPath != changed->Path) {
        // Whichever picture no map names any more goes: the old one after a stored change,
        // the new copy after a failed one.
        KVEmapPictureFolder::removeUnusedPicture(stored ? oldPath : changed->Path, m_model, -1);
    }
    refreshThumbnailsOf(changed->ID);
}

void KVEmapPreview::refreshThumbnailsOf(qint64 mapId)
{
    for (KVEmapShowWidget* thumbnail : std::as_const(m_thumbnails)) {
        if (thumbnail->emap() && thumbnail->emap()->ID == mapId) {
            // The thumbnail reads the model's record, so the change has to be in the model before
            // this call.
            thumbnail->refresh();
            thumbnail->setToolTip(KVLanguage::text(469) + thumbnail->emap()->Path);
        }
    }
}

void KVEmapPreview::markEmapsOfChannel(qint64 channelId)
{
    // Asks the database for the maps. Only borders change: m_selected stays, so a highlighted map
    // need not be the selected one.
    KVEmapObjectTable objects;
    const QList<qint64> mapIds = objects.getMapIdsOfChannel(channelId);
    for (KVEmapShowWidget* thumbnail : std::as_const(m_thumbnails)) {
        const bool marked = thumbnail->emap() && mapIds.contains(thumbnail->emap()->ID);
        if (marked)
            thumbnail->setHighlightedBorder();
        else
            thumbnail->setNormalBorder();
    }
}

void KVEmapPreview::selectMap(qint64 mapId)
{
    m_selected = nullptr;
    for (KVEmapShowWidget* thumbnail : std::as_const(m_thumbnails)) {
        if (thumbnail->emap() && thumbnail->emap()->ID == mapId) {
            m_selected = thumbnail;
            thumbnail->setHighlightedBorder();
        } else {
            thumbnail->setNormalBorder();
        }
    }
}

void KVEmapPreview::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (!rect().contains(point))
        return;
    QWidget* child = childAt(point);
    if (!child) {
        for (KVEmapShowWidget* thumbnail : std::as_const(m_thumbnails))
            thumbnail->setNormalBorder();
        m_selected = nullptr;
        return;
    }
    // childAt() returns the innermost widget. For the picture or the name its parent is the
    // thumbnail; for the frame itself it is this list, so the cast fails and the selection stays.
    auto* owner = qobject_cast<KVEmapShowWidget*>(child->parentWidget());
    if (!owner || !m_thumbnails.contains(owner))
        return;
    for (KVEmapShowWidget* thumbnail : std::as_const(m_thumbnails)) {
        if (thumbnail != owner)
            thumbnail->setNormalBorder();
    }
    m_selected = owner;
    owner->setHighlightedBorder();
}
