/*
 * Builds a page with seven category ticks and one tick for all of them, and sends the choice to
 * the recorder as one 12-byte record. Two slots keep the ticks in step: a click on the upper box
 * sets the seven, and a click on one of the seven works out the upper box again. Loading asks the
 * recorder for nothing and only sets the tracking state, so the boxes keep what they show until
 * the operator changes them.
 */
#include "remoteconfig/pages/loaddefaultpage.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int ParamIdFactoryDefaults = 521;
// Four bytes of size, seven category bytes at offsets 4 to 10, and one last byte that stays zero.
constexpr int RecordSize = 12;
constexpr int OffsetCategories = 4;
constexpr int TextTitle = 244;
constexpr int TextAll = 245;
// Category i takes text 246 + i, so the seven texts 246 to 252 have to stay consecutive and in the
// order of the record's bytes.
constexpr int TextFirstCategory = 246;

} // namespace

void LoadDefaultPage::install()
{
    RemoteSetWidget::setPageFactory(
        LoadDefault, [](RemoteSetWidget* frame) -> ParamDlg* { return new LoadDefaultPage(frame); });
}

LoadDefaultPage::LoadDefaultPage(QWidget* parent)
    : ParamDlg(parent)
    , m_record(RecordSize, '\0')
{
    setObjectName(QStringLiteral("pageWidget"));
    m_pInfoLabel->setText(KVLanguage::text(TextTitle));

    m_pAllBox = new ParamTracking::CheckBox(this);
    m_pAllBox->setText(KVLanguage::text(TextAll));
    auto* top = new QHBoxLayout;
    top->addSpacing(15);
    top->addWidget(m_pAllBox);
    top->addStretch();

    auto* group = new QGroupBox(this);
    group->setFixedHeight(260);
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    for (int i = 0; i < CategoryCount; ++i) {
        auto* box = new ParamTracking::CheckBox(group);
        box->setText(KVLanguage::text(TextFirstCategory + i));
        column->addWidget(box);
        connect(box, &QCheckBox::clicked, this, &LoadDefaultPage::selectOther);
        m_boxes[size_t(i)] = box;
    }
    column->addSpacing(20);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addSpacing(90);
    groupLayout->addLayout(column);
    groupLayout->addStretch();
    connect(m_pAllBox, &QCheckBox::clicked, this, &LoadDefaultPage::selectAll);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addSpacing(6);
    layout->addWidget(m_pInfoLabel);
    layout->addSpacing(60);
    layout->addLayout(top);
    layout->addWidget(group);
    layout->addStretch();
}

void LoadDefaultPage::selectAll()
{
    const bool on = m_pAllBox->isChecked();
    for (ParamTracking::CheckBox* box : m_boxes) {
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }
}

// The upper box is ticked only while all seven are, so clearing a single category clears it too.
void LoadDefaultPage::selectOther()
{
    bool all = true;
    for (ParamTracking::CheckBox* box : m_boxes)
        all = all && box->isChecked();
    const QSignalBlocker blocker(m_pAllBox);
    m_pAllBox->setChecked(all);
}

int LoadDefaultPage::loadParams()
{
    paramTrackingState().tracking = 1;
    return 0;
}

int LoadDefaultPage::saveParams()
{
    if (!m_pContext)
        return 1;
    // Starting from zeros on each save keeps a tick of an earlier Apply out of the record.
    m_record.fill('\0');
    RecordFields::setU32(m_record, 0, RecordSize);
    for (int i = 0; i < CategoryCount; ++i)
        RecordFields::setU8(m_record, OffsetCategories + i, m_boxes[size_t(i)]->isChecked() ? 1 : 0);
    return ParamRequests::set(m_handle, ParamIdFactoryDefaults, m_record.constData(), nullptr, 0);
}
