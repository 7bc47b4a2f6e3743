#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>

class Dialog_Base;
class KVEditEmapWidget;
class KVEmapPreview;
class KVEmapTreeView;
class KVPicLable;
class QModelIndex;
class QPushButton;
class QScrollArea;
class QToolButton;

// The e-map page: the channel tree, the map list and the map canvas side by side above a bar
// of buttons. The page shows either the map list or one map, in view or edit mode, and steps
// back and forward through the maps it showed. It holds no map data of its own.
class widget_Emap : public QFrame
{
    Q_OBJECT

public:
    explicit widget_Emap(QWidget* parent = nullptr);
    ~widget_Emap() override;

    // The window that hosts the page; the main window finds its own page by it.
    QWidget* parentWindow() const { return m_pParentWindow; }
    void setParentWindow(QWidget* window) { m_pParentWindow = window; }

    // The map shown (for the window layout): a map id, -1 for the map list, -2 for neither.
    int currentMapId() const;
    // Opens the map as a new step; an id no map has leaves the page as it is.
    void showMap(int mapId);
    // Deletes the live-video window opened from a channel on the map, if any.
    void closePreviewDialog();
    // Stores the open map's view and the objects moved on it and closes it, as the page's end
    // does. At quit the main window asks it of every e-map page: a page of another window is
    // hidden then, never destroyed.
    void saveAndCloseMap();

    KVEditEmapWidget* mapCanvas() const { return m_pCanvas; }
    KVEmapPreview* mapList() const { return m_pPreview; }
    KVEmapTreeView* treeView() const { return m_pTreeView; }
    QScrollArea* listArea() const { return m_pScrollArea; }
    // Over a map that was never opened: the buttons that build it.
    void showNewMapEditButtons();

    // Runs a modal dialog shell and returns its result. Tests replace it to answer as the user
    // would; the default runs the shell.
    using DialogRunner = std::function<int(Dialog_Base& shell)>;
    void setDialogRunner(DialogRunner runner) { m_dialogRunner = std::move(runner); }

public slots:
    void showTree(bool checked);
    void showMapPreview(bool checked);
    void showMapEdit(bool checked);
    void showPicList();
    void deleteMap();
    void modifyEmapResponse();
    void editEmapResponse(KVPicLable* label, bool fromHistory);
    void showEditEmapObjectButton(bool show, int objectType);
    void pressTreeChannel(const QModelIndex& index);
    void pressObjectResponse(int channelId);
    void next();
    void backup();
    void jumpTOTargetMapRes(int mapId, bool fromHistory);
    void curUserChangeRes();
    // A map left the maps model (deleted on any page): the canvas lets go of it when it is open.
    void emapRemovedRes(qint64 mapId);
    // A map was changed (on any page): its thumbnail and, when it is open, the canvas show it anew.
    void emapChangedRes(qint64 mapId);

private:
    void buildForm();
    void setUpTree();
    void connectButtons();
    void showListButtons();
    void showViewButtons();
    void showEditButtons();
    // Leaves the open map and shows the list in its place.
    void returnToList();
    bool listShown() const;
    // Shows what a step through the history lands on: a map, or the list of maps.
    void showHistoryTarget(qint64 target);
    bool canvasShown() const;
    void applyRights();
    bool hasEmapRight() const;
    int runDialog(Dialog_Base& shell);
    void notify(int textNumber) const;

    QPointer<QWidget> m_pParentWindow;
    KVEmapTreeView* m_pTreeView = nullptr;
    QPushButton* m_pShow = nullptr;
    KVEditEmapWidget* m_pCanvas = nullptr;
    QScrollArea* m_pScrollArea = nullptr;
    KVEmapPreview* m_pPreview = nullptr;
    QFrame* m_pTitlebar = nullptr;
    QPushButton* m_pMapPreview = nullptr;
    QPushButton* m_pMapEdit = nullptr;
    QPushButton* m_pBackUpPicList = nullptr;
    QPushButton* m_pAddMap = nullptr;
    QPushButton* m_pEditMap = nullptr;
    QPushButton* m_pDelMap = nullptr;
    QPushButton* m_pAddHotRegion = nullptr;
    QPushButton* m_pModifyHotSPot = nullptr;
    QPushButton* m_pDelhotSpot = nullptr;
    QPushButton* m_pClearAlarm = nullptr;
    QPushButton* m_pBackupParMap = nullptr;
    QPushButton* m_pNext = nullptr;
    DialogRunner m_dialogRunner;
};
