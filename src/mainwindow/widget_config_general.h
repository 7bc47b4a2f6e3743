#pragma once

#include <QWidget>

class KvComboBox;
class QCheckBox;
class QLabel;

// General page of the local settings dialog: interface language, log keeping time, the sound
// options, automatic login and whether live view resumes at start-up. It only loads the stored
// values; the dialog's Save reads the controls back and writes them.
class Widget_Config_General : public QWidget
{
    Q_OBJECT

public:
    explicit Widget_Config_General(QWidget* parent = nullptr);

    // The language for each bit of the language mask, in bit order; bits without a language
    // of their own are captioned with text 0.
    static int languageCaption(int bit);

    // Back to the factory choices; nothing is written.
    void setDefaultValues();

    // The bit of the chosen language, 0 when the mask offers none.
    unsigned int currentLanguage() const;

    KvComboBox* languagecomboBox = nullptr;
    KvComboBox* logKTimecomboBox = nullptr;
    QCheckBox* mEnMultiSound = nullptr;
    QCheckBox* mAutoOpensound = nullptr;
    QCheckBox* logincheckBox = nullptr;
    QCheckBox* statuecheckBox = nullptr;

public Q_SLOTS:
    void Languageboxtip(const QString& text);
    void LogKTimeboxtip(const QString& text);

private:
    void buildForm();
    void loadLanguages();

    QLabel* languagelabel = nullptr;
    QLabel* viewlabel_2 = nullptr;
};
