#pragma once

#include "widgets/resulttype.h"

#include <QWidget>

// Base of every dialog body. A body holds the dialog's own controls and ends its dialog by
// emitting doneRequest(); the shell (Dialog_Base) frames it with a title bar.
class Widget_DialogBase : public QWidget
{
    Q_OBJECT

public:
    explicit Widget_DialogBase(QWidget* parent = nullptr);
    // context is opaque here and left for the subclass to read.
    Widget_DialogBase(void* context, QWidget* parent);

Q_SIGNALS:
    // result is the object handed to the caller of exec() (only with Accept; usually null).
    void doneRequest(ResultType r, QObject* result);

protected:
    // Lets the application style sheet paint the body's background by its class name.
    void paintEvent(QPaintEvent* event) override;

    void* m_pContext = nullptr;
};
