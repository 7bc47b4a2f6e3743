#pragma once

// A recorder may hold values this edition's lists lack (set by another client or edition, a newer
// firmware, a factory default). A page shows such a value blank (or at the entry its rules name)
// and gives it back exactly as it came until the operator picks an entry, moves the slider or
// clicks the switch. Picking the entry shown is a pick too: it sends that entry. The value served
// and whether the operator used the control are kept on the control itself, so a page needs no
// member of its own per field.

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QVariant>

namespace ServedValue {

inline constexpr char ValueProperty[] = "kvServedValue";
inline constexpr char UsedProperty[] = "kvServedUsed";
inline constexpr char WatchedProperty[] = "kvServedWatched";

// Whether the operator picked an entry of, moved, clicked or edited control since it was last shown.
inline bool used(const QObject* control)
{
    return control->property(UsedProperty).toBool();
}

inline void setUsed(QObject* control, bool on)
{
    control->setProperty(UsedProperty, on);
}

// From now on an operator's pick from the list, move of the slider, click on the switch or edit of
// the text marks control used. What the program sets (setCurrentIndex, setValue, setChecked,
// setText) does not. Run it
// before connecting a slot that reads the value on the same signal, so the slot sees the use.
inline void watch(QObject* control)
{
    if (control->property(WatchedProperty).toBool())
        return;
    control->setProperty(WatchedProperty, true);
    const auto mark = [control] { setUsed(control, true); };
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        QObject::connect(box, &QComboBox::activated, box, mark);
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
        QObject::connect(slider, &QAbstractSlider::sliderMoved, slider, mark);
        QObject::connect(slider, &QAbstractSlider::actionTriggered, slider, mark);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        QObject::connect(button, &QAbstractButton::clicked, button, mark);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        QObject::connect(group, &QGroupBox::clicked, group, mark);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QObject::connect(edit, &QLineEdit::textEdited, edit, mark);
    }
}

// Shows value at entry value - first, or blank when no entry holds it; with fallback >= 0 that
// entry is shown instead of the blank (the byte still goes back as it came until a pick).
inline void showChoice(QComboBox* box, int value, int first = 0, int fallback = -1)
{
    watch(box);
    const int index = value - first;
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : fallback);
    box->setProperty(ValueProperty, value);
    setUsed(box, false);
}

// For a box the page set by its own rules: value goes back until the operator picks an entry.
inline void remember(QComboBox* box, int value)
{
    watch(box);
    box->setProperty(ValueProperty, value);
    setUsed(box, false);
}

// What the operator's answer to a question does to the box: selects index as a pick.
inline void pick(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    setUsed(box, true);
}

// Whether the value served goes back: the operator has picked no entry since it was shown.
inline bool keepsServed(const QComboBox* box)
{
    return box->property(ValueProperty).isValid() && !used(box);
}

// The value to send: the one served until the operator picks an entry, then the picked entry's.
inline int choice(const QComboBox* box, int first = 0)
{
    const QVariant served = box->property(ValueProperty);
    if (keepsServed(box) || (box->currentIndex() < 0 && served.isValid()))
        return served.toInt();
    return box->currentIndex() < 0 ? first : box->currentIndex() + first;
}

// Forgets the value served: what the box shows from now on is the value (a list the page refills
// for another record).
inline void forget(QObject* control)
{
    control->setProperty(ValueProperty, QVariant());
    setUsed(control, false);
}

// A switch: checked for any value but 0 unless the page's rule says otherwise; a value other than
// 0 and 1 goes back as it came until the operator clicks the switch.
template <typename Switch> inline void showSwitch(Switch* control, int value, bool checked)
{
    watch(control);
    control->setChecked(checked);
    control->setProperty(ValueProperty, value);
    setUsed(control, false);
}

template <typename Switch> inline void showSwitch(Switch* control, int value)
{
    showSwitch(control, value, value != 0);
}

template <typename Switch> inline int switchValue(const Switch* control)
{
    const QVariant served = control->property(ValueProperty);
    if (served.isValid() && !used(control))
        return served.toInt();
    return control->isChecked() ? 1 : 0;
}

} // namespace ServedValue
