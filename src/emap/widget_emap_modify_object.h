#pragma once

#include "widgets/widget_dialogbase.h"

class KVEmapObject;
class KvComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// Edits the name and the colour of one object of the open map. Every change is sent at once so
// the canvas can preview it on the object; the canvas stores or restores when the dialog ends.
class Widget_emap_modify_object : public Widget_DialogBase
{
    Q_OBJECT

public:
    Widget_emap_modify_object(KVEmapObject* object, QWidget* parent = nullptr);

    QString editedName() const;
    // The language-independent name of the chosen colour (see KVEmapColors); empty without a
    // current entry.
    QString selectedColorName() const;

    QLineEdit* nameEdit() const { return m_objectname_edit; }
    KvComboBox* colorCombo() const { return m_comboBox; }
    QPushButton* yesButton() const { return m_yes; }

signals:
    // The English text of the chosen entry, a valid colour name.
    void textColorChange(QString colorName);
    void objectNameChange(QString name);

public slots:
    void yes();
    void cancel();

private:
    void updateYesButton();

    QLabel* m_objectNamelable = nullptr;
    QLineEdit* m_objectname_edit = nullptr;
    QLabel* m_linkLanle = nullptr;
    QListWidget* m_listWidget = nullptr;
    QLabel* m_colorLable = nullptr;
    KvComboBox* m_comboBox = nullptr;
    QPushButton* m_yes = nullptr;
    QPushButton* m_cancel = nullptr;
};
