#pragma once

#include "widgets/widget_dialogbase.h"

class KvFileComboBox;
class QLabel;
class QTextEdit;

// Log viewer body: a path box whose chooser starts in the client's log folder, and the chosen
// file's text below it, decoded from GBK and lower-cased, shown as plain text.
class Widget_Menu_OpenLog : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit Widget_Menu_OpenLog(QWidget* parent = nullptr);

    KvFileComboBox* pathBox() const { return m_pComboBox; }
    QTextEdit* editor() const { return m_pTextEdit; }

public Q_SLOTS:
    void DisplayFile();

private:
    QLabel* m_pLabel = nullptr;
    KvFileComboBox* m_pComboBox = nullptr;
    QTextEdit* m_pTextEdit = nullptr;
};
