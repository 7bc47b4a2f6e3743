/*
 * Lays out three check boxes in a row, all ticked at the start. It filters nothing itself: the
 * owner reads the boxes and connects to them.
 */
#include "alarm/widget_statusbottom.h"

#include "common/kvlanguage.h"

#include <QCheckBox>
#include <QHBoxLayout>

Widget_StatusBottom::Widget_StatusBottom(QWidget* parent)
    : QFrame(parent)
    , m_pMotionBox(new QCheckBox(KVLanguage::text(1174), this))
    , m_pVideoLossBox(new QCheckBox(KVLanguage::text(1175), this))
    , m_pAlarmInputBox(new QCheckBox(KVLanguage::text(1176), this))
    , m_pLayout(new QHBoxLayout(this))
{
    for (QCheckBox* box : { m_pMotionBox, m_pVideoLossBox, m_pAlarmInputBox }) {
        box->setChecked(true);
        m_pLayout->addWidget(box);
    }
    m_pLayout->addStretch();
    m_pLayout->setContentsMargins(10, 10, 10, 10);
    m_pLayout->setSpacing(10);
    m_pLayout->setSizeConstraint(QLayout::SetMinimumSize);
    // The margins of 10 above and below leave 20 of these 40 pixels for the boxes.
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}
