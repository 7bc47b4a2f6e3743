#pragma once

// Answers the modal dialogs a page opens inside exec(), for tests that drive the page: each
// dialog that comes is noted (its texts) and answered as the test said.

#include "users/checkcurrentpassword.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace RemoteConfigTest {

class DialogAnswerer : public QObject
{
public:
    // yes: the confirm box's yes (else cancel); typed: what a password prompt is given.
    explicit DialogAnswerer(bool yes = false, const QString& typed = QString())
        : m_yes(yes)
        , m_typed(typed)
    {
        connect(&m_timer, &QTimer::timeout, this, &DialogAnswerer::look);
        m_timer.start(5);
    }

    QStringList messages; // texts of the confirm boxes answered, in order
    QStringList titles; // window titles of the dialogs answered
    int prompts = 0;

private:
    void look()
    {
        auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
        if (!shell)
            return;
        titles << shell->windowTitle();
        if (auto* box = shell->findChild<Widget_ConfirmBox*>()) {
            QStringList texts;
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (!label->text().isEmpty())
                    texts << label->text();
            }
            messages << texts.join(QLatin1Char('|'));
            if (m_yes)
                box->yesRequest();
            else
                box->cancelRequest();
            return;
        }
        if (auto* prompt = shell->findChild<CheckCurrentPassword*>()) {
            ++prompts;
            if (m_typed.isNull()) {
                prompt->OnBtnCancelClicked();
                return;
            }
            if (auto* edit = prompt->findChild<QLineEdit*>())
                edit->setText(m_typed);
            prompt->OnBtnOkClicked();
            return;
        }
        shell->closeDialog(-1);
    }

    QTimer m_timer;
    bool m_yes = false;
    QString m_typed;
};

} // namespace RemoteConfigTest
