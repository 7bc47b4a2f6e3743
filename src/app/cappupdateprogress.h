#pragma once

#include "widgets/widget_dialogbase.h"

class QLabel;
class QProgressBar;
class QPushButton;

// The body of the update's progress dialog: what is happening, the download's percent and a
// button that cancels it.
class CAppUpdateProgress : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit CAppUpdateProgress(QWidget* parent = nullptr);

    void setProgress(int percent);
    int progress() const;

public Q_SLOTS:
    void OnClickCancel();

private:
    QLabel* m_label = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
