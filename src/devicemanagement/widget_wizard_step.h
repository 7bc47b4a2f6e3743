#pragma once

#include <QFrame>
#include <QList>
#include <QPixmap>

class QLabel;

// The step strip above the wizard's pages: the numbers of the import and closing steps with an
// arrow between them, each drawn reached or not yet reached.
class Widget_Wizard_Step : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_Wizard_Step(QWidget* parent = nullptr);
    ~Widget_Wizard_Step() override;

    QList<QLabel*> numberLabels() const { return m_numberLabels; }
    QList<QLabel*> arrowLabels() const { return m_arrowLabels; }

public Q_SLOTS:
    void setCurrentIndex(int index);
    void setNum(int index);
    void setArrow(int index);

private:
    QList<QPixmap> m_reached;
    QPixmap m_notReached;
    QPixmap m_arrowPassed;
    QPixmap m_arrowAhead;
    QList<QLabel*> m_numberLabels;
    QList<QLabel*> m_arrowLabels;
};
