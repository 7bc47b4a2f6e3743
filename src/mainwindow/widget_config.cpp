/*
 * Builds the settings dialog around three page widgets and carries their values into the
 * application settings. The row number of the page list ties the parts together: setCurrentWidget
 * uses it for the header texts in kHeaders and for the page in the stack, so list entries, headers
 * and pages must share one order. Default changes widgets only, while SaveSet checks the disk
 * limit, lets writeSettings copy the widgets into the settings, syncs them and then informs the
 * rest of the program by a direct call and two signals.
 */
#include "mainwindow/widget_config.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "log/kvlogtimer.h"
#include "mainwindow/kvlocalfilesbridge.h"
#include "mainwindow/widget_config_alarmsound.h"
#include "mainwindow/widget_config_file.h"
#include "mainwindow/widget_config_general.h"
#include "users/kvuser.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcombobox.h"
#include "widgets/kvfilecombobox.h"
#include "widgets/kvitemdelegate.h"
#include "widgets/model_msghelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcConfig, "kv.mainwindow.config")

namespace {

// The dialog's frame, page list and header, painted here rather than by the application
// style sheet so the dialog looks the same wherever it is opened. Its pages lie on the light
// ground of every other dialog, with the same dark text.
const char kDialogStyle[] = R"(
Widget_Config QListWidget { border-image: url(:/icons/res/gray1/systemConfig.png); }
Widget_Config QFrame#configframe {
    border: 1px solid rgb(159,159,171); border-radius: 10px;
    border-top: 2px solid rgb(140,143,156); border-bottom: 1px solid rgb(243,246,251);
    padding-left: 10px; padding-right: 10px; background: transparent;
}
Widget_Config QFrame#configframe_2 {
    border-top: 2px solid rgb(164,164,172); padding-top: 10px; background: rgb(162,160,181);
}
Widget_Config QLabel#configlabel, Widget_Config QLabel#configlabel_2 {
    color: rgb(49,119,53); background: transparent;
}
Widget_Config QCheckBox::indicator {
    width: 13px; height: 13px; border: 1px solid rgb(128,128,128); border-radius: 2px;
    background-color: white;
}
Widget_Config QCheckBox::indicator:checked { image: url(:/icons/res/gray1/checkbox-checked.png); }
Widget_Config QCheckBox::indicator:disabled { background-color: rgb(200,200,200); }
)";

// Holds text numbers for KVLanguage::text, not the texts, so the lookup happens when a page is
// chosen.
struct PageHeader
{
    int title;
    int subtitle;
};
// Indexed by list row: row 1 shows texts 872 and 873. The array's size is also the upper bound in
// setCurrentWidget, so a page added without an entry here could not be selected.
constexpr PageHeader kHeaders[] = { { 868, 871 }, { 872, 873 }, { 874, 875 } };

// Without a message helper the message is dropped silently, so callers need no check of their own.
void showMessage(int text)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(text));
}

} // namespace

// buildForm must run first, because everything after it uses the widgets it creates. The signals
// are connected after the first row is selected.
Widget_Config::Widget_Config(QWidget* parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_Config"));
    buildForm();

    // Created without a parent; adding them to the stack below makes the stack their parent, which
    // then deletes them.
    m_general = new Widget_Config_General;
    m_file = new Widget_Config_File;
    m_alarmSound = new widget_config_alarmsound;
    configstackedWidget->addWidget(m_general);
    configstackedWidget->addWidget(m_file);
    configstackedWidget->addWidget(m_alarmSound);

    // Same order as the pages in the stack and the entries of kHeaders.
    const std::pair<const char*, int> entries[]
        = { { "config-general", 876 }, { "config-file", 877 }, { "config-alarmsound", 878 } };
    for (const auto& [icon, text] : entries) {
        // Constructing an item with the list as its parent appends it there and gives the list
        // ownership, so the pointer need not be kept.
        new QListWidgetItem(QIcon(Model_ServiceLocator::iconPath(QLatin1String(icon))),
            KVLanguage::text(text), configlistWidget);
    }
    // Happens before currentRowChanged is connected, so setCurrentWidget does not run for it. The
    // stack already shows its first page, and the header is filled by hand below.
    configlistWidget->setCurrentRow(0);

    configlistWidget->setItemDelegate(new KvItemDelegate(configlistWidget));
    configlistWidget->setSpacing(1);
    configlistWidget->setStyleSheet(QStringLiteral(" QListWidget{ font: 15px; }"));
    configlabel->setText(KVLanguage::text(868));
    configlabel_2->setText(KVLanguage::text(869));

    // There is no separate on/off setting for automatic login: a stored user name means on, an
    // empty one means off. writeSettings keeps to the same rule.
    m_general->logincheckBox->setChecked(
        !Model_ServiceLocator::appSettings()->autoLoginUserName.stringValue().isEmpty());

    connect(configlistWidget, &QListWidget::currentRowChanged, this, &Widget_Config::setCurrentWidget);
    connect(configsaveButton, &QPushButton::clicked, this, &Widget_Config::SaveSet);
    connect(configdefaultButton, &QPushButton::clicked, this, &Widget_Config::DefaultSet);
    // Without a log timer the signal simply has no receiver here, and SaveSet can still emit it.
    if (KVLogTimer* logTimer = Model_ServiceLocator::logTimer())
        connect(this, &Widget_Config::triggerTimer, logTimer, &KVLogTimer::autoDelLogs);
    // The bridge is looked up at each emission rather than now, so one that appears or goes away
    // while the dialog is open is handled.
    connect(this, &Widget_Config::recordFilePathSwitchReq, this, [] {
        if (KVLocalFilesBridge* localFiles = KVLocalFilesBridge::instance())
            localFiles->recordVideoFilePathChange();
    });

    configlistWidget->setFocusPolicy(Qt::NoFocus);
    configdefaultButton->setText(KVLanguage::text(867));
    configsaveButton->setText(KVLanguage::text(866));
}

// Each call creates a new Widget_Config, so edits left unsaved in an earlier dialog do not come
// back. exec() blocks until the shell is closed.
void Widget_Config::showDialog(const QString& title, QWidget* parent)
{
    Dialog_Base shell(new Widget_Config, title, parent);
    shell.exec();
}

// Creates and places the widgets but gives them no texts; the constructor adds those afterwards.
// The dialog's size is fixed, which the absolute button positions at the bottom rely on.
void Widget_Config::buildForm()
{
    setFixedSize(800, 560);
    setStyleSheet(QLatin1String(kDialogStyle));
    auto* verticalLayout_3 = new QVBoxLayout(this);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    verticalLayout_3->setSpacing(0);

    auto* row = new QHBoxLayout;
    configlistWidget = new QListWidget(this);
    configlistWidget->setObjectName(QStringLiteral("configlistWidget"));
    configlistWidget->setFixedWidth(200);
    QFont listFont(QStringLiteral("宋体"), 9);
    listFont.setBold(false);
    configlistWidget->setFont(listFont);
    configlistWidget->setFrameShape(QFrame::NoFrame);
    configlistWidget->setDragEnabled(false);
    configlistWidget->setIconSize(QSize(32, 32));
    row->addWidget(configlistWidget);

    auto* right = new QVBoxLayout;
    // The object names of this frame, its two labels and the bottom frame are selectors in
    // kDialogStyle; renaming one here drops its styling.
    configframe = new QFrame(this);
    configframe->setObjectName(QStringLiteral("configframe"));
    configframe->setFixedHeight(56);
    auto* header = new QVBoxLayout(configframe);
    configlabel = new QLabel(configframe);
    configlabel->setObjectName(QStringLiteral("configlabel"));
    configlabel->setFixedHeight(16);
    configlabel_2 = new QLabel(configframe);
    configlabel_2->setObjectName(QStringLiteral("configlabel_2"));
    configlabel_2->setFixedSize(599, 16);
    for (QLabel* caption : { configlabel, configlabel_2 }) {
        caption->setStyleSheet(QStringLiteral("QLabel{ font: 13px; }"));
        header->addWidget(caption);
    }
    right->addWidget(configframe);
    configstackedWidget = new QStackedWidget(this);
    configstackedWidget->setObjectName(QStringLiteral("configstackedWidget"));
    right->addWidget(configstackedWidget, 1);
    row->addLayout(right, 1);
    verticalLayout_3->addLayout(row, 1);

    configframe_2 = new QFrame(this);
    configframe_2->setObjectName(QStringLiteral("configframe_2"));
    configframe_2->setFixedHeight(45);
    // Both buttons are placed by coordinates, not by a layout. With the fixed dialog width of 800
    // the Save button ends at 700 + 90 = 790; a change of width means moving them by hand.
    configdefaultButton = new QPushButton(configframe_2);
    configdefaultButton->setGeometry(514, 10, 180, 25);
    configsaveButton = new QPushButton(configframe_2);
    configsaveButton->setGeometry(700, 10, 90, 25);
    // The names by which the application style sheet styles buttons.
    configdefaultButton->setObjectName(QStringLiteral("pushbutton"));
    configsaveButton->setObjectName(QStringLiteral("pushbutton"));
    verticalLayout_3->addWidget(configframe_2);
}

void Widget_Config::setCurrentWidget(int index)
{
    // The list reports row -1 when it has no current item; header and page then stay as they are.
    if (index < 0 || index >= int(std::size(kHeaders)))
        return;
    configlabel->setText(KVLanguage::text(kHeaders[index].title));
    configlabel_2->setText(KVLanguage::text(kHeaders[index].subtitle));
    configstackedWidget->setCurrentIndex(index);
}

// Compares page pointers instead of row numbers, so it follows whatever the stack shows. The
// stored settings stay untouched until SaveSet runs.
void Widget_Config::DefaultSet()
{
    QWidget* shown = configstackedWidget->currentWidget();
    if (shown == m_general)
        m_general->setDefaultValues();
    else if (shown == m_file)
        m_file->setDefaultValues();
    else if (shown == m_alarmSound)
        m_alarmSound->setDefaultValues();
}

// The order matters: check, write, sync, read the status, then notify. The receivers must find the
// new values in place, and the status is only meaningful once the sync has tried to write.
void Widget_Config::SaveSet()
{
    // One refused value refuses everything: no key is written.
    if (m_file->diskFreeLimit() < Widget_Config_File::MinimumDiskFree) {
        // Puts the minimum into the field, so a second press of Save passes the check unless the
        // user edits the limit again.
        m_file->refuseDiskFreeLimit();
        return;
    }
    m_file->acceptDiskFreeLimit();
    writeSettings();

    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->sync();
    QSettings::Status status = QSettings::NoError;
    {
        // The lock covers the status read alone and is released at the end of the block, before
        // sounds are closed and the signals run their slots.
        QMutexLocker locker(&KVAppSettings::mutex());
        status = KVAppSettings::settings()->status();
    }

    // Depends on the box alone, not on whether it changed: each successful check with the box
    // unticked closes the open sounds, so that none keep playing together against the setting.
    if (!m_general->mEnMultiSound->isChecked()) {
        if (DevMsgDistributor* distributor = Model_ServiceLocator::devMsgDistributor())
            distributor->closeAllSound();
    }
    // Both signals go out even when the file could not be written, because the new values are
    // already in force for this run.
    emit recordFilePathSwitchReq();
    emit triggerTimer();

    if (status != QSettings::NoError) {
        // The values hold for this run (every reader reads the same settings object) but
        // would be lost at the next start: say so rather than claim success.
        qCWarning(lcConfig) << "the settings file could not be written, status" << status;
        showMessage(9627);
        return;
    }
    showMessage(870);
}

// Copies the widgets of all three pages without checking them; SaveSet must have accepted the disk
// limit first.
void Widget_Config::writeSettings()
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->languageCurrent.setUIntValue(m_general->currentLanguage());
    // The position in the list is stored, not its text, so reordering the entries would change the
    // meaning of saved values.
    settings->logKeepingTime.setIntValue(m_general->logKTimecomboBox->currentIndex());
    // Stays empty when the box is unticked or nobody is logged in, and storing the empty name
    // switches automatic login off.
    QString loginName;
    if (m_general->logincheckBox->isChecked()) {
        if (KVUser* user = Model_ServiceLocator::curUser())
            loginName = user->Name;
    }
    settings->autoLoginUserName.setStringValue(loginName);
    settings->enableMultiSound.setBoolValue(m_general->mEnMultiSound->isChecked());
    settings->autoOpenSound.setBoolValue(m_general->mAutoOpensound->isChecked());
    settings->liveViewStatus.setBoolValue(m_general->statuecheckBox->isChecked());

    settings->videoPath.setStringValue(m_file->configfilevideoBox->currentText());
    settings->diskFree.setIntValue(m_file->diskFreeLimit());
    settings->isSetDiskFree.setBoolValue(m_file->m_DiskFreecheckBox->checkState() == Qt::Checked);
    settings->picturePath.setStringValue(m_file->configfilepictureBox->currentText());
    // Stores the index: 0 for "264", 1 for "AVI", in the order the file page adds them.
    settings->recordType.setIntValue(m_file->RecordTypeCombox->currentIndex());

    settings->motionDetectionSound.setStringValue(m_alarmSound->configsoundmotionBox->currentText());
    settings->videoExceptionSound.setStringValue(m_alarmSound->configsoundvideoBox->currentText());
    settings->alarmInputSound.setStringValue(m_alarmSound->configsoundalarmBox->itemText(0));
}
