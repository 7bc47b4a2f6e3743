/*
 * Builds a one-row search bar in code, a line edit followed by a small icon button, and turns a
 * click on that button into a signal. The constructor makes both children and wires the click to
 * searchBtnClicked, which reads the edit at that moment and emits searchRequest. No copy of the
 * text is kept between clicks, so whatever the edit holds then is what gets searched.
 */
#include "widgets/widget_searchbox.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int TextSearchPrompt = 1166;
}

Widget_SearchBox::Widget_SearchBox(QWidget* parent)
    : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_SearchBox"));
    resize(205, 32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    setMinimumSize(0, 0);
    // 16777215 is Qt's QWIDGETSIZE_MAX: the width is unlimited and only the height is capped, at
    // 32.
    setMaximumSize(16777215, 32);
    QFont boxFont = font();
    boxFont.setPointSize(13);
    setFont(boxFont);

    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSizeConstraint(QLayout::SetDefaultConstraint);

    m_searchEdt = new QLineEdit(this);
    m_searchEdt->setObjectName(QStringLiteral("searchEdt"));
    QSizePolicy editPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    editPolicy.setHorizontalStretch(1);
    editPolicy.setVerticalStretch(1);
    m_searchEdt->setSizePolicy(editPolicy);
    m_searchEdt->setMinimumHeight(25);
    m_searchEdt->setAutoFillBackground(false);
    // With stretch 1 against the button's 0, the edit takes all the spare width.
    m_layout->addWidget(m_searchEdt, 1);

    m_searchBtn = new QPushButton(this);
    m_searchBtn->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_searchBtn->setBaseSize(20, 0);
    m_searchBtn->setAutoFillBackground(false);
    m_layout->addWidget(m_searchBtn);

    m_searchBtn->setObjectName(QStringLiteral("searchBtn"));
    m_searchBtn->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("serch"))));
    m_searchBtn->setIconSize(QSize(14, 14));
    connect(m_searchBtn, &QPushButton::clicked, this, &Widget_SearchBox::searchBtnClicked);

    // The prompt is the edit's text, not a placeholder: clicking at once searches for it.
    m_searchEdt->setText(KVLanguage::text(TextSearchPrompt));
}

void Widget_SearchBox::searchBtnClicked()
{
    // Only a zero-length text is dropped; the text is not trimmed, so one made of blanks is still
    // sent.
    const QString text = m_searchEdt->text();
    if (!text.isEmpty())
        Q_EMIT searchRequest(text);
}
