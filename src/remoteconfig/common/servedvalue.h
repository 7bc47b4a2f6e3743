#pragma once

// A recorder may hold values this edition's lists lack (set by another client or edition, a newer
// firmware, a factory default). A page shows such a value blank (or at the entry its rules name)
// and gives it back exactly as it came until the operator picks an entry or toggles the switch.
// The value served and what the control showed for it are kept on the control itself, so a page
// needs no member of its own per field.

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QVariant>

namespace ServedValue {

inline constexpr char ValueProperty[] = "kvServedValue";
inline constexpr char ShownProperty[] = "kvServedShown";

// Shows value at entry value - first, or blank when no entry holds it; with fallback >= 0 that
// entry is shown instead of the blank (the byte still goes back as it came).
inline void showChoice(QComboBox* box, int value, int first = 0, int fallback = -1)
{
    const int index = value - first;
    const int shown = index >= 0 && index < box->count() ? index : fallback;
    box->setCurrentIndex(shown);
    box->setProperty(ValueProperty, value);
    box->setProperty(ShownProperty, box->currentIndex());
}

// For a box the page set by its own rules: value goes back while the box shows what it shows now.
inline void remember(QComboBox* box, int value)
{
    box->setProperty(ValueProperty, value);
    box->setProperty(ShownProperty, box->currentIndex());
}

// The value to send: the one served while the box shows what the load put there, else the
// picked entry's value.
inline int choice(const QComboBox* box, int first = 0)
{
    const QVariant served = box->property(ValueProperty);
    if (served.isValid() && box->currentIndex() == box->property(ShownProperty).toInt())
        return served.toInt();
    return box->currentIndex() < 0 ? (served.isValid() ? served.toInt() : first)
                                   : box->currentIndex() + first;
}

// Whether the value served goes back: the box shows what the load put there.
inline bool keepsServed(const QComboBox* box)
{
    return box->property(ValueProperty).isValid()
        && box->currentIndex() == box->property(ShownProperty).toInt();
}

// Forgets the value served: what the box shows from now on is the value (a list the page refills
// for another record).
inline void forget(QObject* control)
{
    control->setProperty(ValueProperty, QVariant());
    control->setProperty(ShownProperty, QVariant());
}

// A switch: checked for any value but 0 unless the page's rule says otherwise; a value other than
// 0 and 1 goes back as it came until the operator toggles the switch.
template <typename Switch> inline void showSwitch(Switch* control, int value, bool checked)
{
    control->setChecked(checked);
    control->setProperty(ValueProperty, value);
    control->setProperty(ShownProperty, control->isChecked());
}

template <typename Switch> inline void showSwitch(Switch* control, int value)
{
    showSwitch(control, value, value != 0);
}

template <typename Switch> inline int switchValue(const Switch* control)
{
    const QVariant served = control->property(ValueProperty);
    if (served.isValid() && control->isChecked() == control->property(ShownProperty).toBool())
        return served.toInt();
    return control->isChecked() ? 1 : 0;
}

} // namespace ServedValue
