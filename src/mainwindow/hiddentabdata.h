#pragma once

#include <QMetaType>
#include <QPointer>
#include <QWidget>

// One entry of a strip's overflow menu: the page, and how wide its tab was.
struct HiddenTabData
{
    int width = 0;
    QPointer<QWidget> page;
};

Q_DECLARE_METATYPE(HiddenTabData)
