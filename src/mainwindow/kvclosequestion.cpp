/*
 * Puts the question to the installed asker when there is one, and otherwise blocks in a modal
 * confirm box until it is answered.
 */
#include "mainwindow/kvclosequestion.h"

#include "common/kvlanguage.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

namespace {

constexpr int TextCloseQuestionTitle = 1622;

KvCloseQuestion::Asker& currentAsker()
{
    static KvCloseQuestion::Asker asker;
    return asker;
}

} // namespace

bool KvCloseQuestion::ask(QWidget* parent, const QString& message)
{
    if (currentAsker())
        return currentAsker()(parent, message);
    auto* body = new Widget_ConfirmBox(message);
    Dialog_Base dialog(body, KVLanguage::text(TextCloseQuestionTitle), parent);
    // Yes is result 0 here, unlike QDialog's usual Accepted, which is 1.
    return dialog.exec() == 0;
}

void KvCloseQuestion::setAsker(Asker asker)
{
    currentAsker() = std::move(asker);
}
