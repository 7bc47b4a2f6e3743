/*
 * Provides the search page that file tabs such as the picture tab build on. A tree click becomes a
 * remembered group, device or channel; searchFiles() combines it with the time range and the
 * subclass's folders and filters and hands the files found to the picture view. Saving and
 * deleting then work on the view's selection, with the subclass doing the actual file work. Tree
 * items can vanish between click and search, so choiceAlive() has to be asked before the
 * remembered pointers are used.
 */
#include "localplayback/filesearchwidget.h"

#include "common/filesearch.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/filesearchlists.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "localplayback/kvpictureview.h"
#include "localplayback/pagebuttonbox.h"
#include "localplayback/progressdialog.h"
#include "localrecord/kvtreemodel.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcombobox.h"
#include "widgets/kvdatetimeedit.h"
#include "widgets/kvitemdelegate.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int TextOptionTreeChoice = 90;
constexpr int TextOptionOutsideTree = 91;
constexpr int TextSearch = 92;
constexpr int TextNothingChosen = 93;
constexpr int TextOption = 94;
constexpr int TextStart = 95;
constexpr int TextEnd = 96;
constexpr int TextGroup = 97;
constexpr int TextDevice = 98;
constexpr int TextChannel = 99;
constexpr int TextSaveOneTitle = 100;
constexpr int TextNoFileName = 101;
constexpr int TextSaveManyTitle = 102;
constexpr int TextNoFolder = 103;
constexpr int TextAllLoaded = 104;
constexpr int TextSomeLoaded = 105;
constexpr int TextTheOneLoaded = 106;
constexpr int TextDeleteCount = 107;
constexpr int TextDeleteTitle = 108;
constexpr int TextAllDevices = 109;
constexpr int TextAllChannels = 110;
constexpr int TextCopyTitle = 111;

void makeFolder(const QString& folder)
{
    // An empty path means the setting has no value and is skipped. mkpath() also creates missing
    // parent folders.
    if (!folder.isEmpty() && !QDir(folder).exists())
        QDir().mkpath(folder);
}

// Gives the name of the group above a device or of the device above a channel. A null item or a
// parent of another type gives an empty string, so callers may pass the result of a failed cast.
QString nameOfParent(const QObject* item)
{
    if (const auto* group = qobject_cast<const KVGroup*>(item ? item->parent() : nullptr))
        return group->Name;
    if (const auto* device = qobject_cast<const KVGroupDevice*>(item ? item->parent() : nullptr))
        return device->Name;
    return QString();
}

} // namespace

FileSearchWidget::FileSearchWidget(QWidget* parent)
    : QWidget(parent)
{
    // The folders come straight from the settings because a virtual call such as searchFolders()
    // would not reach the subclass while this base constructor runs.
    if (KVAppSettings* settings = Model_ServiceLocator::appSettings()) {
        makeFolder(settings->picturePath.stringValue());
        makeFolder(settings->videoPath.stringValue());
    }
    buildForm();
}

FileSearchWidget::~FileSearchWidget() = default;

void FileSearchWidget::buildForm()
{
    m_pOptionBox = new KvComboBox(this);
    m_pOptionBox->setFixedSize(155, 20);
    // searchOption() returns the box's index as the option, so the order of these entries must
    // match the values of SearchByTreeChoice and SearchOutsideTree.
    m_pOptionBox->addItem(KVLanguage::text(TextOptionTreeChoice));
    m_pOptionBox->addItem(KVLanguage::text(TextOptionOutsideTree));
    m_pOptionBox->setCurrentIndex(SearchByTreeChoice);

    // Read once so that both ends fall on the same day; the default range is that day from
    // 00:00:00 to 23:59:59.
    const QDate today = QDate::currentDate();
    m_pStartEdit = new KvDateTimeEdit(this);
    m_pEndEdit = new KvDateTimeEdit(this);
    m_pStartEdit->setDateTime(QDateTime(today, QTime(0, 0, 0)));
    m_pEndEdit->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    for (KvDateTimeEdit* edit : { m_pStartEdit, m_pEndEdit }) {
        edit->setFixedHeight(20);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        edit->setCalendarPopup(true);
    }

    m_pSearchButton = new QPushButton(KVLanguage::text(TextSearch), this);
    m_pSearchButton->setFixedHeight(20);
    m_pSearchButton->setObjectName(QStringLiteral("pushbutton"));
    m_pGroupLabel = new QLabel(KVLanguage::text(TextNothingChosen), this);
    m_pDeviceLabel = new QLabel(KVLanguage::text(TextNothingChosen), this);
    m_pChannelLabel = new QLabel(KVLanguage::text(TextNothingChosen), this);
    for (QLabel* label : { m_pGroupLabel, m_pDeviceLabel, m_pChannelLabel })
        label->setFixedHeight(20);
    // Left without text here; the subclass fills it in its own constructor.
    m_pTitleLabel = new QLabel(this);

    auto* firstRow = new QHBoxLayout;
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->setSpacing(0);
    firstRow->addSpacing(30);
    auto* optionForm = new QFormLayout;
    optionForm->setHorizontalSpacing(3);
    optionForm->addRow(KVLanguage::text(TextOption), m_pOptionBox);
    firstRow->addLayout(optionForm);
    firstRow->addSpacing(80);
    auto* rangeForm = new QFormLayout;
    rangeForm->setVerticalSpacing(5);
    rangeForm->setHorizontalSpacing(3);
    rangeForm->addRow(KVLanguage::text(TextStart), m_pStartEdit);
    rangeForm->addRow(KVLanguage::text(TextEnd), m_pEndEdit);
    firstRow->addLayout(rangeForm);
    firstRow->addSpacing(60);
    firstRow->addWidget(m_pSearchButton);
    firstRow->addStretch();

    auto* secondRow = new QHBoxLayout;
    secondRow->setContentsMargins(0, 0, 0, 0);
    secondRow->addSpacing(30);
    secondRow->addWidget(m_pTitleLabel);
    secondRow->addSpacing(40);
    const auto addLabelForm = [secondRow](int text, QLabel* label) {
        auto* form = new QFormLayout;
        form->setHorizontalSpacing(5);
        form->addRow(KVLanguage::text(text), label);
        secondRow->addLayout(form);
    };
    addLabelForm(TextGroup, m_pGroupLabel);
    secondRow->addSpacing(30);
    addLabelForm(TextDevice, m_pDeviceLabel);
    secondRow->addSpacing(30);
    addLabelForm(TextChannel, m_pChannelLabel);
    secondRow->addStretch();

    m_pPageButtons = new PageButtonBox(this);
    m_pPageButtons->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pPictureView = new KVPictureView(this);
    // Without this the view would not paint the grey Window brush set on its palette below.
    m_pPictureView->setAutoFillBackground(true);
    QPalette palette = m_pPictureView->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(230, 230, 230)));
    m_pPictureView->setPalette(palette);

    auto* bottomRow = new QHBoxLayout;
    bottomRow->setContentsMargins(0, 0, 0, 0);
    bottomRow->addStretch();
    bottomRow->addWidget(m_pPageButtons);
    bottomRow->addSpacing(10);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(5, 10, 8, 5);
    box->addLayout(firstRow);
    box->addLayout(secondRow);
    box->addWidget(m_pPictureView, 1);
    box->addLayout(bottomRow);

    // Buttons and view follow each other: a page picked on the buttons moves the view, and the
    // view reports its page count and current page back.
    connect(m_pPageButtons, &PageButtonBox::pageIndexChanged, m_pPictureView, &KVPictureView::setCurPage);
    connect(m_pPictureView, &KVPictureView::pageCountChanged, m_pPageButtons, &PageButtonBox::setPageCount);
    connect(m_pPictureView, &KVPictureView::curPageChanged, m_pPageButtons, &PageButtonBox::setCurrentPage);
    // The click handlers are virtual, so these two connections end in the subclass's version
    // although they name the base class.
    connect(m_pPictureView, &KVPictureView::mouseClicked, this, &FileSearchWidget::doMouseClicked);
    connect(m_pPictureView, &KVPictureView::mouseDoubleClicked, this, &FileSearchWidget::openSelectedFile);
    connect(this, &FileSearchWidget::removePictrueRequest, m_pPictureView, &KVPictureView::removePictures);
    connect(m_pSearchButton, &QPushButton::clicked, this, &FileSearchWidget::searchFiles);
    // Connected last on purpose of order: filling the box above already changes its index, and
    // doSearchOptionChanged() uses the picture view, which does not exist at that point.
    connect(m_pOptionBox, &QComboBox::currentIndexChanged, this, &FileSearchWidget::doSearchOptionChanged);
}

int FileSearchWidget::searchOption() const
{
    return m_pOptionBox->currentIndex();
}

// --- Tree choice ---------------------------------------------------------------------------------

KVGroup* FileSearchWidget::chosenGroup() const
{
    // Null as well while a device or a channel is the choice, since only a click on a group sets
    // it.
    return m_pGroup.data();
}

KVGroupDevice* FileSearchWidget::chosenDevice() const
{
    return m_pDevice.data();
}

KVGroupChannel* FileSearchWidget::chosenChannel() const
{
    return m_pChannel.data();
}

void FileSearchWidget::doTreeItemClicked(const QModelIndex& index)
{
    // Remembered so that doSearchOptionChanged() can apply the same item again when the operator
    // returns to searching by tree.
    m_treeIndex = index;
    applyTreeChoice(index);
}

void FileSearchWidget::applyTreeChoice(const QModelIndex& index)
{
    // An invalid index, as before the first click, leaves choice and labels untouched. So does an
    // index from a model that is not a KVGroupsModel.
    if (index.row() < 0 || index.column() < 0)
        return;
    const auto* model = qobject_cast<const KVGroupsModel*>(index.model());
    if (!model)
        return;
    KVModel_Base* item = model->itemFromIndex(index);
    // Each case sets all three pointers along with m_choice, so nothing of an earlier choice
    // survives. Item types without a case keep the previous choice.
    switch (model->itemType(index)) {
    case OBJECT_GROUP:
        if (auto* group = qobject_cast<KVGroup*>(item)) {
            m_pGroup = group;
            m_pDevice = nullptr;
            m_pChannel = nullptr;
            m_choice = GroupChoice;
            showChoiceLabels(
                group->Name, KVLanguage::text(TextAllDevices), KVLanguage::text(TextAllChannels));
        }
        break;
    case OBJECT_GROUP_DEVICE:
        if (auto* device = qobject_cast<KVGroupDevice*>(item)) {
            m_pGroup = nullptr;
            m_pDevice = device;
            m_pChannel = nullptr;
            m_choice = DeviceChoice;
            // The group is shown by name only; m_pGroup stays null because the search needs just
            // the device.
            showChoiceLabels(nameOfParent(device), device->Name, KVLanguage::text(TextAllChannels));
        }
        break;
    case OBJECT_CHANNEL:
        if (auto* channel = qobject_cast<KVGroupChannel*>(item)) {
            // A channel search needs its device as well. If the parent is not a KVGroupDevice, the
            // labels for group and device stay empty and choiceAlive() later rejects the choice.
            auto* device = qobject_cast<KVGroupDevice*>(channel->parent());
            m_pGroup = nullptr;
            m_pDevice = device;
            m_pChannel = channel;
            m_choice = ChannelChoice;
            showChoiceLabels(nameOfParent(device), device ? device->Name : QString(), channel->Name);
        }
        break;
    default:
        break;
    }
}

void FileSearchWidget::showChoiceLabels(const QString& group, const QString& device, const QString& channel)
{
    m_pGroupLabel->setText(group);
    m_pDeviceLabel->setText(device);
    m_pChannelLabel->setText(channel);
}

// Tells whether the items behind the current choice still exist. It is more than a test: a choice
// whose item is gone is dropped and the labels are reset.
bool FileSearchWidget::choiceAlive()
{
    bool alive = false;
    switch (m_choice) {
    case GroupChoice:
        alive = !m_pGroup.isNull();
        break;
    case DeviceChoice:
        alive = !m_pDevice.isNull();
        break;
    case ChannelChoice:
        // Both pointers are handed to the search, so losing either one ends the choice.
        alive = !m_pChannel.isNull() && !m_pDevice.isNull();
        break;
    case NoChoice:
        // Nothing was chosen, so there is nothing to forget and the labels stay as they are.
        return false;
    }
    if (!alive)
        forgetChoice();
    return alive;
}

void FileSearchWidget::forgetChoice()
{
    m_pGroup = nullptr;
    m_pDevice = nullptr;
    m_pChannel = nullptr;
    m_choice = NoChoice;
    const QString none = KVLanguage::text(TextNothingChosen);
    showChoiceLabels(none, none, none);
}

void FileSearchWidget::doSearchOptionChanged(int index)
{
    if (index == SearchOutsideTree) {
        // Only the labels are blanked. The choice itself is kept, and searchFiles() does not look
        // at it in this mode.
        const QString none = KVLanguage::text(TextNothingChosen);
        showChoiceLabels(none, none, none);
    } else {
        applyTreeChoice(m_treeIndex);
    }
    // The files on show were found under the other option, so they go as soon as the option
    // changes.
    m_pPictureView->clear();
    Q_EMIT checkStatusRequest();
}

// --- Search --------------------------------------------------------------------------------------

void FileSearchWidget::searchFiles()
{
    // Both lists come from the subclass, which is how one search serves different kinds of files.
    const QStringList folders = searchFolders();
    const QStringList filters = nameFilters();
    const QDateTime start = m_pStartEdit->dateTime();
    const QDateTime end = m_pEndEdit->dateTime();
    QStringList found;
    if (searchOption() != SearchByTreeChoice) {
        FileSearch::searchUnlistedFiles(found, folders, start, end, filters);
    } else {
        // An item deleted from the tree since it was clicked counts as no choice.
        if (!choiceAlive())
            return;
        // A group is searched device by device, each adding to the same list, with a null channel
        // because none was picked.
        if (m_choice == GroupChoice) {
            for (KVGroupDevice* device : m_pGroup->groupDevices())
                FileSearch::searchChannelFiles(found, device, nullptr, folders, start, end, filters);
        } else {
            // For a device choice m_pChannel is null, the same call as for one device of a group;
            // for a channel choice both pointers are set.
            FileSearch::searchChannelFiles(found, m_pDevice, m_pChannel, folders, start, end, filters);
        }
    }
    // Cleared only after the search: when there is no usable choice the function has already
    // returned and the earlier results stay visible.
    m_pPictureView->clear();
    m_pPictureView->addFiles(found);
}

// --- Save as -------------------------------------------------------------------------------------

void FileSearchWidget::saveSelectedAs()
{
    const QStringList selected = m_pPictureView->selectedFiles();
    if (selected.isEmpty())
        return;
    const QString startFolder = QFileInfo(selected.first()).absolutePath();
    // Decides what the operator is asked for: a file name for a single file, a folder for several.
    // copyByCommonRule() reads the target in the same two ways.
    const bool one = selected.size() == 1;

    auto* fileDialog = new QFileDialog(nullptr, QString(), startFolder);
    fileDialog->setAcceptMode(QFileDialog::AcceptSave);
    if (one) {
        fileDialog->setFileMode(QFileDialog::AnyFile);
        fileDialog->setNameFilters(nameFilters());
    } else {
        fileDialog->setFileMode(QFileDialog::Directory);
        fileDialog->setOption(QFileDialog::ShowDirsOnly, true);
    }
    fileDialog->setItemDelegate(new KvItemDelegate(fileDialog));
    // The shell takes the file dialog as its body, so fileDialog may be used only while the shell
    // is in scope; the chosen path is read below for that reason before the function ends.
    Dialog_Base shell(fileDialog, KVLanguage::text(one ? TextSaveOneTitle : TextSaveManyTitle), nullptr);
    if (shell.exec() != 1)
        return;
    // value(0) gives an empty string for an empty list, where first() would not be allowed.
    const QString target = fileDialog->selectedFiles().value(0);
    if (target.isEmpty()) {
        if (Model_MsgHelper* helper = Model_MsgHelper::instance())
            helper->showMessage(KVLanguage::text(one ? TextNoFileName : TextNoFolder));
        return;
    }
    copyFiles(selected, target);
}

// Copies one file to a target file name, or several into a target folder. The result tells whether
// a copy was run, not whether each file arrived; it is false for an empty list and for a single
// file aimed at itself.
bool FileSearchWidget::copyByCommonRule(const QStringList& files, const QString& target)
{
    if (files.isEmpty())
        return false;
    if (files.size() == 1) {
        const QString& file = files.first();
        if (target == file)
            return false;
        QString adjusted = target;
        adjustTargetSuffix(file, adjusted);
        copyWithProgress({ file }, adjusted);
        return true;
    }
    copyWithProgress(files, target);
    return true;
}

void FileSearchWidget::adjustTargetSuffix(const QString& source, QString& target)
{
    const QString suffix = QFileInfo(source).suffix();
    const QString targetSuffix = QFileInfo(target).suffix();
    if (targetSuffix.isEmpty()) {
        target += QLatin1Char('.') + suffix;
        return;
    }
    // A non-empty suffix guarantees a dot in the name, so lastIndexOf() finds one; cutting at the
    // last dot keeps earlier ones, as in a.b.png to a.b.jpg.
    if (targetSuffix != suffix)
        target = target.left(target.lastIndexOf(QLatin1Char('.'))) + QLatin1Char('.') + suffix;
}

void FileSearchWidget::copyWithProgress(const QStringList& files, const QString& target)
{
    auto* progress = new ProgressDialog(files, target);
    progress->setObjectName(QStringLiteral("fileCopyDialog"));
    // Copying is started before the shell opens; exec() then holds the caller until the progress
    // dialog ends.
    progress->startCopy();
    Dialog_Base shell(progress, KVLanguage::text(TextCopyTitle), nullptr);
    // Takes away the title bar's close button, so the window is not dismissed by it during the
    // copy.
    shell.setCloseButtonVisible(false);
    shell.exec();
}

// --- Delete --------------------------------------------------------------------------------------

QString FileSearchWidget::deleteQuestion(int selected, int loaded)
{
    // Builds the question from an optional note on files in use and the count. With 3 selected, 3
    // loaded gives the "all" note, 2 loaded the "some" note and 0 loaded the count alone.
    QString message;
    if (loaded == selected)
        message = KVLanguage::text(TextAllLoaded);
    if (loaded < selected && loaded > 1)
        message = KVLanguage::text(TextSomeLoaded);
    // Has to come after the first test: 1 of 1 satisfies both, and this wording replaces the
    // other.
    if (loaded == selected && selected == 1)
        message = KVLanguage::text(TextTheOneLoaded);
    return message + KVLanguage::text(TextDeleteCount).arg(selected);
}

void FileSearchWidget::deleteSelected()
{
    // A copy taken before the question opens, so the files deleted are the ones that were counted
    // and asked about.
    const QStringList selected = m_pPictureView->selectedFiles();
    if (selected.isEmpty())
        return;
    const int loaded = KVTreeModel::instance()->countFilesInPlay(selected);
    auto* question = new Widget_ConfirmBox(deleteQuestion(int(selected.size()), loaded));
    Dialog_Base shell(question, KVLanguage::text(TextDeleteTitle), nullptr);
    shell.activateWindow();
    if (shell.exec() != Yes)
        return;
    // The files are deleted first, and the view is then told to drop only those that removeFiles()
    // reports as gone.
    Q_EMIT removePictrueRequest(removeFiles(selected));
}
