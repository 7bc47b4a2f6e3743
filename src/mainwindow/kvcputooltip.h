#pragma once

#include <QFrame>

class QLabel;

// The frame the meter shows while hovered: who is logged in, as what, since when.
class KvCpuToolTip : public QFrame
{
    Q_OBJECT

public:
    explicit KvCpuToolTip(QWidget* parent = nullptr);

    // Reads the current user again.
    void refresh();

    QString userName() const;
    QString userType() const;
    QString loginTime() const;

private:
    QLabel* m_pName = nullptr;
    QLabel* m_pType = nullptr;
    QLabel* m_pTime = nullptr;
};
