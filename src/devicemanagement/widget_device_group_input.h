#pragma once

#include "widgets/widget_dialogbase.h"

#include <QString>

#include <memory>

class Dialog_Base;
namespace Ui {
class Widget_Device_Group_Input;
}

// The body in which the user types one name: of a new group, of a renamed tree item or of a
// virtual device. It checks nothing; every caller validates the name with its own texts.
//
// Yes ends the dialog with 1 and a new QString holding the text exactly as typed. The string
// travels in the QObject pointer of doneRequest() and is never a QObject: read it back only
// with takeName(), which hands it over to the caller.
class Widget_Device_Group_Input : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit Widget_Device_Group_Input(const QString& text, QWidget* parent = nullptr);
    ~Widget_Device_Group_Input() override;

    // Called after the body is put into its shell, before it runs.
    void focusNameEdit();

    // The name a shell ended with 1 carries, now the caller's; null when there is none.
    static std::unique_ptr<QString> takeName(Dialog_Base& shell);

public Q_SLOTS:
    void CreateConnection();
    void yes();
    void cancel();
    void textEditedResponse(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::Widget_Device_Group_Input> ui;
};
