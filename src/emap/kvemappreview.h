#pragma once

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

class KVEMapsModel;
class KVEmap;
class KVEmapForwordAndBackup;
class KVEmapShowWidget;
class KVFlowlayout;
class KVPicLable;

// The list of all maps as thumbnails in rows that wrap with the width: adds and deletes maps,
// marks the maps of a channel, and asks to open a map on double click or by id.
class KVEmapPreview : public QWidget
{
    Q_OBJECT

public:
    // The maps model defaults to the service locator's.
    explicit KVEmapPreview(QWidget* parent = nullptr, KVEMapsModel* model = nullptr);
    ~KVEmapPreview() override;

    void showEmapById(int id, bool fromHistory);
    void deleteSelectedEmap();
    // Stores a changed map (from the modify dialog) and refreshes its thumbnail. A new picture
    // replaces the old one only once the change is stored; a failed change removes the copy.
    void applyEmapChange(KVEmap* emap);
    void refreshThumbnailsOf(qint64 mapId);
    void markEmapsOfChannel(qint64 channelId);
    // Takes the thumbnail of a map that left the model's list away.
    void dropThumbnailOf(qint64 mapId);
    // Makes the thumbnail of the map the selection; an id no map has clears it.
    void selectMap(qint64 mapId);

    KVEmapForwordAndBackup* history() const { return m_history; }
    QList<KVEmapShowWidget*> thumbnails() const { return m_thumbnails; }
    KVEmapShowWidget* selectedThumbnail() const { return m_selected; }
    KVFlowlayout* flowLayout() const { return m_layout; }
    // The list's own add button while there is no map, else null.
    QPushButton* addButton() const { return m_addButton; }

    // Runs the add-map dialog and returns its result and the new record; tests replace it.
    using AddDialogRunner = std::function<int(KVEmap** result)>;
    void setAddDialogRunner(AddDialogRunner runner) { m_addDialogRunner = std::move(runner); }
    // Asked before every add, from the bar or the list's own button; false refuses it (the
    // guard tells the user why). Without one every add goes ahead.
    void setAddGuard(std::function<bool()> guard) { m_addGuard = std::move(guard); }

signals:
    void editEmapRequest(KVPicLable* label, bool fromHistory);
    void deleteEmapUpdateTree(QList<qint64> channelIds);

public slots:
    void addEmapResponse();
    void eMapPicListShow();
    void jumpTOTargetMapRes(int id);
    void backUpPreviousMap();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void createAddButton();
    KVEmapShowWidget* createThumbnail(KVEmap* emap);
    void notify(int textNumber);

    KVEmapShowWidget* m_selected = nullptr;
    KVEmapForwordAndBackup* m_history = nullptr;
    QList<KVEmapShowWidget*> m_thumbnails;
    KVFlowlayout* m_layout = nullptr;
    KVEMapsModel* m_model = nullptr;
    QPointer<QPushButton> m_addButton;
    AddDialogRunner m_addDialogRunner;
    std::function<bool()> m_addGuard;
};
