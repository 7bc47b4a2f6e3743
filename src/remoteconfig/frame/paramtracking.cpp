/*
 * Decides which control signals count as user edits and carries them from the control to its page
 * and from the page to the dialog body. Each control connects its own signal in its constructor;
 * the slot tests the shared tracking flag, except in Slider, which goes by its own pointer flag,
 * and then calls reportChange. Targets are found by object name while walking up the parents, so a
 * renamed page or body is no longer reached. The events are posted, not sent, so the receiver acts
 * only after control is back in the event loop.
 */
#include "remoteconfig/frame/paramtracking.h"

#include "common/kvlanguage.h"

#include <QCoreApplication>
#include <QToolTip>

namespace {

constexpr int TextLimitBefore = 221;
constexpr int TextLimitAfter = 222;
constexpr int ControlWalkLimit = 10;
constexpr int PageWalkLimit = 5;

const QString PageName = QStringLiteral("pageWidget");
const QString BodyName = QStringLiteral("remotesetWidget");

bool tracking()
{
    return paramTrackingState().tracking != 0;
}

} // namespace

ParamTrackingState& paramTrackingState()
{
    // One instance, built at the first call, serves the whole process; controls, pages and the
    // dialog body all read and write it without a lock.
    static ParamTrackingState state;
    return state;
}

bool ParamTrackingState::anyDirty() const
{
    for (quint8 byte : dirty) {
        if (byte)
            return true;
    }
    return false;
}

void ParamTrackingState::setDirty(int page, bool on)
{
    // An index outside 0 to 36 changes nothing, which covers the -1 of a page without an index.
    if (page >= 0 && page < RemoteConfigPageCount)
        dirty[size_t(page)] = on ? 1 : 0;
}

namespace ParamTracking {

QWidget* reportChange(QWidget* control)
{
    QWidget* widget = control ? control->parentWidget() : nullptr;
    for (int step = 0; widget && step < ControlWalkLimit; ++step, widget = widget->parentWidget()) {
        if (widget->objectName() == PageName) {
            // The event queue takes ownership of the event, so it must come from new and is not
            // deleted here.
            QCoreApplication::postEvent(widget, new ParamChangedEvent);
            return widget;
        }
        if (widget->objectName() == BodyName)
            return nullptr;
    }
    return nullptr;
}

QWidget* reportPageDirty(QWidget* page)
{
    if (!page)
        return nullptr;
    QWidget* window = page->window();
    QWidget* widget = page->parentWidget();
    for (int step = 0; widget && step < PageWalkLimit; ++step, widget = widget->parentWidget()) {
        if (widget->objectName() == BodyName) {
            QCoreApplication::postEvent(widget, new PageDirtyEvent);
            return widget;
        }
        // The window has already been tested for the name at this point, so a body that is itself
        // the window is still found.
        if (widget == window)
            break;
    }
    return nullptr;
}

CheckBox::CheckBox(QWidget* parent)
    : QCheckBox(parent)
{
    // clicked is not emitted by setChecked, so filling the box from a record never reaches the
    // slot.
    connect(this, &QCheckBox::clicked, this, &CheckBox::doClicked);
}

bool CheckBox::event(QEvent* event)
{
    QCheckBox::event(event);
    if (event->type() == QEvent::Enter)
        paramTrackingState().checkBoxPointer = 1;
    else if (event->type() == QEvent::Leave)
        paramTrackingState().checkBoxPointer = 0;
    return false;
}

void CheckBox::doClicked()
{
    // A keyboard toggle with the pointer elsewhere is not the user's edit of this page.
    if (tracking() && paramTrackingState().checkBoxPointer)
        reportChange(this);
}

ComboBox::ComboBox(QWidget* parent)
    : KvComboBox(parent)
{
    // activated is emitted only for a choice made by the user, even when the same entry is chosen
    // again; setCurrentIndex does not emit it.
    connect(this, &QComboBox::activated, this, &ComboBox::doCurrentIndexChanged);
}

void ComboBox::doCurrentIndexChanged(int)
{
    if (tracking())
        reportChange(this);
}

LineEdit::LineEdit(QWidget* parent, int maxBytes)
    : QLineEdit(parent)
    , m_maxBytes(maxBytes)
{
    // textEdited, unlike textChanged, is not emitted by setText, so the shortening in the slot
    // does not call the slot again.
    connect(this, &QLineEdit::textEdited, this, &LineEdit::doTextChanged);
}

QString LineEdit::limitText(int maxBytes)
{
    return KVLanguage::text(TextLimitBefore) + QLatin1Char(' ') + QString::number(maxBytes) + QLatin1Char(' ')
        + KVLanguage::text(TextLimitAfter);
}

void LineEdit::doTextChanged()
{
    // The limit counts UTF-8 bytes, not characters: with a limit of 8, four two-byte letters fit
    // and a fifth goes over.
    if (m_maxBytes > 0 && text().toUtf8().size() > m_maxBytes) {
        QToolTip::showText(mapToGlobal(QPoint(width(), -height())), limitText(m_maxBytes), this);
        // Remove what was just typed or pasted (the characters before the cursor), whole
        // characters at a time, until the text fits: a paste longer than one character must
        // not stay over the limit.
        QString value = text();
        int cursor = cursorPosition();
        while (value.toUtf8().size() > m_maxBytes && !value.isEmpty()) {
            // With the cursor at 0 nothing stands before it, so characters are taken from the end
            // of the text instead.
            int at = cursor > 0 ? cursor : value.size();
            int length = 1;
            if (at >= 2 && value.at(at - 1).isLowSurrogate() && value.at(at - 2).isHighSurrogate())
                length = 2;
            value.remove(at - length, length);
            if (cursor > 0)
                cursor -= length;
        }
        setText(value);
        // setText moves the cursor to the end, so it is put back to where the removal stopped.
        setCursorPosition(qMin(cursor, int(value.size())));
    }
    if (tracking())
        reportChange(this);
}

DateEdit::DateEdit(QWidget* parent)
    : QDateEdit(parent)
{
    // dateChanged is also emitted when code sets the date, so only the tracking flag keeps the
    // filling of a page from counting as an edit.
    connect(this, &QDateEdit::dateChanged, this, &DateEdit::doDateChange);
}

void DateEdit::doDateChange()
{
    if (tracking())
        reportChange(this);
}

TimeEdit::TimeEdit(QWidget* parent)
    : QTimeEdit(parent)
{
    connect(this, &QTimeEdit::timeChanged, this, &TimeEdit::doTimeChanged);
}

bool TimeEdit::event(QEvent* event)
{
    QTimeEdit::event(event);
    if (event->type() == QEvent::FocusIn)
        paramTrackingState().timeEditFocus = 1;
    else if (event->type() == QEvent::FocusOut)
        paramTrackingState().timeEditFocus = 0;
    return false;
}

void TimeEdit::doTimeChanged()
{
    // timeChanged is emitted for setTime too; a change counts only with tracking on and the
    // keyboard focus in a time edit.
    if (tracking() && paramTrackingState().timeEditFocus)
        reportChange(this);
}

GroupBox::GroupBox(QWidget* parent)
    : QGroupBox(parent)
{
    // A group box emits clicked only through its check box, so it has to be checkable for the
    // connection below to work.
    setCheckable(true);
    connect(this, &QGroupBox::clicked, this, &GroupBox::doGroupClicked);
}

void GroupBox::doGroupClicked()
{
    if (tracking())
        reportChange(this);
}

PushButton::PushButton(QWidget* parent)
    : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &PushButton::doClickPushButton);
}

void PushButton::doClickPushButton()
{
    if (tracking())
        reportChange(this);
}

SliderBar::SliderBar(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
    connect(this, &QSlider::valueChanged, this, &SliderBar::OnValueChanged);
}

void SliderBar::OnValueChanged(int)
{
    if (tracking())
        reportChange(this);
}

Slider::Slider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
    connect(this, &QSlider::valueChanged, this, &Slider::OnValueChanged);
}

bool Slider::event(QEvent* event)
{
    QSlider::event(event);
    if (event->type() == QEvent::Enter)
        m_pointerOver = true;
    else if (event->type() == QEvent::Leave)
        m_pointerOver = false;
    return false;
}

void Slider::OnValueChanged(int)
{
    if (m_pointerOver)
        reportChange(this);
}

} // namespace ParamTracking
