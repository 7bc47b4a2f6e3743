/*
 * Builds a small dialog body in code: a line of text, a percent bar and a cancel button. The bar
 * alone holds the percent, so progress() reads back what setProgress() stored there. A click on
 * the button only emits doneRequest(Cancel); the body itself neither closes anything nor stops a
 * download.
 */
#include "app/cappupdateprogress.h"

#include "common/kvlanguage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

CAppUpdateProgress::CAppUpdateProgress(QWidget* parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("CAppUpdateProgress"));
    setMinimumSize(400, 100);
    resize(400, 102);

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    verticalLayout->addWidget(m_label);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 100);
    verticalLayout->addWidget(m_progressBar);
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_cancelButton = new QPushButton(this);
    m_cancelButton->setObjectName(QStringLiteral("pushButton"));
    horizontalLayout->addWidget(m_cancelButton);
    verticalLayout->addLayout(horizontalLayout);

    m_label->setText(KVLanguage::text(1658));
    m_cancelButton->setText(KVLanguage::text(1488));
    // A new bar holds -1, below its range, until a value is set; this makes progress() start at 0.
    m_progressBar->setValue(0);
    m_cancelButton->setMinimumWidth(80);
    connect(m_cancelButton, &QPushButton::clicked, this, &CAppUpdateProgress::OnClickCancel);
}

void CAppUpdateProgress::setProgress(int percent)
{
    // The bar ignores values outside 0 to 100: after 40, a call with 101 leaves it at 40.
    m_progressBar->setValue(percent);
}

int CAppUpdateProgress::progress() const
{
    return m_progressBar->value();
}

void CAppUpdateProgress::OnClickCancel()
{
    Q_EMIT doneRequest(Cancel, nullptr);
}
