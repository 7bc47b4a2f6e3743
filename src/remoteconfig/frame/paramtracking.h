#pragma once

#include "widgets/kvcombobox.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimeEdit>

#include <array>

// Number of pages of the remote configuration dialog; also the number of dirty bytes.
constexpr int RemoteConfigPageCount = 37;

// What the change-tracking controls share for the whole process. The dialog clears it whole
// when it is built, so a new dialog starts with no dirty page and tracking off.
struct ParamTrackingState
{
    quint8 tracking = 0; // clear while pages are filled from the device
    quint8 checkBoxPointer = 0; // set while the pointer is over a CheckBox
    quint8 timeEditFocus = 0; // set while a TimeEdit has the keyboard focus
    std::array<quint8, RemoteConfigPageCount> dirty {};

    void clear() { *this = ParamTrackingState {}; }
    bool anyDirty() const;
    bool isDirty(int page) const { return page >= 0 && page < RemoteConfigPageCount && dirty[size_t(page)]; }
    void setDirty(int page, bool on);
};

ParamTrackingState& paramTrackingState();

// The controls from which configuration pages are built. A user edit posts ParamChangedEvent
// to the page (the nearest ancestor named "pageWidget"); the page marks itself dirty and posts
// PageDirtyEvent to the dialog body ("remotesetWidget"), which enables Apply. Changes the
// program makes while filling the controls do not count.
namespace ParamTracking {

constexpr QEvent::Type PageDirtyEventType = QEvent::Type(6533);
constexpr QEvent::Type ParamChangedEventType = QEvent::Type(6534);

class ParamChangedEvent : public QEvent
{
public:
    ParamChangedEvent()
        : QEvent(ParamChangedEventType)
    {
    }
};

class PageDirtyEvent : public QEvent
{
public:
    PageDirtyEvent()
        : QEvent(PageDirtyEventType)
    {
    }
};

// Marks a control as one that reports user edits.
class Status
{
};

// Posts ParamChangedEvent to the control's page: its parent when that is the page, else the
// first "pageWidget" among the parent and its nine nearest ancestors, unless "remotesetWidget"
// comes first. Returns the page posted to, or null.
QWidget* reportChange(QWidget* control);
// The page's side: posts PageDirtyEvent to the dialog body above it (its parent, else at most
// five widgets up, not beyond the page's window). Returns the body posted to, or null.
QWidget* reportPageDirty(QWidget* page);

class CheckBox : public QCheckBox, public Status
{
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent = nullptr);
    bool event(QEvent* event) override;
private Q_SLOTS:
    void doClicked();
};

class ComboBox : public KvComboBox, public Status
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);
private Q_SLOTS:
    void doCurrentIndexChanged(int index);
};

class LineEdit : public QLineEdit, public Status
{
    Q_OBJECT
public:
    // maxBytes 0: no byte limit.
    explicit LineEdit(QWidget* parent = nullptr, int maxBytes = 0);
    void setMaxBytes(int maxBytes) { m_maxBytes = maxBytes; }
    int maxBytes() const { return m_maxBytes; }
    // The tool tip text shown when an edit went over the limit.
    static QString limitText(int maxBytes);
private Q_SLOTS:
    void doTextChanged();

private:
    int m_maxBytes = 0;
};

class DateEdit : public QDateEdit, public Status
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);
private Q_SLOTS:
    void doDateChange();
};

class TimeEdit : public QTimeEdit, public Status
{
    Q_OBJECT
public:
    explicit TimeEdit(QWidget* parent = nullptr);
    bool event(QEvent* event) override;
private Q_SLOTS:
    void doTimeChanged();
};

class GroupBox : public QGroupBox, public Status
{
    Q_OBJECT
public:
    explicit GroupBox(QWidget* parent = nullptr);
private Q_SLOTS:
    void doGroupClicked();
};

class PushButton : public QPushButton, public Status
{
    Q_OBJECT
public:
    explicit PushButton(QWidget* parent = nullptr);
private Q_SLOTS:
    void doClickPushButton();
};

class SliderBar : public QSlider, public Status
{
    Q_OBJECT
public:
    SliderBar(Qt::Orientation orientation, QWidget* parent = nullptr);
private Q_SLOTS:
    void OnValueChanged(int value);
};

// Reports whenever the pointer is over it, whatever the tracking flag says.
class Slider : public QSlider
{
    Q_OBJECT
public:
    Slider(Qt::Orientation orientation, QWidget* parent = nullptr);
    bool event(QEvent* event) override;
    bool pointerOver() const { return m_pointerOver; }
private Q_SLOTS:
    void OnValueChanged(int value);

private:
    bool m_pointerOver = false;
};

} // namespace ParamTracking
