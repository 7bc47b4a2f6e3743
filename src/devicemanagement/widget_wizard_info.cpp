/*
 * Shows picture, title and explanation of one step, taken from a table with one row per step. The
 * constructor creates the labels and then selects step 0, so the header is filled before any
 * signal arrives. Texts are looked up anew at each change of step.
 */
#include "devicemanagement/widget_wizard_info.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// One row of the table: an icon name for iconPath() and numbers of language texts.
struct StepLook
{
    const char* icon;
    int title;
    int text;
    int moreText; // 0: none
};
constexpr StepLook kSteps[] = {
    { "importgroup", 1208, 1210, 1211 },
    { "device", 1209, 1212, 0 },
};
// Computed from the table, 2 at present, so an added row extends the range that setCurrentIndex()
// accepts.
constexpr int kStepCount = int(sizeof kSteps / sizeof kSteps[0]);
} // namespace

Widget_Wizard_Info::Widget_Wizard_Info(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Widget_Wizard_Info"));
    resize(739, 80);
    setFixedHeight(80);
    setStyleSheet(QString());
    auto* row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    // Read first so that the style's own right margin survives the call below.
    const QMargins defaults = row->contentsMargins();
    row->setContentsMargins(9, 0, defaults.right(), 0);
    m_pIcon = new QLabel(this);
    m_pIcon->setObjectName(QStringLiteral("m_pIcon"));
    row->addWidget(m_pIcon);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(6, 6, 6, 6);
    m_pTitle = new QLabel(this);
    m_pTitle->setObjectName(QStringLiteral("m_pTitle"));
    m_pInfo = new QLabel(this);
    m_pInfo->setObjectName(QStringLiteral("m_pInfo"));
    m_pInfo->setMinimumSize(0, 0);
    // The import step's two sentences do not fit one line of the header.
    m_pInfo->setWordWrap(true);
    m_pInfo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    texts->addWidget(m_pTitle);
    texts->addWidget(m_pInfo);
    row->addLayout(texts);
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    setCurrentIndex(0);
}

Widget_Wizard_Info::~Widget_Wizard_Info() = default;

void Widget_Wizard_Info::setCurrentIndex(int index)
{
    // An index outside the table leaves labels and m_index unchanged.
    if (index < 0 || index >= kStepCount)
        return;
    const StepLook& look = kSteps[index];
    m_pIcon->setPixmap(QPixmap(Model_ServiceLocator::iconPath(QLatin1String(look.icon)))
                           .scaled(60, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_pTitle->setText(KVLanguage::text(look.title));
    QString text = KVLanguage::text(look.text);
    // Joined without a separator, so any space between the two sentences must come from the texts.
    // Step 0 joins 1210 and 1211; step 1 shows 1212 alone.
    if (look.moreText)
        text += KVLanguage::text(look.moreText);
    m_pInfo->setText(text);
    m_index = index;
}
