/*
 * Runs a three-step wizard with two stacked pages: the first page serves the welcome step, and the
 * second serves both later steps. Next and Previous change the step counter, tell the second page
 * which part to show by signal, and then refresh the buttons. The buttons' visibility keeps the
 * counter within its range, so updateButtons has to follow each change of step.
 */
#include "devicemanagement/widget_wizard.h"

#include "common/kvlanguage.h"
#include "devicemanagement/widget_wizard_1234.h"
#include "devicemanagement/widget_wizard_first.h"
#include "users/kvuser.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kTextTitle = 1185;
constexpr int kTextPrevious = 1186;
constexpr int kTextNext = 1187;
constexpr int kTextFinish = 1188;
constexpr int kTextCancel = 1488;

// Import and Completed share stack page 1, which numbers its own parts from 0; hence the step
// minus one in showStepRequest.
enum Step { Welcome = 0, Import = 1, Completed = 2 };
} // namespace

Widget_Wizard::Widget_Wizard(QWidget* parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_Wizard"));
    setFixedSize(900, 660);
    auto* column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    m_pMainContent = new QStackedWidget(this);
    m_pMainContent->setObjectName(QStringLiteral("m_pMainContent"));
    column->addWidget(m_pMainContent);
    m_pBottom = new QWidget(this);
    m_pBottom->setObjectName(QStringLiteral("m_pBottom"));
    m_pBottom->setStyleSheet(QString());
    m_pBottom->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(m_pBottom);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->addSpacerItem(new QSpacerItem(604, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto button = [this, row](const char* name) {
        auto* b = new QPushButton(m_pBottom);
        // The object name is the style sheet's selector; the accessible name tells them apart.
        b->setAccessibleName(QLatin1String(name));
        b->setObjectName(QStringLiteral("pushbutton"));
        b->setFixedHeight(25);
        row->addWidget(b);
        return b;
    };
    m_pBtnPrevious = button("m_pBtnPrevious");
    m_pBtnNext = button("m_pBtnNext");
    m_pBtnCancel = button("m_pBtnCancel");
    column->addWidget(m_pBottom);

    m_first = new Widget_Wizard_First(this);
    m_steps = new Widget_Wizard_1234(this);
    // The order of insertion fixes the stack indexes: next() relies on the steps page being index
    // 1.
    m_pMainContent->addWidget(m_first);
    m_pMainContent->addWidget(m_steps);

    connect(this, &Widget_Wizard::showStepRequest, m_steps, &Widget_Wizard_1234::showStep);
    connect(m_pBtnNext, &QPushButton::clicked, this, &Widget_Wizard::next);
    connect(m_pBtnPrevious, &QPushButton::clicked, this, &Widget_Wizard::previous);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &Widget_Wizard::cancel);
    updateButtons();

    setWindowTitle(KVLanguage::text(kTextTitle));
    m_pBtnPrevious->setText(KVLanguage::text(kTextPrevious));
    m_pBtnNext->setText(KVLanguage::text(kTextNext));
    m_pBtnCancel->setText(KVLanguage::text(kTextCancel));
}

Widget_Wizard::~Widget_Wizard() = default;

// True only for a super user whose login count is exactly 1; a count of 0 or 2, or a null user,
// gives false.
bool Widget_Wizard::opensAtLogin(const KVUser* user)
{
    return user && user->Type == KVUserType_Super && user->LoginTimes == 1;
}

// From step 0 the stack flips to page 1 without a signal. From step 1 the counter becomes 2 and
// showStepRequest(1) goes out.
void Widget_Wizard::next()
{
    ++currentStep;
    if (currentStep == Import)
        m_pMainContent->setCurrentIndex(1);
    else
        Q_EMIT showStepRequest(currentStep - 1);
    updateButtons();
}

void Widget_Wizard::previous()
{
    // Previous is visible only on the last step, so this goes from 2 to 1 and requests part 0; the
    // welcome page is not reached again.
    --currentStep;
    Q_EMIT showStepRequest(currentStep - 1);
    updateButtons();
}

void Widget_Wizard::cancel()
{
    // The result is Cancel on the last step as well, where the same button carries the finish
    // text.
    Q_EMIT doneRequest(Cancel, nullptr);
}

void Widget_Wizard::updateButtons()
{
    switch (currentStep) {
    case Welcome:
        m_pBtnPrevious->hide();
        m_pBtnCancel->setText(KVLanguage::text(kTextCancel));
        break;
    case Import:
        m_pBtnPrevious->hide();
        // Needed on the way back from the last step, which hides Next.
        m_pBtnNext->show();
        m_pBtnCancel->setText(KVLanguage::text(kTextCancel));
        break;
    case Completed:
        m_pBtnPrevious->show();
        m_pBtnNext->hide();
        m_pBtnCancel->setText(KVLanguage::text(kTextFinish));
        break;
    default:
        break;
    }
}
