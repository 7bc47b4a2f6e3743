#pragma once

#include <QWidget>

class QStackedWidget;
class Widget_Wizard_Completed;
class Widget_Wizard_ImportGroup;
class Widget_Wizard_Info;
class Widget_Wizard_Step;

// The wizard's step page: the step strip and the header above the import page or the closing
// page, kept on the same step.
class Widget_Wizard_1234 : public QWidget
{
    Q_OBJECT

public:
    explicit Widget_Wizard_1234(QWidget* parent = nullptr);
    ~Widget_Wizard_1234() override;

    Widget_Wizard_Step* stepStrip() const { return m_step; }
    Widget_Wizard_Info* header() const { return m_info; }
    Widget_Wizard_ImportGroup* importPage() const { return m_import; }
    Widget_Wizard_Completed* completedPage() const { return m_completed; }
    QStackedWidget* pages() const { return m_pages; }

Q_SIGNALS:
    void showInfoRequest(int index);

public Q_SLOTS:
    void showStep(int index);

private:
    Widget_Wizard_Step* m_step = nullptr;
    Widget_Wizard_Info* m_info = nullptr;
    QStackedWidget* m_pages = nullptr;
    Widget_Wizard_ImportGroup* m_import = nullptr;
    Widget_Wizard_Completed* m_completed = nullptr;
};
