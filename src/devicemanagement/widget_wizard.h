#pragma once

#include "widgets/widget_dialogbase.h"

class KVUser;
class QPushButton;
class QStackedWidget;
class Widget_Wizard_1234;
class Widget_Wizard_First;

// The setup wizard: a welcome screen, the import page under a step strip and a header, and a
// closing screen. It keeps nothing of its own: what the user adds through the import page is
// stored at once by the shared models, and the wizard always ends with Cancel, which undoes
// nothing.
class Widget_Wizard : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit Widget_Wizard(QWidget* parent = nullptr);
    ~Widget_Wizard() override;

    // Whether start-up opens the wizard for this user: the super user's very first login.
    static bool opensAtLogin(const KVUser* user);

    int step() const { return currentStep; }
    QStackedWidget* mainContent() const { return m_pMainContent; }
    Widget_Wizard_First* welcomePage() const { return m_first; }
    Widget_Wizard_1234* stepPage() const { return m_steps; }
    QPushButton* previousButton() const { return m_pBtnPrevious; }
    QPushButton* nextButton() const { return m_pBtnNext; }
    QPushButton* cancelButton() const { return m_pBtnCancel; }

Q_SIGNALS:
    void showStepRequest(int index);

public Q_SLOTS:
    void next();
    void previous();
    void cancel();

private:
    void updateButtons();

    int currentStep = 0;
    QStackedWidget* m_pMainContent = nullptr;
    QWidget* m_pBottom = nullptr;
    QPushButton* m_pBtnPrevious = nullptr;
    QPushButton* m_pBtnNext = nullptr;
    QPushButton* m_pBtnCancel = nullptr;
    Widget_Wizard_First* m_first = nullptr;
    Widget_Wizard_1234* m_steps = nullptr;
};
