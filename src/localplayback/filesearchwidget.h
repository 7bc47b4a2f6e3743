#pragma once

#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class KVGroup;
class KVGroupChannel;
class KVGroupDevice;
class KVPictureView;
class KvComboBox;
class KvDateTimeEdit;
class PageButtonBox;
class QLabel;
class QPushButton;

// One tab of the local file page: a date-time range and either a choice in the group tree or the
// files no device or channel of the tree owns any more; the found files as pages of thumbnails,
// which open on a double click, copy elsewhere and delete after a question. The kind of file
// (record files or pictures) is the subclass's.
class FileSearchWidget : public QWidget
{
    Q_OBJECT

public:
    // The option box's entries.
    enum SearchOption { SearchByTreeChoice = 0, SearchOutsideTree = 1 };

    explicit FileSearchWidget(QWidget* parent = nullptr);
    ~FileSearchWidget() override;

    int searchOption() const;
    // The page's save-as and delete buttons, for this tab.
    void saveSelectedAs();
    void deleteSelected();

    // Copies files to target (one file: the destination path; several: the folder); false when
    // nothing was started.
    virtual bool copyFiles(const QStringList& files, const QString& target) = 0;
    // Deletes the files; the paths that were deleted.
    virtual QStringList removeFiles(const QStringList& files) = 0;
    // The root folders searched and the file-name filters of the tab's kind of file.
    virtual QStringList searchFolders() const = 0;
    virtual QStringList nameFilters() const = 0;

    // The question asked before deleting `selected` files of which local playback holds `loaded`.
    static QString deleteQuestion(int selected, int loaded);
    // Gives target the suffix of source: appended when target has none, replacing a different one.
    static void adjustTargetSuffix(const QString& source, QString& target);

    // The current choice in the tree; null when none was made or the item is gone.
    KVGroup* chosenGroup() const;
    KVGroupDevice* chosenDevice() const;
    KVGroupChannel* chosenChannel() const;
    QModelIndex storedTreeIndex() const { return m_treeIndex; }

    KVPictureView* pictureView() const { return m_pPictureView; }
    PageButtonBox* pageButtons() const { return m_pPageButtons; }
    KvDateTimeEdit* startEdit() const { return m_pStartEdit; }
    KvDateTimeEdit* endEdit() const { return m_pEndEdit; }
    KvComboBox* optionBox() const { return m_pOptionBox; }
    QPushButton* searchButton() const { return m_pSearchButton; }
    QLabel* titleLabel() const { return m_pTitleLabel; }
    QLabel* groupLabel() const { return m_pGroupLabel; }
    QLabel* deviceLabel() const { return m_pDeviceLabel; }
    QLabel* channelLabel() const { return m_pChannelLabel; }

Q_SIGNALS:
    void removePictrueRequest(const QStringList& pictures);
    void checkStatusRequest();

public Q_SLOTS:
    virtual void openSelectedFile(const QString& path) = 0;
    virtual void doMouseClicked(const QString& path) = 0;
    void searchFiles();
    void doTreeItemClicked(const QModelIndex& index);
    void doSearchOptionChanged(int index);

protected:
    // The copy rule both tabs share: one file never onto itself and with the source's suffix,
    // several into the folder.
    bool copyByCommonRule(const QStringList& files, const QString& target);
    // Copies in the copy dialog, which runs modally until the copying thread has ended.
    void copyWithProgress(const QStringList& files, const QString& target);

    QLabel* m_pTitleLabel = nullptr;

private:
    enum ChoiceKind { NoChoice = 0, GroupChoice = 1, DeviceChoice = 2, ChannelChoice = 3 };

    void buildForm();
    void applyTreeChoice(const QModelIndex& index);
    void showChoiceLabels(const QString& group, const QString& device, const QString& channel);
    // Whether the item of the last choice still exists; forgets the choice when it went.
    bool choiceAlive();
    void forgetChoice();

    KVPictureView* m_pPictureView = nullptr;
    KvDateTimeEdit* m_pStartEdit = nullptr;
    KvDateTimeEdit* m_pEndEdit = nullptr;
    KvComboBox* m_pOptionBox = nullptr;
    QPushButton* m_pSearchButton = nullptr;
    // Borrowed from the group tree, which may delete them at any time.
    QPointer<KVGroup> m_pGroup;
    QPointer<KVGroupDevice> m_pDevice;
    QPointer<KVGroupChannel> m_pChannel;
    ChoiceKind m_choice = NoChoice;
    QPersistentModelIndex m_treeIndex;
    QLabel* m_pGroupLabel = nullptr;
    QLabel* m_pDeviceLabel = nullptr;
    QLabel* m_pChannelLabel = nullptr;
    PageButtonBox* m_pPageButtons = nullptr;
};
