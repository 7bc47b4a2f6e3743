#pragma once

#include "widgets/widget_dialogbase.h"

#include <functional>

class KVEMapsModel;
class KVPicLable;
class QLineEdit;
class QPushButton;
class QToolButton;

// Dialog body that adds a map (a name and a picture) or changes the name or picture of a map.
// It copies the picture into the map picture folder and hands back a new parentless KVEmap
// with Accept; it writes nothing to the database. A changed map's old picture is left in
// place: the caller removes it once the change is stored (KVEmapPreview::applyEmapChange).
class Widget_AddEmap : public Widget_DialogBase
{
    Q_OBJECT

public:
    // Add mode. The maps model defaults to the service locator's.
    explicit Widget_AddEmap(QWidget* parent = nullptr, KVEMapsModel* model = nullptr);
    // Modify mode, for the map of the label.
    Widget_AddEmap(KVPicLable* mapLabel, QWidget* parent = nullptr, KVEMapsModel* model = nullptr);

    QLineEdit* nameEdit() const { return m_pName; }
    QLineEdit* pathEdit() const { return m_pEmapPath; }
    // The text of the last hint shown at a field (tests read it; a tool tip hides by itself).
    QString lastHint() const { return m_lastHint; }

    // Runs the file chooser; tests replace it. Returns the chosen file or an empty string.
    using FileChooser = std::function<QString(QWidget* parent)>;
    void setFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }

public slots:
    void addEmap();
    void modifyEmap();
    void showFileDialog();
    void cancelAddEmap();

private:
    void buildForm();
    void hintAt(QWidget* field, int textNumber);
    void showMessage(int textNumber);
    // The chosen picture exists, can be read and is a picture; otherwise hints at the path.
    bool checkSource(const QString& path);
    bool ensureFolder();
    KVEMapsModel* model() const;

    KVPicLable* m_pMapLabel = nullptr;
    KVEMapsModel* m_model = nullptr;
    QLineEdit* m_pName = nullptr;
    QLineEdit* m_pEmapPath = nullptr;
    QToolButton* m_pBrowse = nullptr;
    QPushButton* m_pAddEmap = nullptr;
    QPushButton* m_pCancel = nullptr;
    QString m_lastHint;
    FileChooser m_fileChooser;
};
