#pragma once

#include "widgets/widget_dialogbase.h"

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QWidget;
class Widget_Config_File;
class Widget_Config_General;
class widget_config_alarmsound;

// The client's local settings dialog: a page list on the left (General, File, Alarm sound), the
// chosen page with its header on the right, Default and Save below. Nothing is written before
// Save, and one Save writes the values of all three pages; Default resets the shown page only.
// There is no OK or Cancel: the shell's close button ends the dialog, Save may come first any
// number of times.
class Widget_Config : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit Widget_Config(QWidget* parent = nullptr);

    // Builds the dialog in a modal shell with that title and runs it; returns when the user
    // closed it. The menus and the control panel open the settings this way.
    static void showDialog(const QString& title, QWidget* parent = nullptr);

    Widget_Config_General* generalPage() const { return m_general; }
    Widget_Config_File* filePage() const { return m_file; }
    widget_config_alarmsound* alarmSoundPage() const { return m_alarmSound; }

    QListWidget* configlistWidget = nullptr;
    QFrame* configframe = nullptr;
    QLabel* configlabel = nullptr;
    QLabel* configlabel_2 = nullptr;
    QStackedWidget* configstackedWidget = nullptr;
    QFrame* configframe_2 = nullptr;
    QPushButton* configdefaultButton = nullptr;
    QPushButton* configsaveButton = nullptr;

Q_SIGNALS:
    // Save ran: the log clean-up applies the new keeping time at once.
    void triggerTimer();
    // Save ran: the local record index follows the record folder.
    void recordFilePathSwitchReq();

public Q_SLOTS:
    void setCurrentWidget(int index);
    void SaveSet();
    void DefaultSet();

private:
    void buildForm();
    void writeSettings();

    Widget_Config_General* m_general = nullptr;
    Widget_Config_File* m_file = nullptr;
    widget_config_alarmsound* m_alarmSound = nullptr;
};
