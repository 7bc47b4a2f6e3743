/*
 * Keeps ten numbered buttons, a spin box and a page count label in step with one current page. A
 * click, a spin box entry and setCurrentPage() for an existing page all end in a number button
 * being checked; sendSelectPageIndex() then stores the page and emits pageIndexChanged. The slots
 * that turn the group relabel the buttons and leave the current page as it is. After a change of
 * labels or count, updateButtons() has to run, because it sets visibility, widths and the checked
 * button.
 */
#include "localplayback/pagebuttonbox.h"

#include "common/kvlanguage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

constexpr int TextFirst = 398;
constexpr int TextLast = 399;
constexpr int TextPageCount = 400;

int digits(int number)
{
    return int(QString::number(number).size());
}

} // namespace

PageButtonBox::PageButtonBox(QWidget* parent)
    : QWidget(parent)
{
    m_firstButton = new QPushButton(KVLanguage::text(TextFirst), this);
    m_firstButton->setFixedSize(50, 20);
    m_lastButton = new QPushButton(KVLanguage::text(TextLast), this);
    m_lastButton->setFixedSize(50, 20);
    m_previousButton = new QPushButton(QStringLiteral("<"), this);
    m_previousButton->setFixedSize(20, 20);
    m_nextButton = new QPushButton(QStringLiteral(">"), this);
    m_nextButton->setFixedSize(20, 20);
    for (int i = 0; i < ButtonsPerGroup; ++i) {
        auto* button = new QPushButton(QString::number(i + 1), this);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setFixedSize(20, 20);
        m_pageButtons[size_t(i)] = button;
    }
    m_pageCountLabel = new QLabel(KVLanguage::text(TextPageCount), this);
    m_pageSpinBox = new QSpinBox(this);
    m_pageSpinBox->setFixedHeight(20);
    m_pageSpinBox->setRange(1, 1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(m_firstButton);
    layout->addWidget(m_previousButton);
    layout->addSpacing(5);
    for (QPushButton* button : m_pageButtons)
        layout->addWidget(button);
    layout->addSpacing(5);
    layout->addWidget(m_nextButton);
    layout->addWidget(m_lastButton);
    layout->addSpacing(5);
    layout->addWidget(m_pageSpinBox);
    layout->addWidget(m_pageCountLabel);

    connect(m_firstButton, &QPushButton::clicked, this, &PageButtonBox::turnToFirst);
    connect(m_previousButton, &QPushButton::clicked, this, &PageButtonBox::turnToPreviousOrNext);
    connect(m_nextButton, &QPushButton::clicked, this, &PageButtonBox::turnToPreviousOrNext);
    connect(m_lastButton, &QPushButton::clicked, this, &PageButtonBox::turnToLast);
    connect(m_pageSpinBox, &QSpinBox::valueChanged, this, &PageButtonBox::doSpinBoxValueChanged);
    // Uses toggled and not clicked, so that setChecked() in updateButtons() takes the same path as
    // a user's click.
    for (QPushButton* button : m_pageButtons)
        connect(button, &QPushButton::toggled, this, &PageButtonBox::sendSelectPageIndex);
    // With a page count of 0 this hides all the controls until setPageCount() brings pages.
    updateButtons();
}

PageButtonBox::~PageButtonBox() = default;

// The button's text is the only record of its page number, so it must stay a plain decimal number.
int PageButtonBox::numberOf(const QPushButton* button) const
{
    return button->text().toInt();
}

int PageButtonBox::firstShownNumber() const
{
    return numberOf(m_pageButtons.front());
}

void PageButtonBox::showGroup(int group)
{
    for (int i = 0; i < ButtonsPerGroup; ++i)
        m_pageButtons[size_t(i)]->setText(QString::number(group * ButtonsPerGroup + i + 1));
}

void PageButtonBox::updatePageCountLabel()
{
    m_pageCountLabel->setText(
        KVLanguage::text(TextPageCount).replace(QStringLiteral("%1"), QString::number(m_pageCount)));
}

void PageButtonBox::fitSpinBoxWidth()
{
    m_pageSpinBox->setFixedWidth(5 * digits(m_pageSpinBox->value()) + 25);
}

void PageButtonBox::updateButtons()
{
    const int first = firstShownNumber();
    const bool before = first != 1;
    m_firstButton->setVisible(before);
    m_previousButton->setVisible(before);
    for (QPushButton* button : m_pageButtons)
        button->setVisible(numberOf(button) <= m_pageCount);
    const bool after = numberOf(m_pageButtons.back()) < m_pageCount;
    m_nextButton->setVisible(after);
    m_lastButton->setVisible(after);
    if (m_pageCount > 0) {
        updatePageCountLabel();
        m_pageCountLabel->setVisible(true);
        m_pageSpinBox->setVisible(true);
    } else {
        m_pageCountLabel->setVisible(false);
        m_pageSpinBox->setVisible(false);
    }
    // A number of one digit gives 20 pixels, one of three digits 30.
    for (QPushButton* button : m_pageButtons)
        button->setFixedWidth(5 * digits(numberOf(button)) + 15);
    fitSpinBoxWidth();
    // The current page's button is checked only while its group is on show. With page 23 and first
    // number 21 both divisions give 2, and 22 % 10 picks the third button.
    if (m_curPage > 0 && (first - 1) / ButtonsPerGroup == (m_curPage - 1) / ButtonsPerGroup) {
        // Checking emits toggled() when the button was not checked yet; the page then follows.
        m_pageButtons[size_t((m_curPage - 1) % ButtonsPerGroup)]->setChecked(true);
    }
}

// Without this, a button would stay checked after its label changed: with page 3 current and 11 to
// 20 on show, the button reading 13 would look selected. It also lets the next setChecked(true)
// emit toggled() again for the same page.
void PageButtonBox::uncheckCurrentButton()
{
    if (m_curPage <= 0)
        return;
    // An auto-exclusive button cannot be unchecked while it is exclusive.
    QPushButton* button = m_pageButtons[size_t((m_curPage - 1) % ButtonsPerGroup)];
    const QSignalBlocker blocker(button);
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

void PageButtonBox::setPageCount(int pageCount)
{
    m_pageCount = qMax(pageCount, 0);
    if (pageCount > 0 && m_curPage == 0)
        m_curPage = 1;
    if (m_curPage > m_pageCount)
        m_curPage = m_pageCount;
    // Changing the range can change the spin box's value, and valueChanged then runs
    // setCurrentPage() before this method goes on. If the count drops from 25 to 5 on page 23, the
    // value becomes 5 and setCurrentPage(4) shows 1 to 10 with 5 checked. m_pageCount must
    // therefore be set before, as setCurrentPage() clamps against it.
    m_pageSpinBox->setMaximum(m_pageCount);
    if (m_pageCount > 0)
        m_pageSpinBox->setMinimum(1);
    updateButtons();
}

void PageButtonBox::setCurrentPage(int index)
{
    uncheckCurrentButton();
    // From 0-based to 1-based and into range: -1 gives 0, and 99 with 25 pages gives 25.
    m_curPage = qMax(0, qMin(index + 1, m_pageCount));
    showGroup(m_curPage > 0 ? (m_curPage - 1) / ButtonsPerGroup : 0);
    updateButtons();
}

void PageButtonBox::doSpinBoxValueChanged(int value)
{
    setCurrentPage(value - 1);
}

void PageButtonBox::sendSelectPageIndex(bool checked)
{
    // Auto-exclusive buttons also emit toggled(false) for the one that loses the check; only the
    // newly checked one counts.
    if (!checked)
        return;
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button || std::find(m_pageButtons.begin(), m_pageButtons.end(), button) == m_pageButtons.end())
        return;
    const int number = numberOf(button);
    // After a click, directly connected receivers run before m_curPage changes, so they must use
    // the argument and not currentPage().
    Q_EMIT pageIndexChanged(number - 1);
    m_curPage = number;
    updatePageCountLabel();
    {
        // Without the blocker a click would announce its page twice: valueChanged would run
        // setCurrentPage(), which unchecks the button and checks it again.
        const QSignalBlocker blocker(m_pageSpinBox);
        m_pageSpinBox->setValue(m_curPage);
    }
    fitSpinBoxWidth();
}

void PageButtonBox::turnToPreviousOrNext()
{
    const int first = firstShownNumber();
    // The first number is 10 * group + 1, so 21 gives group 2 without subtracting 1.
    int group = first / ButtonsPerGroup;
    // The direction comes from sender(); a call from anything but the previous button counts as
    // next.
    if (sender() == m_previousButton) {
        if (first < ButtonsPerGroup)
            return;
        group -= 1;
    } else {
        if (first >= m_pageCount)
            return;
        group += 1;
    }
    showGroup(group);
    uncheckCurrentButton();
    updateButtons();
}

void PageButtonBox::turnToFirst()
{
    showGroup(0);
    uncheckCurrentButton();
    updateButtons();
}

void PageButtonBox::turnToLast()
{
    // The subtraction matters for full groups: 30 pages give group 2, numbers 21 to 30, where 30 /
    // 10 would give an empty group.
    showGroup(m_pageCount > 0 ? (m_pageCount - 1) / ButtonsPerGroup : 0);
    uncheckCurrentButton();
    updateButtons();
}
