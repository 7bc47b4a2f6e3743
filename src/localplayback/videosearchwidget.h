#pragma once

#include "localplayback/filesearchwidget.h"

#include <functional>

// The local file page's tab of record files: a double click plays the file from its start in the
// local file player; deleting a record file takes its companion picture with it.
class VideoSearchWidget : public FileSearchWidget
{
    Q_OBJECT

public:
    // Shows the local file player and plays the file from position.
    using PlayerOpener = std::function<void(const QString& path, qint64 position)>;

    explicit VideoSearchWidget(QWidget* parent = nullptr);
    ~VideoSearchWidget() override;

    // The main window installs its player; until then a double click plays nothing.
    static void setPlayerOpener(PlayerOpener opener);

    bool copyFiles(const QStringList& files, const QString& target) override;
    QStringList removeFiles(const QStringList& files) override;
    QStringList searchFolders() const override;
    QStringList nameFilters() const override;

public Q_SLOTS:
    void openSelectedFile(const QString& path) override;
    void doMouseClicked(const QString& path) override;
};
