#pragma once

#include <QWidget>

class KvFileComboBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// File page of the local settings dialog: the folders for recordings and pictures, the file
// type of downloaded recordings and the low-disk-space alarm with its limit in MB. A new record
// folder is refused while the local playback page is open and tested at once against the
// stored limit; everything else waits for the dialog's Save.
class Widget_Config_File : public QWidget
{
    Q_OBJECT

public:
    // Below this many MB the limit would warn too late to be useful.
    static constexpr int MinimumDiskFree = 500;

    explicit Widget_Config_File(QWidget* parent = nullptr);

    // The limit as typed, 0 when it is not a number.
    int diskFreeLimit() const;
    // Save found the limit too small: put the field back to the smallest allowed limit and
    // show why there.
    void refuseDiskFreeLimit();
    // Save took the limit: a tip still showing at the field has been answered and goes.
    void acceptDiskFreeLimit();
    // Back to the factory folders and alarm; the record type stays. Nothing is written.
    void setDefaultValues();

    KvFileComboBox* configfilevideoBox = nullptr;
    KvFileComboBox* configfilepictureBox = nullptr;
    QLabel* RecordType = nullptr;
    QComboBox* RecordTypeCombox = nullptr;
    QCheckBox* m_DiskFreecheckBox = nullptr;
    QLineEdit* lineEdit = nullptr;

public Q_SLOTS:
    void doComboBoxTextChanged();
    void dotextEditedResponse(const QString& text);
    void StateChangeRes(int state);

private:
    void buildForm();
    void showFieldTip(const QString& text);

    QLabel* videolabel = nullptr;
    QLabel* picturelabel = nullptr;
    QLabel* label = nullptr;
};
