#pragma once

#include <QFrame>

class QLabel;

// The wizard's welcome page: a line that names the program and one that says what follows.
class Widget_Wizard_First : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_Wizard_First(QWidget* parent = nullptr);
    ~Widget_Wizard_First() override;

    // The program's name as the welcome line gives it: the file name of its path, without the
    // ".exe" a Windows build's name ends in.
    static QString programName(const QString& applicationFilePath);

    QLabel* welcomeLabel() const { return m_label; }
    QLabel* introLabel() const { return m_label2; }

private:
    QLabel* m_label = nullptr;
    QLabel* m_label2 = nullptr;
};
