#pragma once

#include <QFrame>

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// Stand-ins for the alarm dock, its bar and its lists until the alarm area lands: the same
// public surface (names, signals) the main window drives, so the dock's placing works with
// either. The bar offers only the show/hide and maximise buttons; the lists are two empty
// pages.
class KvAlarmDockPlaceholder : public QFrame
{
    Q_OBJECT

public:
    explicit KvAlarmDockPlaceholder(QWidget* parent = nullptr);

    void setBarWidget(QWidget* bar);
    void setContentWidget(QWidget* content);
    QWidget* barWidget() const { return m_pBar; }
    QWidget* contentWidget() const { return m_pContent; }

    // What the window frame needs to put this dock back when its tab closes.
    static void installDockAccess();

Q_SIGNALS:
    void hide(bool autoHide);

private:
    QVBoxLayout* m_pLayout = nullptr;
    QWidget* m_pBar = nullptr;
    QWidget* m_pContent = nullptr;
};

class KvAlarmBarPlaceholder : public QFrame
{
    Q_OBJECT

public:
    KvAlarmBarPlaceholder(bool autoHide, bool hidden, QWidget* parent = nullptr);

    bool isBarHidden() const { return m_hidden; }
    void setDockButtonsVisible(bool visible);
    bool inTab = false;

    QToolButton* hideButton() const { return m_pHideButton; }
    QToolButton* maxButton() const { return m_pMaxButton; }

public Q_SLOTS:
    void setAutoHide(bool autoHide);

Q_SIGNALS:
    void AlarmClicked();
    void EventClicked();
    void ClearClicked();
    void AutoHideClicked(bool autoHide);
    void MaxClicked();
    void HideClicked(bool hidden);
    void AlarmSoundClicked(bool enabled);

private:
    bool m_autoHide = false;
    bool m_hidden = true;
    QToolButton* m_pHideButton = nullptr;
    QToolButton* m_pMaxButton = nullptr;
};

class KvAlarmListsPlaceholder : public QFrame
{
    Q_OBJECT

public:
    explicit KvAlarmListsPlaceholder(QWidget* parent = nullptr);

    void setCurrentIndex(int index);
    int currentIndex() const;
    void setColumnWidth();

private:
    QStackedWidget* m_pStack = nullptr;
};
