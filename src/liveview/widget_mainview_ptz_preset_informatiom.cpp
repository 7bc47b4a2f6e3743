/*
 * Lays out a short question over two answer buttons and turns a click on either into
 * doneRequest(), the signal by which a dialog body reports its outcome. Nothing is stored here:
 * the PTZ panel wraps the form in a Dialog_Base, runs it and compares the result with Accept
 * before it clears the preset.
 */
#include "liveview/widget_mainview_ptz_preset_informatiom.h"

#include "common/kvlanguage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kTextQuestion = 1396;
constexpr int kTextYes = 1490;
constexpr int kTextCancel = 1488;

// Gives both answers the same height, exactly 20 pixels since minimum and maximum agree, while a
// longer translated text can still widen the button beyond 100.
QPushButton* answerButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setMinimumSize(100, 20);
    button->setMaximumHeight(20);
    return button;
}
} // namespace

widget_mainview_ptz_preset_informatiom::widget_mainview_ptz_preset_informatiom(QWidget* parent)
    : Widget_DialogBase(parent)
{
    setFixedSize(291, 100);
    auto* layout = new QVBoxLayout(this);
    // Together with the stretch after the label this keeps the question centred in the space above
    // the button frame.
    layout->addStretch();
    auto* label = new QLabel(KVLanguage::text(kTextQuestion), this);
    label->setObjectName(QStringLiteral("preinflabel"));
    label->setMinimumSize(131, 31);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch();

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("preinfoframe"));
    frame->setMinimumHeight(40);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto* buttons = new QHBoxLayout(frame);
    // Created inside the frame, which the form owns, so neither button needs deleting.
    QPushButton* yes = answerButton(KVLanguage::text(kTextYes), frame);
    QPushButton* no = answerButton(KVLanguage::text(kTextCancel), frame);
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addStretch();
    buttons->addWidget(no);
    buttons->addStretch();
    layout->addWidget(frame);
    connect(yes, &QPushButton::clicked, this, &widget_mainview_ptz_preset_informatiom::additems);
    connect(no, &QPushButton::clicked, this, &widget_mainview_ptz_preset_informatiom::cancel);
    // Named after the form is built, as every dialog's push buttons, for the style sheet.
    yes->setObjectName(QStringLiteral("pushbutton"));
    no->setObjectName(QStringLiteral("pushbutton"));
}

widget_mainview_ptz_preset_informatiom::~widget_mainview_ptz_preset_informatiom() = default;

void widget_mainview_ptz_preset_informatiom::additems()
{
    // The null pointer stands for "no result object"; the answer is in the code alone.
    Q_EMIT doneRequest(Accept, nullptr);
}

void widget_mainview_ptz_preset_informatiom::cancel()
{
    Q_EMIT doneRequest(Cancel, nullptr);
}
