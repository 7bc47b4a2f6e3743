#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class KVEmapObject;
class Model_Alarm;
class QLabel;
class QTimer;

// Stands for one object of the open map on the canvas: its icon and name, the selection marks,
// and a blinking icon per alarm type of the object's channel.
class Widget_emap_Object : public QWidget
{
    Q_OBJECT

public:
    static constexpr int BlinkInterval = 500;

    Widget_emap_Object(KVEmapObject* object, QWidget* parent = nullptr);
    ~Widget_emap_Object() override;

    void select();
    void unselect();
    bool isSelected() const { return m_selected; }
    void setTextColor(const QColor& color);
    QColor textColor() const { return m_textColor; }
    // Previews a name; the record keeps its own.
    void setDisplayName(const QString& name);
    // Width of the name under the icon, the object's own width without an alarm shown.
    static constexpr int NameWidth = 60;
    // What is drawn under the icon: up to eight characters whole, else the first five and "...".
    QString drawnName() const;
    KVEmapObject* emapObject() const { return m_object; }
    void refreshToolTip();

    void showAlarm(Model_Alarm* alarm);
    // Hides the icons; they keep blinking unseen until the next alarm shows them.
    void hideAlarmIcons();
    // Empties and hides the icons and stops the blinking.
    void clearAlarm();

    // The canvas tells whether it is in edit mode; a left press outside edit mode clears the
    // alarm. Without it the widget is not on a canvas and leaves the alarm as it is.
    void setEditModeQuery(std::function<bool()> inEditMode) { m_inEditMode = std::move(inEditMode); }
    // Tests speed the blinking up.
    void setBlinkInterval(int msec);
    QTimer* blinkTimer() const { return m_blinkTimer; }
    QLabel* alarmLabel(int type) const;

signals:
    void eMapObjectPress();
    void eMapObjectDBPress();

public slots:
    void AlarmLightFlicke();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void paintIconArea();

    bool m_selected = false;
    QWidget* m_Emapobject = nullptr;
    QLabel* m_motion = nullptr;
    QLabel* m_inputIO = nullptr;
    QLabel* m_videoloss = nullptr;
    KVEmapObject* m_object = nullptr;
    QTimer* m_blinkTimer = nullptr;
    QString m_displayName;
    QColor m_textColor;
    int m_blinkInterval = BlinkInterval;
    std::function<bool()> m_inEditMode;
};
