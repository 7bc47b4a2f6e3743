/*
 * Runs the map page, which shows either the list of maps or one open map in the same place. Which
 * of the two is not hidden decides what the buttons act on, and the preview's history records the
 * way between maps for the back and next buttons. Opening, jumping and stepping save the open
 * map's view before another one replaces it. Deletions and changes go through the list, and the
 * maps model's signals bring them back here, so pages react alike whoever made the change. Rights
 * are checked when buttons are enabled and again in the slots that add, change or delete.
 */
#include "emap/widget_emap.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupsmodel.h"
#include "emap/kveditemapwidget.h"
#include "emap/kvemap.h"
#include "emap/kvemapforwordandbackup.h"
#include "emap/kvemappreview.h"
#include "emap/kvemapshowwidget.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvemaptable.h"
#include "emap/kvemaptreeview.h"
#include "emap/kvpiclable.h"
#include "emap/widget_addemap.h"
#include "users/kvcuruserright.h"
#include "users/kvusersmodel.h"
#include "widgets/dialog_base.h"
#include "widgets/kvitemdelegateforhotspot.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Numbers of language texts for notify and the dialog titles, not the texts themselves.
constexpr int kNoMapSelectedText = 1363;
constexpr int kDeleteQuestionText = 1364;
constexpr int kModifyTitleText = 1365;
constexpr int kNoNextMapText = 1368;
constexpr int kNoPreviousMapText = 1369;
constexpr int kConfirmTitleText = 1625;
constexpr int kNoRightText = 1474;
// A hot region names a map that was deleted meanwhile; the open map stays.
constexpr int kTargetMapGoneText = 9920;
constexpr int kChannelItem = OBJECT_CHANNEL;

QIcon themedIcon(const QString& name)
{
    return QIcon(Model_ServiceLocator::iconPath(name));
}

// Many buttons share one object name, so the individual name goes into a property and the
// accessible name, where a single button can still be found. A null icon leaves the button blank
// until showEditEmapObjectButton sets one to suit the selection.
QPushButton* toolButton(QWidget* parent, const char* name, const char* icon, int tip)
{
    auto* button = new QPushButton(parent);
    button->setProperty("emapButton", QLatin1String(name));
    button->setObjectName(QStringLiteral("controlbutton"));
    button->setAccessibleName(QLatin1String(name));
    button->setFixedSize(30, 30);
    button->setIconSize(QSize(30, 30));
    if (icon)
        button->setIcon(themedIcon(QLatin1String(icon)));
    button->setToolTip(KVLanguage::text(tip));
    return button;
}

QPushButton* modeButton(QWidget* parent, const char* name, int tip)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("EmapModelButton"));
    button->setAccessibleName(QLatin1String(name));
    button->setCheckable(true);
    button->setMinimumSize(80, 30);
    button->setMaximumSize(150, 30);
    button->setToolTip(KVLanguage::text(tip));
    return button;
}

} // namespace

// buildForm has to run first because the later steps use its widgets without null checks. The page
// starts on the list: history, button set and the visible widget are set to agree on that.
widget_Emap::widget_Emap(QWidget* parent)
    : QFrame(parent)
    , m_pParentWindow(parent)
{
    buildForm();
    m_pTreeView->setPage(this);
    m_pPreview->history()->setCurrentMapId(KVEmapForwordAndBackup::MapList);
    showListButtons();
    setUpTree();
    m_pMapPreview->setChecked(true);
    m_pMapEdit->setChecked(false);
    m_pScrollArea->show();
    m_pCanvas->hide();
    connectButtons();
    // The add button is connected straight to the preview and bypasses this class, so the right is
    // checked through this callback. Returning false refuses the request after telling the
    // operator why.
    m_pPreview->setAddGuard([this] {
        if (hasEmapRight())
            return true;
        notify(kNoRightText);
        return false;
    });
    applyRights();
    m_pMapPreview->setText(KVLanguage::text(1349));
    m_pMapEdit->setText(KVLanguage::text(1350));
}

widget_Emap::~widget_Emap()
{
    // Stores the open map's view and releases it for the pages of other windows.
    m_pCanvas->saveAndCloseEmap();
}

// Builds the widgets and leaves signals, model and first state to the constructor. The canvas and
// the scroll area sit side by side with the same stretch, but one is kept hidden, so they act as
// two pages of one place.
void widget_Emap::buildForm()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    m_pTreeView = new KVEmapTreeView(this);
    m_pTreeView->setFixedWidth(200);
    m_pShow = new QPushButton(this);
    m_pShow->setObjectName(QStringLiteral("showorhide"));
    m_pShow->setCheckable(true);
    m_pShow->setFixedWidth(10);
    m_pShow->setIcon(themedIcon(QStringLiteral("hide")));
    m_pCanvas = new KVEditEmapWidget(this);
    m_pCanvas->setObjectName(QStringLiteral("widget_2"));
    m_pScrollArea = new QScrollArea(this);
    m_pScrollArea->setObjectName(QStringLiteral("EmappreviewScroll"));
    m_pScrollArea->setWidgetResizable(true);
    m_pScrollArea->setAutoFillBackground(true);
    m_pScrollArea->setStyleSheet(
        QStringLiteral("background:rgb(160,160,181);border:1px solid rgb(139,137,137);"));
    // The preview starts without a parent; the scroll area takes ownership when it is set as its
    // widget.
    m_pPreview = new KVEmapPreview(nullptr);
    m_pPreview->setObjectName(QStringLiteral("widget"));
    m_pScrollArea->setWidget(m_pPreview);
    row->addWidget(m_pTreeView);
    row->addWidget(m_pShow);
    row->addWidget(m_pCanvas, 1);
    row->addWidget(m_pScrollArea, 1);
    outer->addLayout(row, 1);

    m_pTitlebar = new QFrame(this);
    m_pTitlebar->setObjectName(QStringLiteral("EMapTitleBar"));
    m_pTitlebar->setFrameShape(QFrame::StyledPanel);
    m_pTitlebar->setFrameShadow(QFrame::Raised);
    m_pTitlebar->setMinimumHeight(40);
    auto* bar = new QHBoxLayout(m_pTitlebar);
    m_pMapPreview = modeButton(m_pTitlebar, "m_pMapPreview", 1362);
    m_pMapEdit = modeButton(m_pTitlebar, "m_pMapEdit", 1361);
    m_pBackUpPicList = toolButton(m_pTitlebar, "m_pBackUpPicList", "emap-piclist", 1360);
    m_pAddMap = toolButton(m_pTitlebar, "m_pAddMap", "emap-add", 1359);
    m_pEditMap = toolButton(m_pTitlebar, "m_pEditMap", "emap-modify", 1354);
    m_pDelMap = toolButton(m_pTitlebar, "m_pDelMap", "emap-del", 1353);
    m_pAddHotRegion = toolButton(m_pTitlebar, "m_pAddHotRegion", "emap-hot-region-add", 1351);
    m_pModifyHotSPot = toolButton(m_pTitlebar, "m_pModifyHotSPot", nullptr, 1355);
    m_pDelhotSpot = toolButton(m_pTitlebar, "m_pDelhotSpot", nullptr, 1352);
    m_pClearAlarm = toolButton(m_pTitlebar, "m_pClearAlarm", "clear-alarm", 1358);
    m_pBackupParMap = toolButton(m_pTitlebar, "m_pBackupParMap", "emap-previous", 1356);
    m_pNext = toolButton(m_pTitlebar, "m_pNext", "emap-next", 1357);
    bar->addWidget(m_pMapPreview);
    bar->addWidget(m_pMapEdit);
    bar->addStretch(1);
    // The order of this list is the order of the buttons from left to right.
    for (QPushButton* button : { m_pBackUpPicList, m_pAddMap, m_pEditMap, m_pDelMap, m_pAddHotRegion,
             m_pModifyHotSPot, m_pDelhotSpot, m_pClearAlarm, m_pBackupParMap, m_pNext })
        bar->addWidget(button);
    bar->addStretch(1);
    outer->addWidget(m_pTitlebar);
}

// Without a groups model the tree stays empty but is set up all the same.
void widget_Emap::setUpTree()
{
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    if (groups) {
        // Channels placed on a map already carry their mark in the tree.
        KVEmapObjectTable objects;
        // The marks are set before the model is attached, so the tree's first drawing already
        // includes them.
        groups->markMapChannels(objects.getChannelIds());
        m_pTreeView->setModel(groups);
    }
    m_pTreeView->setObjectName(QStringLiteral("TreeView"));
    m_pTreeView->setHeaderHidden(true);
    m_pTreeView->setAnimated(true);
    m_pTreeView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pTreeView->setIconSize(QSize(25, 25));
    m_pTreeView->setItemDelegate(new KvItemDelegateForHotSpot(m_pTreeView));
}

void widget_Emap::connectButtons()
{
    connect(m_pBackUpPicList, &QPushButton::clicked, this, &widget_Emap::showPicList);
    connect(m_pAddMap, &QPushButton::clicked, m_pPreview, &KVEmapPreview::addEmapResponse);
    connect(m_pEditMap, &QPushButton::clicked, this, &widget_Emap::modifyEmapResponse);
    connect(m_pDelMap, &QPushButton::clicked, this, &widget_Emap::deleteMap);
    connect(m_pAddHotRegion, &QPushButton::clicked, m_pCanvas, &KVEditEmapWidget::addHotRegion);
    // The slot has overloads, and qOverload<> picks the one without arguments; the checked flag of
    // the click is dropped.
    connect(
        m_pModifyHotSPot, &QPushButton::clicked, m_pCanvas, qOverload<>(&KVEditEmapWidget::modifyEmapObject));
    connect(
        m_pDelhotSpot, &QPushButton::clicked, m_pCanvas, qOverload<>(&KVEditEmapWidget::deleteEmapObject));
    connect(m_pClearAlarm, &QPushButton::clicked, m_pCanvas, &KVEditEmapWidget::clearAllAlarm);
    connect(m_pBackupParMap, &QPushButton::clicked, this, &widget_Emap::backup);
    connect(m_pNext, &QPushButton::clicked, this, &widget_Emap::next);

    connect(m_pShow, &QPushButton::clicked, this, &widget_Emap::showTree);
    connect(m_pMapPreview, &QPushButton::clicked, this, &widget_Emap::showMapPreview);
    connect(m_pMapEdit, &QPushButton::clicked, this, &widget_Emap::showMapEdit);
    connect(m_pPreview, &KVEmapPreview::editEmapRequest, this, &widget_Emap::editEmapResponse);
    connect(
        m_pPreview, &KVEmapPreview::deleteEmapUpdateTree, m_pCanvas, &KVEditEmapWidget::deleteEmapUpdateTree);
    connect(
        m_pCanvas, &KVEditEmapWidget::showEditEmapObjectButton, this, &widget_Emap::showEditEmapObjectButton);
    connect(m_pCanvas, &KVEditEmapWidget::jumpTOTargetMap, this, &widget_Emap::jumpTOTargetMapRes);
    // The modify button's own signal, so a double click on the map acts as the button does.
    connect(m_pCanvas, &KVEditEmapWidget::modifyMapReq, m_pEditMap,
        [this] { Q_EMIT m_pEditMap->clicked(false); });
    connect(m_pCanvas, &KVEditEmapWidget::pressEmaoObjectReq, this, &widget_Emap::pressObjectResponse);
    connect(
        m_pCanvas, &KVEditEmapWidget::showNewMapEditButtonsReq, this, &widget_Emap::showNewMapEditButtons);
    connect(m_pTreeView, &QTreeView::clicked, this, &widget_Emap::pressTreeChannel);
    // The model is shared between pages, so these signals also report maps removed or changed
    // elsewhere.
    if (KVEMapsModel* maps = Model_ServiceLocator::eMapsModel()) {
        connect(maps, &KVEMapsModel::emapRemoved, this, &widget_Emap::emapRemovedRes);
        connect(maps, &KVEMapsModel::emapChanged, this, &widget_Emap::emapChangedRes);
    }
    if (KVUsersModel* users = Model_ServiceLocator::usersModel())
        connect(users, &KVUsersModel::curUserChangeSingal, this, &widget_Emap::curUserChangeRes);
}

// --- button sets ---------------------------------------------------------------------------

void widget_Emap::showListButtons()
{
    // Both history buttons end up hidden. A caller that wants the way back has to show its button
    // after this call, as showPicList does.
    m_pMapPreview->hide();
    m_pMapEdit->hide();
    m_pBackUpPicList->hide();
    m_pAddMap->show();
    m_pEditMap->show();
    m_pDelMap->show();
    m_pAddHotRegion->hide();
    m_pModifyHotSPot->hide();
    m_pDelhotSpot->hide();
    m_pClearAlarm->hide();
    m_pBackupParMap->hide();
    m_pNext->hide();
}

// Leaves the next button alone, since whether there is a next map depends on the history, which
// the caller knows.
void widget_Emap::showViewButtons()
{
    m_pMapPreview->show();
    m_pMapEdit->show();
    m_pBackUpPicList->show();
    m_pAddMap->hide();
    m_pEditMap->hide();
    m_pDelMap->hide();
    m_pAddHotRegion->hide();
    m_pModifyHotSPot->hide();
    m_pDelhotSpot->hide();
    m_pClearAlarm->show();
    m_pBackupParMap->show();
}

void widget_Emap::showEditButtons()
{
    m_pMapPreview->show();
    m_pMapEdit->show();
    m_pBackUpPicList->show();
    m_pAddMap->hide();
    m_pEditMap->show();
    m_pDelMap->show();
    m_pAddHotRegion->show();
    // The two object buttons stay hidden until the canvas reports a selected object through
    // showEditEmapObjectButton.
    m_pModifyHotSPot->hide();
    m_pDelhotSpot->hide();
    m_pClearAlarm->hide();
    m_pBackupParMap->hide();
}

// Switches just these four buttons on top of the set already shown, so mode and history buttons
// keep their state.
void widget_Emap::showNewMapEditButtons()
{
    m_pClearAlarm->hide();
    m_pEditMap->show();
    m_pDelMap->show();
    m_pAddHotRegion->show();
}

bool widget_Emap::listShown() const
{
    // isHidden tells whether this widget itself was hidden. isVisible would also be false while
    // the whole page is out of sight, and the buttons would then pick the wrong branch.
    return !m_pScrollArea->isHidden();
}

bool widget_Emap::canvasShown() const
{
    return !m_pCanvas->isHidden();
}

// Saves the view while the map is still open. The history is not touched: showPicList records the
// step itself beforehand, and showHistoryTarget comes here after the history has already moved.
void widget_Emap::returnToList()
{
    m_pCanvas->saveAndCloseEmap();
    m_pCanvas->hide();
    m_pScrollArea->show();
    showListButtons();
}

// --- slots ---------------------------------------------------------------------------------

void widget_Emap::showTree(bool)
{
    // The tree's own state decides, not the button's checked flag, so the two cannot drift apart.
    if (!m_pTreeView->isHidden()) {
        m_pTreeView->hide();
        m_pShow->setIcon(themedIcon(QStringLiteral("show")));
    } else {
        m_pTreeView->show();
        m_pShow->setIcon(themedIcon(QStringLiteral("hide")));
    }
}

// A click has already toggled the button when this runs, so both checked states are set
// explicitly: preview off, edit on. setChecked does not emit clicked, so this starts no further
// call.
void widget_Emap::showMapPreview(bool)
{
    showViewButtons();
    m_pCanvas->setEditMode(false);
    if (m_pMapPreview->isChecked())
        m_pMapPreview->setChecked(false);
    if (!m_pMapEdit->isChecked())
        m_pMapEdit->setChecked(true);
}

// Mirror of showMapPreview, with the edit buttons and the opposite checked states.
void widget_Emap::showMapEdit(bool)
{
    showEditButtons();
    m_pCanvas->setEditMode(true);
    if (!m_pMapPreview->isChecked())
        m_pMapPreview->setChecked(true);
    if (m_pMapEdit->isChecked())
        m_pMapEdit->setChecked(false);
}

void widget_Emap::showPicList()
{
    m_pPreview->history()->enterMap(KVEmapForwordAndBackup::MapList);
    returnToList();
    // This must follow returnToList, whose button set hides the back button.
    m_pBackupParMap->show();
    m_pNext->hide();
}

// Deletes the list's selection or the open map, after a question. The list branch needs a
// selection; the canvas branch makes the open map the selection and then takes the same way
// through the list.
void widget_Emap::deleteMap()
{
    if (!hasEmapRight()) {
        notify(kNoRightText);
        return;
    }
    if (listShown() && !m_pPreview->selectedThumbnail()) {
        notify(kNoMapSelectedText);
        return;
    }
    {
        auto* box = new Widget_ConfirmBox(KVLanguage::text(kDeleteQuestionText));
        Dialog_Base shell(box, KVLanguage::text(kConfirmTitleText), nullptr);
        // The question's result 0 means go ahead; any other value leaves without deleting.
        if (runDialog(shell) != 0)
            return;
    }
    if (listShown()) {
        m_pPreview->deleteSelectedEmap();
        m_pCanvas->resetEmap();
    } else if (canvasShown()) {
        KVPicLable* open = m_pCanvas->currentPicLable();
        // The id is read before showPicList closes the map, when the label may no longer lead to
        // it. With no map open it is -1.
        const qint64 openId = open && open->emap() ? open->emap()->ID : -1;
        // The open map becomes the list's selection, so the list deletes exactly that map.
        m_pPreview->selectMap(openId);
        showPicList();
        m_pCanvas->hide();
        m_pScrollArea->show();
        m_pPreview->deleteSelectedEmap();
        m_pCanvas->resetEmap();
    }
    m_pPreview->history()->enterMap(KVEmapForwordAndBackup::MapList);
    m_pBackupParMap->show();
    m_pNext->hide();
}

// The map to change is the selected thumbnail in the list, otherwise the one open on the canvas.
// The dialog returns a changed copy, which the preview applies.
void widget_Emap::modifyEmapResponse()
{
    // Also reached by a double click on the canvas, whatever the button's state.
    if (!hasEmapRight()) {
        notify(kNoRightText);
        return;
    }
    KVPicLable* label = nullptr;
    if (listShown()) {
        if (!m_pPreview->selectedThumbnail()) {
            notify(kNoMapSelectedText);
            return;
        }
        label = m_pPreview->selectedThumbnail()->picLable();
    } else {
        label = m_pCanvas->currentPicLable();
    }
    if (!label || !label->emap())
        return;
    KVEmap* changed = nullptr;
    {
        auto* body = new Widget_AddEmap(label, nullptr);
        Dialog_Base shell(body, KVLanguage::text(kModifyTitleText), nullptr);
        // Here 1 means accepted, unlike the delete question, where 0 does.
        if (runDialog(shell) == 1) {
            // The result has no parent and passes to this function, which deletes it at the end.
            // An object of another type is deleted at once.
            changed = qobject_cast<KVEmap*>(shell.m_pResult);
            if (!changed)
                delete shell.m_pResult;
        }
    }
    if (!changed)
        return;
    // The list stores the change; the open map follows only a stored one (emapChangedRes). The
    // canvas holds the list's own record, so writing it first would show a refused change and
    // hide the old picture from the clean-up of a stored one.
    m_pPreview->applyEmapChange(changed);
    delete changed;
}

// Opens a map on the canvas in view mode. A step through the history passes true, because the
// history has already moved and entering the map again would record the step as a new visit.
void widget_Emap::editEmapResponse(KVPicLable* label, bool fromHistory)
{
    if (!label || !label->emap())
        return;
    if (!fromHistory)
        m_pPreview->history()->enterMap(label->emap()->ID);
    m_pBackupParMap->show();
    m_pNext->hide();
    // These states are only a starting point: showMapPreview below turns them round to its own
    // pair.
    m_pMapPreview->setChecked(true);
    m_pMapEdit->setChecked(false);
    m_pScrollArea->hide();
    m_pCanvas->show();
    showMapPreview(false);
    // The canvas gets the list's size because both fill the same place, and a widget just shown
    // may not have its layout size yet.
    m_pCanvas->openEmap(label, m_pScrollArea->width(), m_pScrollArea->height());
}

// Type 0 gives the hot spot icons and tips, type 1 those of a hot region. Any other type shows the
// buttons with whatever they had before.
void widget_Emap::showEditEmapObjectButton(bool show, int objectType)
{
    if (!show) {
        m_pModifyHotSPot->hide();
        m_pDelhotSpot->hide();
        return;
    }
    m_pModifyHotSPot->show();
    m_pDelhotSpot->show();
    if (objectType == 0) {
        m_pModifyHotSPot->setIcon(themedIcon(QStringLiteral("emap-hotspot-modify")));
        m_pModifyHotSPot->setToolTip(KVLanguage::text(1355));
        m_pDelhotSpot->setIcon(themedIcon(QStringLiteral("emap-hotspot-del")));
        m_pDelhotSpot->setToolTip(KVLanguage::text(1352));
    } else if (objectType == 1) {
        m_pModifyHotSPot->setIcon(themedIcon(QStringLiteral("emap-hot-region-modify")));
        m_pModifyHotSPot->setToolTip(KVLanguage::text(1366));
        m_pDelhotSpot->setIcon(themedIcon(QStringLiteral("emap-hot-region-del")));
        m_pDelhotSpot->setToolTip(KVLanguage::text(1367));
    }
}

// A click on a channel marks the maps that hold it while the list is shown, or selects its object
// on the open map. Groups and devices are ignored.
void widget_Emap::pressTreeChannel(const QModelIndex& index)
{
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    if (!groups || index.model() != groups || groups->itemType(index) != kChannelItem)
        return;
    auto* channel = qobject_cast<KVGroupChannel*>(groups->itemFromIndex(index));
    if (!channel)
        return;
    if (listShown() && !canvasShown())
        m_pPreview->markEmapsOfChannel(channel->ID);
    else if (canvasShown() && !listShown())
        m_pCanvas->selectChannelObject(channel->ID);
}

// The reverse of pressTreeChannel: an object pressed on the canvas selects its channel in the
// tree. The id 0 is ignored, as is an id that matches no channel of the open map.
void widget_Emap::pressObjectResponse(int channelId)
{
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    if (!groups || channelId == 0)
        return;
    // The canvas's signal carries the low 32 bits of the channel's id.
    KVGroupChannel* channel = nullptr;
    const QMap<qint64, KVGroupChannel*> channels = m_pCanvas->channelTable();
    for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
        // Narrowing the key to 32 bits makes both sides comparable: a channel with id 4294967301,
        // which is 2^32 + 5, arrives as 5.
        if (qint32(it.key()) == channelId && it.value()) {
            channel = it.value();
            break;
        }
    }
    if (!channel)
        return;
    const QModelIndex index = groups->indexOfChannel(channel);
    if (!index.isValid())
        return;
    // The tree has the levels group, device and channel, so both parents are opened to bring the
    // channel into view.
    const QModelIndex device = index.parent();
    const QModelIndex group = device.parent();
    if (group.isValid() && !m_pTreeView->isExpanded(group))
        m_pTreeView->expand(group);
    if (device.isValid() && !m_pTreeView->isExpanded(device))
        m_pTreeView->expand(device);
    // Setting the current index emits no clicked signal, so pressTreeChannel does not run and send
    // the selection back to the canvas.
    m_pTreeView->setCurrentIndex(index);
}

// Targets from 0 up are map ids, and MapList stands for the list. Nothing must be handled by the
// caller, as next and backup do.
void widget_Emap::showHistoryTarget(qint64 target)
{
    if (target >= 0) {
        m_pCanvas->saveAndCloseEmap();
        m_pPreview->showEmapById(int(target), true);
    } else if (target == KVEmapForwordAndBackup::MapList && !listShown()) {
        returnToList();
    }
}

// Moves the history first and then shows what it returns. With no next map the page stays, the
// operator is told, and the button disappears.
void widget_Emap::next()
{
    KVEmapForwordAndBackup* history = m_pPreview->history();
    const qint64 target = history->next();
    if (target == KVEmapForwordAndBackup::Nothing) {
        notify(kNoNextMapText);
        m_pBackupParMap->show();
        m_pNext->hide();
        return;
    }
    showHistoryTarget(target);
    // Set after the target is shown, since opening a map or the list hides this button on the way.
    m_pNext->setVisible(history->canNext());
    m_pBackupParMap->show();
}

// Works like next in the other direction. After a step back there is a way forward, so the next
// button is shown.
void widget_Emap::backup()
{
    KVEmapForwordAndBackup* history = m_pPreview->history();
    const qint64 target = history->backup();
    if (target == KVEmapForwordAndBackup::Nothing) {
        notify(kNoPreviousMapText);
        m_pBackupParMap->hide();
        m_pNext->show();
        return;
    }
    showHistoryTarget(target);
    m_pBackupParMap->setVisible(history->canBackup());
    m_pNext->show();
}

void widget_Emap::jumpTOTargetMapRes(int mapId, bool)
{
    KVEMapsModel* maps = Model_ServiceLocator::eMapsModel();
    // The target is checked before the open map is closed, so a refused jump loses nothing.
    if (!maps || mapId < 0 || !maps->containsMap(mapId)) {
        // The canvas hid itself for the jump; the map it shows stays open instead of a blank
        // page, and the history keeps what the operator sees.
        m_pCanvas->show();
        notify(kTargetMapGoneText);
        return;
    }
    m_pCanvas->saveAndCloseEmap();
    // The false marks a new visit, unlike the true that showHistoryTarget passes.
    m_pPreview->showEmapById(mapId, false);
}

// A new user may have other rights, and applyRights also takes an open map out of edit mode.
void widget_Emap::curUserChangeRes()
{
    applyRights();
}

void widget_Emap::emapRemovedRes(qint64 mapId)
{
    // Whichever page deleted it, a step back or forward must not land on it.
    KVEmapForwordAndBackup* history = m_pPreview->history();
    // The history is cleaned even when this page shows another map; the steps after the test
    // concern a page that has the deleted map open.
    history->dropMap(mapId);
    if (m_pCanvas->openMapId() != mapId)
        return;
    // The map is dropped rather than saved and closed, because its record is gone and there is no
    // view left to store.
    m_pCanvas->dropDeletedEmap();
    history->setCurrentMapId(KVEmapForwordAndBackup::MapList);
    m_pCanvas->hide();
    m_pScrollArea->show();
    showListButtons();
    // Follows showListButtons, which has just hidden it.
    m_pBackupParMap->show();
    m_pNext->hide();
}

// Thumbnails are refreshed on each change, but the canvas just when it shows this very map. It
// takes the record from its own label, which by then holds the stored values.
void widget_Emap::emapChangedRes(qint64 mapId)
{
    m_pPreview->refreshThumbnailsOf(mapId);
    KVPicLable* open = m_pCanvas->currentPicLable();
    if (m_pCanvas->openMapId() == mapId && open && open->emap())
        m_pCanvas->applyEmapChange(open->emap());
}

// --- operations for the main window --------------------------------------------------------

int widget_Emap::currentMapId() const
{
    // The map the operator sees comes first: a newly added map is open while the history's
    // current entry is already the list again, and the window layout must bring the map back.
    const bool mapOpen = m_pCanvas->currentPicLable() && m_pCanvas->currentPicLable()->emap();
    if (canvasShown() && !listShown() && mapOpen)
        return int(m_pCanvas->currentPicLable()->emap()->ID);
    // With no map open on the canvas the history answers. If that has no current entry either, the
    // result is MapList while the list is shown and Nothing otherwise, so the caller gets either a
    // map id or one of these two markers.
    const qint64 current = m_pPreview->history()->currentMapId();
    if (current != KVEmapForwordAndBackup::Nothing)
        return int(current);
    if (listShown())
        return int(KVEmapForwordAndBackup::MapList);
    return int(KVEmapForwordAndBackup::Nothing);
}

// Counts as a new visit in the history, not as a step through it.
void widget_Emap::showMap(int mapId)
{
    m_pPreview->showEmapById(mapId, false);
}

void widget_Emap::closePreviewDialog()
{
    m_pCanvas->closeLiveWindow();
}

void widget_Emap::saveAndCloseMap()
{
    m_pCanvas->saveAndCloseEmap();
}

// --- rights --------------------------------------------------------------------------------

bool widget_Emap::hasEmapRight() const
{
    // Without a user right object the answer is no, so the page starts locked until a user's
    // rights are known.
    const KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    return right && right->canEmapOP();
}

// Enables or disables the buttons without showing or hiding them, so the current button set stays
// as it is.
void widget_Emap::applyRights()
{
    const bool allowed = hasEmapRight();
    for (QPushButton* button : { m_pMapPreview, m_pMapEdit, m_pBackUpPicList, m_pAddMap, m_pEditMap,
             m_pDelMap, m_pAddHotRegion, m_pModifyHotSPot, m_pDelhotSpot, m_pClearAlarm, m_pBackupParMap })
        button->setEnabled(allowed);
    // Edit mode ends whatever the right says, so a change of user does not leave the previous
    // user's editing open.
    m_pCanvas->setEditMode(false);
}

// A runner, if set, takes the place of the modal loop and must return the same codes: 1 for an
// accepted map dialog, 0 for a confirmed deletion.
int widget_Emap::runDialog(Dialog_Base& shell)
{
    if (m_dialogRunner)
        return m_dialogRunner(shell);
    shell.activateWindow();
    return shell.exec();
}

void widget_Emap::notify(int textNumber) const
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(textNumber));
}
