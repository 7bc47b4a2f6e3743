/*
 * Edits the record and picture folders, the record type and the disk space alarm with its limit.
 * The constructor fills the widgets from the settings before connecting their signals, so loading
 * does not set off the reactions meant for the user's changes. Afterwards a folder change ticks
 * the alarm, the tick enables the limit field, and typing there only shows or hides a tip. The
 * limit is enforced at Save, when the dialog reads diskFreeLimit and calls either
 * refuseDiskFreeLimit or acceptDiskFreeLimit.
 */
#include "mainwindow/widget_config_file.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "mainwindow/kvlocalfilesbridge.h"
#include "widgets/kvfilecombobox.h"
#include "widgets/model_msghelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Drops the message when there is no message helper.
void showMessage(int text)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(text));
}

// Gives 0 for text that is not a whole decimal number or does not fit an int: "12a" and an empty
// field both become 0. Callers that must tell this from a typed 0 pass isNumber.
int toLimit(const QString& text, bool* isNumber = nullptr)
{
    return text.toInt(isNumber, 10);
}

} // namespace

Widget_Config_File::Widget_Config_File(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Widget_Config_File"));
    buildForm();

    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    const QString video = settings->videoPath.stringValue();
    const QString picture = settings->picturePath.stringValue();
    configfilevideoBox->setFixedWidth(320);
    configfilevideoBox->addItem(video);
    configfilepictureBox->setFixedWidth(320);
    configfilepictureBox->addItem(picture);
    // Called directly, not through a signal, so sender() is null and the slot stops after setting
    // the tool tips and the tick; no message can appear while the page is built.
    doComboBoxTextChanged();

    configfilevideoBox->setTitle(KVLanguage::text(894));
    configfilevideoBox->setFileMode(QFileDialog::Directory);
    configfilevideoBox->setOption(QFileDialog::ShowDirsOnly);
    configfilevideoBox->setDefaultDirectory(video);
    configfilepictureBox->setTitle(KVLanguage::text(895));
    configfilepictureBox->setFileMode(QFileDialog::Directory);
    configfilepictureBox->setOption(QFileDialog::ShowDirsOnly);
    configfilepictureBox->setDefaultDirectory(picture);

    // Set after the tool-tip pass above, which ticks the alarm, so the box shows what is stored.
    const bool alarmOn = settings->isSetDiskFree.boolValue();
    m_DiskFreecheckBox->setCheckState(alarmOn ? Qt::Checked : Qt::Unchecked);
    lineEdit->setText(QString::number(settings->diskFree.intValue()));
    // Set by hand because StateChangeRes is not connected yet and did not see the tick change.
    lineEdit->setEnabled(alarmOn);

    // Connected only now, since adding the first item to an empty box already changes its current
    // text.
    connect(configfilevideoBox, &KvFileComboBox::currentTextChanged, this,
        &Widget_Config_File::doComboBoxTextChanged);
    connect(configfilepictureBox, &KvFileComboBox::currentTextChanged, this,
        &Widget_Config_File::doComboBoxTextChanged);
    // textEdited reports typing only. The setText calls in this class therefore raise no tip,
    // whereas stateChanged below also fires for ticks set by code.
    connect(lineEdit, &QLineEdit::textEdited, this, &Widget_Config_File::dotextEditedResponse);
    connect(m_DiskFreecheckBox, &QCheckBox::stateChanged, this, &Widget_Config_File::StateChangeRes);

    // The order is part of the stored format, as the settings keep the index: 0 is "264", 1 is
    // "AVI".
    RecordTypeCombox->addItem(QStringLiteral("264"));
    RecordTypeCombox->addItem(QStringLiteral("AVI"));
    RecordTypeCombox->setCurrentIndex(settings->recordType.intValue());
    // Other editions download in one type only; the stored value still goes back on Save.
    RecordType->setVisible(settings->isPellundra);
    RecordTypeCombox->setVisible(settings->isPellundra);
}

void Widget_Config_File::buildForm()
{
    resize(615, 342);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    // This helper and the next append to the same vertical layout, so the order of the calls below
    // is the order on the page.
    const auto addLabel = [this, verticalLayout](const char* name, const QString& text) {
        auto* caption = new QLabel(text, this);
        caption->setObjectName(QLatin1String(name));
        caption->setFixedSize(251, 16);
        verticalLayout->addWidget(caption);
        return caption;
    };
    const auto addFolderBox = [this, verticalLayout](const char* name) {
        auto* box = new KvFileComboBox(this);
        box->setObjectName(QLatin1String(name));
        box->setFixedHeight(25);
        verticalLayout->addWidget(box);
        return box;
    };

    videolabel = addLabel("videolabel", KVLanguage::text(886));
    configfilevideoBox = addFolderBox("configfilevideoBox");
    picturelabel = addLabel("picturelabel", KVLanguage::text(889));
    configfilepictureBox = addFolderBox("configfilepictureBox");
    RecordType = addLabel("RecordType", KVLanguage::text(9815));
    RecordTypeCombox = new QComboBox(this);
    RecordTypeCombox->setObjectName(QStringLiteral("RecordTypeCombox"));
    RecordTypeCombox->setFixedSize(251, 25);
    verticalLayout->addWidget(RecordTypeCombox);

    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 6, 0, 0);
    m_DiskFreecheckBox = new QCheckBox(KVLanguage::text(887), this);
    m_DiskFreecheckBox->setObjectName(QStringLiteral("m_DiskFreecheckBox"));
    m_DiskFreecheckBox->setMinimumSize(230, 25);
    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setFixedSize(40, 25);
    label = new QLabel(KVLanguage::text(888), this);
    label->setObjectName(QStringLiteral("label"));
    label->setFixedSize(20, 25);
    horizontalLayout->addWidget(m_DiskFreecheckBox);
    horizontalLayout->addWidget(lineEdit);
    horizontalLayout->addWidget(label);
    horizontalLayout->addStretch();
    verticalLayout->addLayout(horizontalLayout);
    verticalLayout->addStretch();
}

// Unreadable text counts as 0. The field is read even while disabled, so its content matters with
// the alarm off too.
int Widget_Config_File::diskFreeLimit() const
{
    return toLimit(lineEdit->text());
}

void Widget_Config_File::showFieldTip(const QString& text)
{
    // An empty text hides whatever tip shows.
    QToolTip::showText(lineEdit->mapToGlobal(QPoint(0, 0)), text, lineEdit);
}

// Explains the refusal at the field and replaces the value with the lowest accepted one, so the
// user can save again at once.
void Widget_Config_File::refuseDiskFreeLimit()
{
    lineEdit->setFocus(Qt::OtherFocusReason);
    showFieldTip(KVLanguage::text(890));
    lineEdit->clear();
    // setText does not emit textEdited, so dotextEditedResponse does not run and the tip just
    // shown is not replaced by it.
    lineEdit->setText(QString::number(MinimumDiskFree));
}

// Only takes away a tip left by an earlier refusal or by typing; the value stays as entered.
void Widget_Config_File::acceptDiskFreeLimit()
{
    showFieldTip(QString());
}

// Refilling the boxes fires currentTextChanged, so doComboBoxTextChanged runs in between, with its
// checks for the record folder.
void Widget_Config_File::setDefaultValues()
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    const auto reset = [](KvFileComboBox* box, const KVSettingItem& item) {
        const QString folder = item.defaultValue().toString();
        box->clear();
        box->addItem(folder);
        box->setToolTip(folder);
    };
    reset(configfilevideoBox, settings->videoPath);
    reset(configfilepictureBox, settings->picturePath);
    lineEdit->setText(QString::number(settings->diskFree.defaultValue().toInt()));
    // Must come after the boxes are refilled, because their change slot ticks this alarm and would
    // override a default of off.
    m_DiskFreecheckBox->setCheckState(
        settings->isSetDiskFree.defaultValue().toBool() ? Qt::Checked : Qt::Unchecked);
}

// Serves both folder boxes and the constructor. Tool tips and the tick are updated for every
// caller; the rest concerns the record folder alone.
void Widget_Config_File::doComboBoxTextChanged()
{
    configfilevideoBox->setToolTip(configfilevideoBox->currentText());
    configfilepictureBox->setToolTip(configfilepictureBox->currentText());
    // A folder was chosen, so the user cares where files go: watch that drive's space.
    m_DiskFreecheckBox->setCheckState(Qt::Checked);

    // A change of the picture folder and the constructor's direct call end here.
    if (sender() != configfilevideoBox)
        return;
    KVLocalFilesBridge* localFiles = KVLocalFilesBridge::instance();
    if (localFiles && localFiles->localPlaybackOpen()) {
        // The playback page reads its files from the stored folder; it must not move under it.
        showMessage(891);
        // Puts the stored folder on top and selects it. Save takes the box's current text, so the
        // record folder stays as it was, while the refused choice remains further down the list.
        configfilevideoBox->insertItem(0, Model_ServiceLocator::appSettings()->videoPath.stringValue());
        configfilevideoBox->setCurrentIndex(0);
    }
    // Reads the box again: after the step above this is the stored folder, not the one just
    // refused.
    if (localFiles && localFiles->checkDiskFree(configfilevideoBox->currentText()))
        showMessage(892);
}

// Gives advice while typing and never changes the text, since a limit is often too small until its
// last digit is in. An empty field counts as no number and gets text 893, a number below the
// minimum gets 890, and an accepted one hides the tip.
void Widget_Config_File::dotextEditedResponse(const QString& text)
{
    bool isNumber = false;
    const int limit = toLimit(text, &isNumber);
    lineEdit->setFocus(Qt::OtherFocusReason);
    if (!isNumber)
        showFieldTip(KVLanguage::text(893));
    else if (limit >= MinimumDiskFree)
        showFieldTip(QString());
    else
        showFieldTip(KVLanguage::text(890));
}

// Runs for the user's clicks and for ticks set by code, which is how choosing a folder also
// enables the limit field.
void Widget_Config_File::StateChangeRes(int state)
{
    if (state == Qt::Unchecked) {
        lineEdit->setEnabled(false);
        // A switched-off alarm must not block Save with a limit nobody looks at.
        if (diskFreeLimit() < MinimumDiskFree)
            lineEdit->setText(QString::number(MinimumDiskFree));
    } else if (state == Qt::Checked) {
        // Leaves the limit as it is, so switching the alarm off and on again keeps an accepted
        // value.
        lineEdit->setEnabled(true);
    }
}
