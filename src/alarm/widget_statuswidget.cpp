/*
 * Shows the shared alarm model in a table above three type boxes and acts on clicks in two of its
 * columns. A changed box rebuilds the list of wanted types and hands it to the model, so the view
 * itself filters nothing. A click is followed from the cell to the alarm behind its row, and from
 * there to a picture window or the local player. The picture viewer comes from a function
 * installed from outside.
 */
#include "alarm/widget_statuswidget.h"

#include "alarm/kvalarmrowsmodel.h"
#include "alarm/kvalarmtableview.h"
#include "alarm/model_alarm.h"
#include "alarm/model_alarms.h"
#include "alarm/widget_statusbottom.h"
#include "common/filesearch.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "widgets/dialog_base.h"
#include "widgets/kvbuttonitemdelegate.h"
#include "widgets/kvitemdelegate.h"
#include "widgets/model_msghelper.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Both must match the model's column order, since clicked() chooses its action by these numbers.
constexpr int kPictureColumn = 6;
constexpr int kRecordColumn = 7;

// Shared by all instances; while it is null, openPicture() opens no window.
Widget_StatusWidget::PictureViewerMaker g_pictureViewerMaker = nullptr;

} // namespace

Widget_StatusWidget::Widget_StatusWidget(QWidget* parent)
    : QWidget(parent)
    , alarmView(new KVAlarmTableView(this))
    , m_pLayout(new QVBoxLayout(this))
    , m_pStack(new QStackedWidget(this))
    , m_pBottom(new Widget_StatusBottom(this))
{
    // The model is set before the widths below, because a header ignores widths for columns it
    // does not have yet.
    if (Model_Alarms* alarms = Model_ServiceLocator::alarmsModel())
        alarmView->setModel(alarms->itemModel);
    alarmView->setSelectionBehavior(QAbstractItemView::SelectRows);
    alarmView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    alarmView->setItemDelegate(new KvItemDelegate(alarmView));
    alarmView->setItemDelegateForColumn(kPictureColumn, new KvButtonItemDelegate(alarmView));
    alarmView->setShowGrid(false);
    alarmView->setWordWrap(false);
    alarmView->setSortingEnabled(true);
    alarmView->verticalHeader()->hide();
    alarmView->horizontalHeader()->setStretchLastSection(true);
    alarmView->horizontalHeader()->setHighlightSections(false);
    alarmView->horizontalHeader()->setSortIndicatorShown(true);
    alarmView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    alarmView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Starting widths for columns 0 to 7; setColumnWidth() later replaces those of 0 to 5.
    const int widths[] = { 40, 30, 30, 30, 30, 30, 130, 130 };
    for (int column = 0; column < int(std::size(widths)); ++column)
        alarmView->setColumnWidth(column, widths[column]);
    connect(alarmView, &QAbstractItemView::clicked, this, &Widget_StatusWidget::clicked);

    m_pStack->addWidget(alarmView);
    m_pStack->setCurrentIndex(0);
    m_pLayout->addWidget(m_pStack);
    m_pLayout->addWidget(m_pBottom);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);

    // Connected after the boxes got their first ticks, so building the widget sets no filter.
    for (QCheckBox* box :
        { m_pBottom->m_pMotionBox, m_pBottom->m_pVideoLossBox, m_pBottom->m_pAlarmInputBox })
        connect(box, &QCheckBox::stateChanged, this, &Widget_StatusWidget::stateChanged);
}

void Widget_StatusWidget::setCurrentIndex(int index)
{
    m_pStack->setCurrentIndex(index);
}

void Widget_StatusWidget::setColumnWidth()
{
    for (int column = 0; column <= 5; ++column)
        alarmView->setColumnWidth(column, 130);
    // 130 px holds a full date and time only in narrow fonts; the time column grows to its text
    // rather than breaking it over two lines of a one-line row.
    const int timeWidth = alarmView->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16;
    // If the sample text is 140 pixels wide, 140 + 16 = 156 exceeds 130 and column 0 gets 156; at
    // 110 the sum is 126 and it keeps 130.
    if (timeWidth > 130)
        alarmView->setColumnWidth(0, timeWidth);
}

void Widget_StatusWidget::stateChanged(int state)
{
    // Every change reads all three boxes again, so the state of the one that changed is not
    // needed. With none ticked, an empty list is passed.
    Q_UNUSED(state);
    QVector<int> types;
    if (m_pBottom->m_pMotionBox->isChecked())
        types.append(KVAlarmTypeMotion);
    if (m_pBottom->m_pVideoLossBox->isChecked())
        types.append(KVAlarmTypeVideoLoss);
    if (m_pBottom->m_pAlarmInputBox->isChecked())
        types.append(KVAlarmTypeInput);
    if (Model_Alarms* alarms = Model_ServiceLocator::alarmsModel())
        alarms->setFilter(types);
    setColumnWidth();
}

void Widget_StatusWidget::clicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // The alarm pointer is looked up in column 0, whichever cell was clicked; sibling() stays in
    // the row as the view shows it, also after sorting.
    const QModelIndex first = index.sibling(index.row(), 0);
    auto* alarm = static_cast<Model_Alarm*>(first.data(Model_Alarms::AlarmPointerRole).value<void*>());
    if (!alarm)
        return;
    if (index.column() == kPictureColumn && !alarm->capturePath.isEmpty()) {
        openPicture(alarm->capturePath);
    } else if (index.column() == kRecordColumn && !alarm->recordPath.isEmpty()) {
        Model_MsgHelper::openInLocalPlayer(
            alarm->recordPath, FileSearch::dateTimeToMicroseconds(alarm->time));
    }
}

void Widget_StatusWidget::installPictureViewerMaker(PictureViewerMaker maker)
{
    g_pictureViewerMaker = maker;
}

void Widget_StatusWidget::openPicture(const QString& path)
{
    // The stored path is used as it is; separators are made native only for the eye.
    const QFileInfo file(path);
    if (!file.exists()) {
        if (Model_MsgHelper* helper = Model_ServiceLocator::msgHelper()) {
            helper->showMessage(KVLanguage::text(1179));
            helper->showMessage(QDir::toNativeSeparators(path));
            helper->showMessage(KVLanguage::text(1180));
        }
        return;
    }
    if (!g_pictureViewerMaker)
        return;
    QWidget* viewer = g_pictureViewerMaker(file.absoluteFilePath());
    auto* dialog = new Dialog_Base(viewer, KVLanguage::text(1178), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    // The shell sizes itself to its body; this viewer has a fixed size of its own instead.
    dialog->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    dialog->setFixedSize(800, 600);
    // Each picture gets a window of its own. This guarded pointer follows the newest and turns
    // null when that window is deleted on closing.
    m_pictureDialog = dialog;
    dialog->show();
}
