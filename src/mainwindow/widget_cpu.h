#pragma once

#include "mainwindow/kvcputimes.h"

#include <QFrame>

#include <functional>

class KvCpuToolTip;
class QLabel;
class QTimer;
class myProgressBar1;

// The clock and processor-load meter at the right end of every tab strip, refreshed every
// second; hovering it shows who is logged in.
class Widget_Cpu : public QFrame
{
    Q_OBJECT

public:
    using TimesSource = std::function<KvCpuTimes()>;

    explicit Widget_Cpu(QWidget* parent = nullptr);
    // Reads the processor times from the given source instead of the system.
    Widget_Cpu(TimesSource source, QWidget* parent);

    int load() const { return m_load; }
    QString timeText() const;
    QString dateText() const;
    myProgressBar1* bar() const { return m_pBar; }
    KvCpuToolTip* toolTipFrame() const { return m_pToolTip; }

public Q_SLOTS:
    void xytimerUpDate();
    void cpuUpDate();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void buildForm();

    QLabel* m_pLbTime = nullptr;
    QLabel* m_pLbDate = nullptr;
    QLabel* m_pCaption = nullptr;
    myProgressBar1* m_pBar = nullptr;
    KvCpuToolTip* m_pToolTip = nullptr;
    int m_load = 0;
    TimesSource m_source;
    KvCpuTimes m_previous;
    QTimer* m_pTimer = nullptr;
};
