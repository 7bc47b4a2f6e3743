#pragma once

#include "widgets/widget_dialogbase.h"

#include <memory>

namespace Ui {
class Widget_ConfirmBox;
}

// The client's yes/cancel question. Wrapped in a Dialog_Base, exec() gives 0 (Yes) after the
// yes button, Return or Enter, and -1 (Cancel) after cancel, the close button, Escape or the
// window close. The result object is always null.
class Widget_ConfirmBox : public Widget_DialogBase
{
    Q_OBJECT

public:
    // checkBoxText is read only when showCheckBox is set.
    explicit Widget_ConfirmBox(const QString& message, QWidget* parent = nullptr, bool showCheckBox = false,
        const QString* checkBoxText = nullptr);
    ~Widget_ConfirmBox() override;

    bool isChecked() const;

public Q_SLOTS:
    void yesRequest();
    void cancelRequest();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::Widget_ConfirmBox> ui;
};
