/*
 * Edits alarm linkage strategies. A click on a list row clears the controls, takes that row's
 * records from the manager, fills one panel per alarm type and makes the strategy the tree's
 * current one. Save goes the other way: it checks the numbers, copies the panels into temporary
 * records, stores those and the channel links in one transaction, then updates the manager's
 * records and the devices' sound flags. List rows and the manager's strategies are matched by
 * index, so both must keep the same order. The shown records are borrowed pointers and are dropped
 * when their strategy is deleted.
 */
#include "alarm/widget_alarmconfig.h"

#include "alarm/kvalarmconfig.h"
#include "alarm/kvalarmconfigmodelmng.h"
#include "alarm/kvalarmconfigstrategy.h"
#include "alarm/kvalarmlogging.h"
#include "alarm/model_alarm.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "users/kvcuruserright.h"
#include "users/kvusersmodel.h"
#include "widgets/dialog_base.h"
#include "widgets/kvalarmcionfigdelege.h"
#include "widgets/kvfilecombobox.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// Numbers handed to KVLanguage::text for captions and messages. They have to agree with the
// language data, so renumbering one here shows a different text.
enum Text {
    TextVideoLossTitle = 833,
    TextRecord = 834,
    TextPopup = 835,
    TextCapture = 836,
    TextSoundFile = 837,
    TextIncompleteStrategy = 838,
    TextSaveFailed = 839,
    TextSaved = 840,
    TextSave = 841,
    TextRecordTimeNotNumber = 842,
    TextRecordTimeRange = 843,
    TextRecordTime = 844,
    TextPopupTimeNotNumber = 845,
    TextPopupTimeRange = 846,
    TextPopupTime = 847,
    TextNotAChannel = 848,
    TextPictureCount = 849,
    TextNew = 850,
    TextMotionTitle = 851,
    TextMinutes = 852,
    TextAlarmInputTitle = 853,
    TextDelete = 854,
    TextPictureCountNotNumber = 855,
    TextConfirmDelete = 856,
    TextSound = 857,
    TextStrategyName = 858,
    TextStrategyPrefix = 859,
    TextConfirmTitle = 1625,
};

// Both ends are allowed: 1 and 10 pass, 0 and 11 do not. The edits' validators and the range check
// in Save share these bounds, so change them here only.
constexpr int MinMinutes = 1;
constexpr int MaxMinutes = 10;

// Alarm-sound bits of the device word per alarm type.
int soundBitOf(int alarmType)
{
    // Each type has its own bit, so one word can hold several: motion and alarm input together
    // give 5. The result 0 tells Save that the type has no flag to touch.
    switch (alarmType) {
    case KVAlarmTypeMotion:
        return 1;
    case KVAlarmTypeVideoLoss:
        return 2;
    case KVAlarmTypeInput:
        return 4;
    default:
        return 0;
    }
}

QString text(int number)
{
    return KVLanguage::text(number);
}

void copyConfig(const KVAlarmConfig& from, KVAlarmConfig* to)
{
    // Save uses this in both directions, from the manager's record to a temporary one and back. A
    // new field of the record must be added here too, or updateConfig would get its default value
    // instead of the loaded one.
    to->ID = from.ID;
    to->StrategyID = from.StrategyID;
    to->AlarmType = from.AlarmType;
    to->TriggerCapture = from.TriggerCapture;
    to->CapturePicCount = from.CapturePicCount;
    to->TriggerRecord = from.TriggerRecord;
    to->TriggerRecordTime = from.TriggerRecordTime;
    to->TriggerPopup = from.TriggerPopup;
    to->TriggerPopupTime = from.TriggerPopupTime;
    to->TriggerSound = from.TriggerSound;
    to->SoundFilePath = from.SoundFilePath;
}

void showMessage(int number)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(text(number));
}

// Returns false for a null edit, an empty text or one such as "3x", and leaves 0 in the value. A
// typed "0" returns true, so the result tells it apart from a failed read.
bool readInt(const QLineEdit* edit, int* value)
{
    bool ok = false;
    *value = edit ? edit->text().toInt(&ok) : 0;
    return ok;
}

Widget_AlarmConfig::DeleteConfirmer& deleteConfirmer()
{
    // Built at the first call and shared by every page. While it is empty, delStraTegy opens the
    // confirm box itself.
    static Widget_AlarmConfig::DeleteConfirmer confirmer;
    return confirmer;
}

} // namespace

Widget_AlarmConfig::Widget_AlarmConfig(QWidget* parent)
    : QFrame(parent)
    , m_parentWindow(parent)
{
    // The form comes first because it creates the frames that buildPanel fills. All controls must
    // exist before itemClickRes writes to them further down.
    buildForm();
    buildPanel(m_pmotionPanel, &motion, KVAlarmTypeMotion);
    buildPanel(m_VideoLostPannel, &videoLoss, KVAlarmTypeVideoLoss);
    buildPanel(m_IOPannel, &alarmInput, KVAlarmTypeInput);

    m_pTreeView->setModel(Model_ServiceLocator::groupsModel());
    m_pTreeView->setObjectName(QStringLiteral("TreeView"));
    m_pTreeView->setHeaderHidden(true);
    m_pTreeView->setAnimated(true);
    m_pTreeView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A view does not own its delegate, so the tree is given as its parent to have it deleted with
    // the tree.
    m_pTreeView->setItemDelegate(new KVAlarmCionfigDelege(m_pTreeView));
    m_pTreeView->setIconSize(QSize(25, 25));
    // Groups, devices and channels are one line each with an icon of that size: with rows of
    // one height, checking a group costs the view no size hint per row of it.
    m_pTreeView->setUniformRowHeights(true);
    KVAlarmConfigModelMng::instance()->fillStrategyList(listWidget);
    if (QListWidgetItem* first = listWidget->item(0)) {
        // Setting the current item emits no itemClicked, so the first strategy is loaded by a
        // direct call. With an empty list the panels stay blank and shownConfigs stays empty.
        itemClickRes(first);
        listWidget->setCurrentItem(first);
    }

    // Replaces the object names given in buildForm. One shared name lets a single style sheet rule
    // match all three panels.
    for (QFrame* panel : { m_pmotionPanel, m_VideoLostPannel, m_IOPannel })
        panel->setObjectName(QStringLiteral("AlarmSettingPanel"));
    for (KvFileComboBox* chooser : { motion.soundFile, videoLoss.soundFile, alarmInput.soundFile }) {
        chooser->setTitle(text(TextSoundFile));
        chooser->setFileMode(QFileDialog::ExistingFile);
    }

    // The signals are connected after the first strategy has been shown, so none of these slots
    // runs during that first filling.
    connect(m_pNewStartrgy, &QPushButton::clicked, this, &Widget_AlarmConfig::addStrategy);
    connect(m_pDelStrategy, &QPushButton::clicked, this, &Widget_AlarmConfig::delStraTegy);
    connect(m_strategySave, &QPushButton::clicked, this, &Widget_AlarmConfig::SaveConcreteStrategy);
    connect(listWidget, &QListWidget::itemClicked, this, &Widget_AlarmConfig::itemClickRes);
    connect(listWidget, &QListWidget::currentItemChanged, this, &Widget_AlarmConfig::currentItemChangedres);
    connect(m_pTreeView, &QTreeView::doubleClicked, this, &Widget_AlarmConfig::clickTreeItemRes);
    // textEdited fires for the user's typing but not for setText, so loading a strategy raises no
    // tooltip. The video loss panel has no edits to connect.
    for (QLineEdit* edit : { motion.recordTime, motion.popupTime, alarmInput.recordTime, alarmInput.popupTime,
             alarmInput.pictureCount })
        connect(edit, &QLineEdit::textEdited, this, &Widget_AlarmConfig::validateLineEdit);
    // These boxes switch another control on or off. The capture boxes are left out because nothing
    // is enabled by them.
    for (QCheckBox* box : { motion.record, motion.popup, motion.sound, videoLoss.sound, alarmInput.record,
             alarmInput.popup, alarmInput.sound })
        connect(box, &QCheckBox::stateChanged, this, &Widget_AlarmConfig::stateChangedRes);
    if (KVUsersModel* users = Model_ServiceLocator::usersModel())
        connect(users, &KVUsersModel::curUserChangeSingal, this, &Widget_AlarmConfig::curUserChangeRes);

    // Comes last so that the user's right is applied to the finished controls, whatever the first
    // strategy enabled.
    setEditDisabled(!mayEdit());
}

Widget_AlarmConfig::~Widget_AlarmConfig() = default;

// The pointer is a QPointer, so this gives null once the window has been destroyed.
QWidget* Widget_AlarmConfig::parentWindow() const
{
    return m_parentWindow;
}

void Widget_AlarmConfig::setParentWindow(QWidget* window)
{
    // Only the stored pointer changes; the Qt parent, and with it the ownership of this page,
    // stays as it was.
    m_parentWindow = window;
}

void Widget_AlarmConfig::setDeleteConfirmer(DeleteConfirmer confirmer)
{
    deleteConfirmer() = std::move(confirmer);
}

void Widget_AlarmConfig::buildForm()
{
    setObjectName(QStringLiteral("Widget_AlarmConfig"));
    resize(529, 476);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);

    auto* row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout_3"));
    row->setSpacing(8);
    row->setContentsMargins(4, 4, 4, 4);

    m_pTreeView = new QTreeView(this);
    m_pTreeView->setObjectName(QStringLiteral("m_pTreeView"));
    m_pTreeView->setFixedWidth(210);
    row->addWidget(m_pTreeView);

    auto* listColumn = new QVBoxLayout;
    listColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    listWidget = new QListWidget(this);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    listWidget->setFixedWidth(200);
    listColumn->addWidget(listWidget);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addStretch();
    m_pNewStartrgy = new QPushButton(text(TextNew), this);
    m_pNewStartrgy->setObjectName(QStringLiteral("m_pNewStartrgy"));
    m_pNewStartrgy->setMinimumSize(50, 30);
    m_pNewStartrgy->setMaximumSize(110, 30);
    m_pDelStrategy = new QPushButton(text(TextDelete), this);
    m_pDelStrategy->setObjectName(QStringLiteral("m_pDelStrategy"));
    m_pDelStrategy->setMinimumSize(50, 30);
    m_pDelStrategy->setMaximumSize(70, 30);
    buttons->addWidget(m_pNewStartrgy);
    buttons->addWidget(m_pDelStrategy);
    listColumn->addLayout(buttons);
    row->addLayout(listColumn);

    auto* panels = new QVBoxLayout;
    panels->setObjectName(QStringLiteral("verticalLayout_5"));
    panels->setSpacing(30);
    panels->setContentsMargins(0, 20, 0, 0);
    // Adds a titled frame to the column and returns it empty. The stretch of 1 gives the three
    // sections equal shares of the spare height.
    const auto addPanel = [this, panels](int title, const char* name) {
        auto* column = new QVBoxLayout;
        auto* label = new QLabel(text(title), this);
        auto* frame = new QFrame(this);
        frame->setObjectName(QLatin1String(name));
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
        column->addWidget(label);
        column->addWidget(frame, 1);
        panels->addLayout(column, 1);
        return frame;
    };
    m_pmotionPanel = addPanel(TextMotionTitle, "m_pmotionPanel");
    m_VideoLostPannel = addPanel(TextVideoLossTitle, "m_VideoLostPannel");
    m_IOPannel = addPanel(TextAlarmInputTitle, "m_IOPannel");
    auto* saveRow = new QHBoxLayout;
    saveRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    saveRow->addStretch();
    m_strategySave = new QPushButton(text(TextSave), this);
    m_strategySave->setObjectName(QStringLiteral("m_strategySave"));
    m_strategySave->setFixedHeight(30);
    saveRow->addWidget(m_strategySave);
    saveRow->addStretch();
    panels->addLayout(saveRow);
    row->addLayout(panels, 1);
}

// Fills one frame and stores the controls in the panel. Video loss gets the sound rows only, so
// its capture, record, popup and edit pointers stay null, and code that walks over all panels has
// to test for that.
void Widget_AlarmConfig::buildPanel(QFrame* frame, Panel* panel, int alarmType)
{
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(40, 20, 10, 20);
    grid->setHorizontalSpacing(6);
    if (alarmType != KVAlarmTypeVideoLoss)
        grid->setVerticalSpacing(6);
    int row = 0;
    const auto box = [frame](int caption) {
        auto* check = new QCheckBox(text(caption), frame);
        check->setFixedWidth(150);
        return check;
    };
    // Puts the widgets side by side in the second grid column; the closing stretch keeps them to
    // the left.
    const auto cell = [frame, grid](int gridRow, QList<QWidget*> widgets) {
        auto* line = new QHBoxLayout;
        line->setSpacing(2);
        for (QWidget* widget : widgets)
            line->addWidget(widget);
        line->addStretch();
        grid->addLayout(line, gridRow, 1);
        Q_UNUSED(frame);
    };
    const auto timeEdit = [frame]() {
        auto* edit = new QLineEdit(frame);
        edit->setFixedWidth(70);
        // The validator still lets unfinished input stand, such as an empty field, so Save has to
        // check the number again.
        edit->setValidator(new QIntValidator(MinMinutes, MaxMinutes, edit));
        return edit;
    };
    if (alarmType != KVAlarmTypeVideoLoss) {
        panel->capture = box(TextCapture);
        grid->addWidget(panel->capture, row, 0);
        if (alarmType == KVAlarmTypeInput) {
            panel->pictureCountLabel = new QLabel(text(TextPictureCount), frame);
            panel->pictureCount = new QLineEdit(frame);
            panel->pictureCount->setFixedWidth(70);
            cell(row, { panel->pictureCountLabel, panel->pictureCount });
            // The picture count is hidden but still takes part: showConfigs fills it, Save insists
            // on a number in it and applyPanel writes it back.
            panel->pictureCountLabel->setVisible(false);
            panel->pictureCount->setVisible(false);
        }
        ++row;
        panel->record = box(TextRecord);
        panel->recordTime = timeEdit();
        panel->recordUnit = new QLabel(text(TextMinutes), frame);
        grid->addWidget(panel->record, row, 0);
        // The row is raised after its use here, so the box in column 0 and its time in column 1
        // share one grid row.
        cell(row++, { new QLabel(text(TextRecordTime), frame), panel->recordTime, panel->recordUnit });
        panel->popup = box(TextPopup);
        panel->popupTime = timeEdit();
        grid->addWidget(panel->popup, row, 0);
        cell(row++, { new QLabel(text(TextPopupTime), frame), panel->popupTime, new QLabel(text(TextMinutes), frame) });
    }
    panel->sound = box(TextSound);
    grid->addWidget(panel->sound, row++, 0);
    auto* soundLabel = new QLabel(text(TextSoundFile), frame);
    soundLabel->setFixedWidth(110);
    panel->soundFile = new KvFileComboBox(frame);
    panel->soundFile->setFixedWidth(200);
    grid->addWidget(soundLabel, row, 0);
    cell(row, { panel->soundFile });
    // The operator cannot change the sound file here: Save writes back what was shown.
    soundLabel->setVisible(false);
    panel->soundFile->setVisible(false);
}

bool Widget_AlarmConfig::mayEdit() const
{
    const KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    // Without a right object nobody may edit, so the page starts locked if that service is absent.
    return right && right->canAlarmConfig();
}

void Widget_AlarmConfig::clearControls()
{
    // Unchecking a box also runs stateChangedRes once the signals are connected, which disables
    // the edit that belongs to it.
    for (Panel* panel : { &motion, &videoLoss, &alarmInput }) {
        for (QCheckBox* box : { panel->capture, panel->record, panel->popup, panel->sound }) {
            if (box)
                box->setChecked(false);
        }
        for (QLineEdit* edit : { panel->recordTime, panel->popupTime, panel->pictureCount }) {
            if (edit)
                edit->clear();
        }
        // showConfigs inserts the sound file at index 0 each time, so without this the entries of
        // earlier strategies would pile up.
        panel->soundFile->clear();
    }
}

void Widget_AlarmConfig::itemClickRes(QListWidgetItem* item)
{
    // The row is the key to the manager's records, so an item that is not in this list is ignored.
    const int row = listWidget->row(item);
    if (row < 0 || row >= listWidget->count())
        return;
    // Clearing before the size test means an incomplete strategy leaves blank panels. Their empty
    // edits then stop Save at its first check, so nothing is stored for it.
    clearControls();
    shownConfigs = KVAlarmConfigModelMng::instance()->configsOfRow(row);
    // One record for each of the three alarm types is expected. Otherwise the tree is left with
    // the strategy it had, and ticked channels are not moved to the incomplete one.
    if (shownConfigs.size() != 3) {
        showMessage(TextIncompleteStrategy);
        return;
    }
    showConfigs();
    if (KVGroupsModel* tree = Model_ServiceLocator::groupsModel())
        tree->setCurrentAlarmStrategy(shownConfigs.first()->StrategyID);
}

void Widget_AlarmConfig::showConfigs()
{
    const bool right = mayEdit();
    for (const KVAlarmConfig* config : std::as_const(shownConfigs)) {
        // The record's alarm type picks the panel, so the order of the records does not matter. A
        // record of another type is passed over.
        Panel* panel = config->AlarmType == KVAlarmTypeMotion ? &motion
            : config->AlarmType == KVAlarmTypeInput           ? &alarmInput
            : config->AlarmType == KVAlarmTypeVideoLoss       ? &videoLoss
                                                              : nullptr;
        if (!panel)
            continue;
        // The capture box stands for the whole group: a panel that has it also has record, popup
        // and both time edits.
        if (panel->capture) {
            panel->capture->setChecked(config->TriggerCapture);
            panel->recordTime->setText(QString::number(config->TriggerRecordTime));
            panel->record->setChecked(config->TriggerRecord);
            panel->popup->setChecked(config->TriggerPopup);
            panel->popupTime->setText(QString::number(config->TriggerPopupTime));
            // setChecked emits nothing when the box already has that state, so the edits are set
            // here as well and not left to stateChangedRes.
            panel->recordTime->setEnabled(config->TriggerRecord && right);
            panel->popupTime->setEnabled(config->TriggerPopup && right);
        }
        if (panel->pictureCount)
            panel->pictureCount->setText(QString::number(config->CapturePicCount));
        panel->soundFile->insertItem(0, config->SoundFilePath);
        panel->soundFile->setCurrentIndex(0);
        panel->sound->setChecked(config->TriggerSound);
        panel->soundFile->setEnabled(config->TriggerSound && right);
    }
}

// Moving the current row, for example with the arrow keys, loads nothing; the panels change
// through itemClickRes. The current row and the shown strategy can therefore differ, which
// delStraTegy takes into account.
void Widget_AlarmConfig::currentItemChangedres(QListWidgetItem* current, QListWidgetItem* previous)
{
    Q_UNUSED(current);
    Q_UNUSED(previous);
}

void Widget_AlarmConfig::stateChangedRes(int state)
{
    // The slot serves all connected boxes and finds its control through sender(), so a direct call
    // from outside a signal does nothing.
    auto* box = qobject_cast<QCheckBox*>(sender());
    if (!box)
        return;
    const bool enable = state == Qt::Checked && mayEdit();
    // The sender is never null here, so it cannot match the null record and popup boxes of the
    // video loss panel.
    for (Panel* panel : { &motion, &videoLoss, &alarmInput }) {
        if (box == panel->record)
            panel->recordTime->setEnabled(enable);
        else if (box == panel->popup)
            panel->popupTime->setEnabled(enable);
        else if (box == panel->sound)
            panel->soundFile->setEnabled(enable);
    }
}

void Widget_AlarmConfig::complain(QLineEdit* edit, int number)
{
    edit->setFocus();
    QToolTip::showText(edit->mapToGlobal(QPoint(0, 0)), text(number), edit);
}

void Widget_AlarmConfig::validateLineEdit(const QString& typed)
{
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (!edit)
        return;
    // An empty text fails toInt too, so wiping a field brings up the tooltip. This only warns and
    // leaves the text as typed; Save is what refuses it.
    bool ok = false;
    typed.toInt(&ok);
    if (ok)
        return;
    if (edit == motion.recordTime || edit == alarmInput.recordTime)
        complain(edit, TextRecordTimeNotNumber);
    else if (edit == motion.popupTime || edit == alarmInput.popupTime)
        complain(edit, TextPopupTimeNotNumber);
    else if (edit == alarmInput.pictureCount)
        complain(edit, TextPictureCountNotNumber);
}

// Nothing is written until every edit holds a number, and a failure at any later step leaves the
// manager's records and the sound flags as they were.
void Widget_AlarmConfig::SaveConcreteStrategy()
{
    struct Check
    {
        QLineEdit* edit;
        QCheckBox* box; // null: only the number is checked
        int notNumber;
        int outOfRange;
    };
    const Check checks[] = {
        { alarmInput.popupTime, alarmInput.popup, TextPopupTimeNotNumber, TextPopupTimeRange },
        { motion.popupTime, motion.popup, TextPopupTimeNotNumber, TextPopupTimeRange },
        { motion.recordTime, motion.record, TextRecordTimeNotNumber, TextRecordTimeRange },
        { alarmInput.pictureCount, nullptr, TextPictureCountNotNumber, 0 },
        { alarmInput.recordTime, alarmInput.record, TextRecordTimeNotNumber, TextRecordTimeRange },
    };
    // Stops at the first bad field. The number is required even if its box is clear, but the range
    // counts only if it is checked: 11 minutes is refused with record checked and accepted with it
    // unchecked.
    for (const Check& check : checks) {
        int value = 0;
        if (!readInt(check.edit, &value)) {
            complain(check.edit, check.notNumber);
            return;
        }
        if (check.box && check.box->isChecked() && (value < MinMinutes || value > MaxMinutes)) {
            complain(check.edit, check.outOfRange);
            return;
        }
    }

    KVAlarmConfigModelMng* manager = KVAlarmConfigModelMng::instance();
    KVGroupsModel* tree = Model_ServiceLocator::groupsModel();
    // The panels' values go to copies first: the manager's records are what the alarm actions
    // read, so they take the values only once the records and the links are all stored.
    std::vector<std::unique_ptr<KVAlarmConfig>> edited;
    // shownConfigs may be empty after a delete. The loops then do nothing and Save stores the
    // channel links alone.
    for (const KVAlarmConfig* config : std::as_const(shownConfigs)) {
        auto copy = std::make_unique<KVAlarmConfig>();
        copyConfig(*config, copy.get());
        applyPanel(copy.get());
        edited.push_back(std::move(copy));
    }
    KVDatabase db;
    // If the transaction does not begin, no record is written and no rollback is tried. After a
    // failed update the remaining records are skipped.
    const bool begun = db.beginTransaction();
    bool stored = begun;
    for (const auto& copy : edited) {
        if (stored && !manager->updateConfig(copy.get())) {
            stored = false;
            qCWarning(lcAlarm) << "alarm linkage record" << copy->ID << "was not written";
        }
    }
    // The links are saved before the commit, so a failure here also takes back the records written
    // above.
    if (stored && tree)
        stored = tree->saveChannelAlarmStrategies();
    if (stored)
        stored = db.commitTransaction();
    if (!stored) {
        if (begun)
            db.rollbackTransaction();
        qCWarning(lcAlarm) << "alarm linkage strategy not saved; the stored one stays";
        showMessage(TextSaveFailed);
        return;
    }

    // The copies were made in the order of shownConfigs, so index i means the same record in both
    // lists.
    for (std::size_t i = 0; i < edited.size(); ++i) {
        KVAlarmConfig* config = shownConfigs.at(qsizetype(i));
        copyConfig(*edited[i], config);
        const int bit = soundBitOf(config->AlarmType);
        if (!tree || bit == 0)
            continue;
        // Brings the flags in memory in line with the saved sound box for each channel linked to
        // this strategy. Clearing touches one bit: with motion and alarm input set the word is 5,
        // and switching motion off leaves 4. A channel number past the end of the flags has
        // nothing to clear.
        for (KVGroup* group : tree->groups()) {
            for (KVGroupDevice* groupDevice : group->groupDevices()) {
                KVDevice* device = groupDevice->device();
                if (!device)
                    continue;
                for (KVGroupChannel* channel : groupDevice->channels()) {
                    if (channel->alarmStrategyId != config->StrategyID)
                        continue;
                    // The distributor reads the word by the alarm's channel number.
                    if (config->TriggerSound)
                        device->addAlarmSoundFlag(channel->NO, bit);
                    else if (channel->NO < int(device->alarmSoundFlags.size()))
                        device->alarmSoundFlags[channel->NO] &= ~bit;
                }
            }
        }
    }
    showMessage(TextSaved);
}

// Save calls this on the temporary copies after its checks, so the toInt calls here meet valid
// numbers. Fields without a control keep the copied value, such as the picture count of motion.
void Widget_AlarmConfig::applyPanel(KVAlarmConfig* config)
{
    Panel* panel = config->AlarmType == KVAlarmTypeMotion ? &motion
        : config->AlarmType == KVAlarmTypeInput           ? &alarmInput
        : config->AlarmType == KVAlarmTypeVideoLoss       ? &videoLoss
                                                          : nullptr;
    if (!panel)
        return;
    if (panel->capture) {
        config->TriggerCapture = panel->capture->isChecked();
        config->TriggerRecord = panel->record->isChecked();
        config->TriggerRecordTime = panel->recordTime->text().toInt();
        config->TriggerPopup = panel->popup->isChecked();
        config->TriggerPopupTime = panel->popupTime->text().toInt();
    }
    if (panel->pictureCount)
        config->CapturePicCount = panel->pictureCount->text().toInt();
    config->TriggerSound = panel->sound->isChecked();
    config->SoundFilePath = panel->soundFile->currentText();
}

void Widget_AlarmConfig::addStrategy()
{
    // Names stored before the prefix had its space ("Strategy3") are read as well.
    const QString spaced = text(TextStrategyPrefix);
    const QString prefix = spaced.trimmed();
    // Finds the highest number in use. "Strategy3" gives 3 after the prefix is cut, and a name
    // without a readable number counts as 0.
    int largest = 0;
    for (int row = 0; row < listWidget->count(); ++row) {
        const QString name = listWidget->item(row)->text();
        qCDebug(lcAlarm) << name;
        const QString number = name.startsWith(prefix) ? name.mid(prefix.size()).trimmed()
            : name.size() > spaced.size()              ? name.mid(spaced.size())
                                                       : name;
        largest = qMax(largest, number.toInt());
    }
    // With 3 and 7 in the list the new one gets 8: gaps are not filled, so the number differs from
    // those found above.
    const QString name = text(TextStrategyName).arg(largest + 1);
    KVAlarmConfigStrategy* strategy = KVAlarmConfigModelMng::instance()->createStrategy(name);
    // Without a strategy in the manager no row is added, which keeps the row numbers in step.
    if (!strategy)
        return;
    auto* item = new QListWidgetItem(name);
    // Setting the flags outright drops the default ones for dragging, so a row cannot be dragged
    // out of its place.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setSizeHint(QSize(0, 25));
    listWidget->addItem(item);
    listWidget->setCurrentItem(item);
    itemClickRes(item);
    // itemClickRes returns early for an incomplete strategy, so the new one is made current here
    // in either case.
    if (KVGroupsModel* tree = Model_ServiceLocator::groupsModel())
        tree->setCurrentAlarmStrategy(strategy->ID);
}

void Widget_AlarmConfig::delStraTegy()
{
    // The row is taken before the question is asked, so the answer applies to the row that was
    // current at the click.
    const int row = listWidget->currentRow();
    bool confirmed = false;
    if (deleteConfirmer()) {
        confirmed = deleteConfirmer()(this);
    } else {
        Dialog_Base dialog(new Widget_ConfirmBox(text(TextConfirmDelete)), text(TextConfirmTitle), this);
        dialog.activateWindow();
        confirmed = dialog.exec() == Yes;
    }
    if (!confirmed)
        return;
    KVAlarmConfigModelMng* manager = KVAlarmConfigModelMng::instance();
    // The strategy of the current row, whichever strategy the panels show.
    const KVAlarmConfigStrategy* strategy = row >= 0 && row < manager->strategies.size() ? manager->strategies.at(row) : nullptr;
    // The ID and the shown state are read before the delete, because the strategy and its records
    // must not be touched afterwards. -1 stands for no strategy.
    const qint64 strategyId = strategy ? strategy->ID : -1;
    const bool shown = !shownConfigs.isEmpty() && shownConfigs.first()->StrategyID == strategyId;
    // A refused delete keeps the strategy, so its channels stay linked to it.
    if (!manager->deleteStrategy(row))
        return;
    // Channels still carrying the deleted ID are unlinked in the tree.
    if (strategyId != -1) {
        if (KVGroupsModel* tree = Model_ServiceLocator::groupsModel())
            tree->clearAlarmStrategy(strategyId);
    }
    // The records went with their strategy; the panels keep showing their values only.
    if (shown)
        shownConfigs.clear();
    // takeItem hands the item over to the caller, so it has to be deleted here. Removing it also
    // moves the list to a new current row, used below.
    delete listWidget->takeItem(row);
    // Channels ticked afterwards would be linked to a strategy that is gone and would never run
    // an alarm action: the tree takes the strategy that is current now, or none.
    KVGroupsModel* tree = Model_ServiceLocator::groupsModel();
    if (!tree || tree->currentAlarmStrategyId != strategyId)
        return;
    if (QListWidgetItem* current = listWidget->currentItem())
        itemClickRes(current);
    // Still the old ID if the list is empty or itemClickRes stopped at an incomplete strategy; -1
    // then leaves no strategy current.
    if (tree->currentAlarmStrategyId == strategyId)
        tree->setCurrentAlarmStrategy(-1);
}

// A double click on a channel opens the strategy it is linked to. Groups and devices only bring up
// a message.
void Widget_AlarmConfig::clickTreeItemRes(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    KVGroupsModel* tree = Model_ServiceLocator::groupsModel();
    auto* channel = tree ? qobject_cast<KVGroupChannel*>(tree->itemFromIndex(index)) : nullptr;
    if (!channel) {
        showMessage(TextNotAChannel);
        return;
    }
    // An unlinked channel has nothing to open, and the tree's current strategy needs no reload,
    // which would discard unsaved input.
    if (channel->alarmStrategyId == -1 || channel->alarmStrategyId == tree->currentAlarmStrategyId)
        return;
    const KVAlarmConfigStrategy* strategy = KVAlarmConfigModelMng::instance()->findStrategy(channel->alarmStrategyId);
    if (!strategy)
        return;
    for (int row = 0; row < listWidget->count(); ++row) {
        QListWidgetItem* item = listWidget->item(row);
        // The channel knows an ID but the rows hold names, so the row is found through the
        // strategy's name.
        if (item->text() == strategy->Name) {
            listWidget->setCurrentItem(item);
            itemClickRes(item);
            return;
        }
    }
}

// The right belongs to the logged-in user, so the controls are locked or released again at each
// change of user.
void Widget_AlarmConfig::curUserChangeRes()
{
    setEditDisabled(!mayEdit());
}

void Widget_AlarmConfig::setEditDisabled(bool disabled)
{
    for (Panel* panel : { &motion, &videoLoss, &alarmInput }) {
        for (QWidget* control : std::initializer_list<QWidget*> {
                 panel->capture, panel->record, panel->popup, panel->sound, panel->soundFile, panel->pictureCount }) {
            if (control)
                control->setEnabled(!disabled);
        }
        // A time edit follows its box as well as the right, so releasing the page does not open
        // the time of an unchecked action.
        if (panel->recordTime)
            panel->recordTime->setEnabled(!disabled && panel->record->isChecked());
        if (panel->popupTime)
            panel->popupTime->setEnabled(!disabled && panel->popup->isChecked());
    }
    motion.recordUnit->setEnabled(!disabled);
    m_pNewStartrgy->setEnabled(!disabled);
    m_pDelStrategy->setEnabled(!disabled);
    m_strategySave->setEnabled(!disabled);
}
