/*
 * Shows the wizard's progress as two numbered images with captions and an arrow between them.
 * setCurrentIndex() hands the step to setNum() and setArrow(), which choose among images loaded
 * once in the constructor and record the state as a property on each label. Images and label lists
 * must therefore be filled before either method runs.
 */
#include "devicemanagement/widget_wizard_step.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
constexpr int kTextImport = 1213;
constexpr int kTextCompleted = 1214;

QPixmap stepImage(const char* name)
{
    return QPixmap(Model_ServiceLocator::iconPath(QLatin1String(name)))
        .scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
} // namespace

Widget_Wizard_Step::Widget_Wizard_Step(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Widget_Wizard_Step"));
    resize(677, 40);
    setFixedHeight(40);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(10);

    // Each call appends to the row at once, so the order of the calls is the order on screen.
    auto label = [this, row](const char* name, const QString& text = QString()) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        row->addWidget(l);
        return l;
    };
    QLabel* first = label("m_pLabel2");
    label("m_pImport", KVLanguage::text(kTextImport));
    QLabel* arrow = label("m_pArrow2");
    QLabel* second = label("m_pLabel4");
    label("m_pCompleted", KVLanguage::text(kTextCompleted));
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    // Needs one image per number label, because setNum() uses the same position for both lists.
    m_reached = { stepImage("1-w"), stepImage("2-w") };
    m_notReached = stepImage("2-b");
    m_arrowPassed = stepImage("arrow-w");
    m_arrowAhead = stepImage("arrow-b");
    m_numberLabels = { first, second };
    m_arrowLabels = { arrow };
    setNum(0);
    setArrow(0);
}

Widget_Wizard_Step::~Widget_Wizard_Step() = default;

void Widget_Wizard_Step::setCurrentIndex(int index)
{
    setNum(index);
    setArrow(index);
}

// At index 0 only the first number is reached; at index 1 both are.
void Widget_Wizard_Step::setNum(int index)
{
    for (int i = 0; i < m_numberLabels.size(); ++i) {
        // The first step is always reached, so only later ones show the not-reached image.
        const QPixmap& image = i <= index ? m_reached.at(i) : m_notReached;
        m_numberLabels.at(i)->setPixmap(image);
        m_numberLabels.at(i)->setProperty("reached", i <= index);
    }
}

// Arrow i leads from step i to step i + 1, so it counts as passed only when i is below the index:
// ahead at index 0, passed at index 1.
void Widget_Wizard_Step::setArrow(int index)
{
    for (int i = 0; i < m_arrowLabels.size(); ++i) {
        m_arrowLabels.at(i)->setPixmap(i < index ? m_arrowPassed : m_arrowAhead);
        m_arrowLabels.at(i)->setProperty("passed", i < index);
    }
}
