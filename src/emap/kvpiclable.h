#pragma once

#include <QLabel>
#include <QPointer>

class KVEmap;
class QImage;

// The picture of one map in the map list; a double click asks to open the map.
class KVPicLable : public QLabel
{
    Q_OBJECT

public:
    KVPicLable(KVEmap* emap, QWidget* parent = nullptr);
    ~KVPicLable() override;

    KVEmap* emap() const { return m_emap.data(); }
    // Shows the map's picture stretched to width x height (square when height is 0); tells the
    // user when the file is missing or is no picture.
    void loadPicture(int width, int height = 0);
    // For a list that decodes many pictures together: what loadPicture would read for this size
    // (empty when the shown picture is current or the file is missing), then the picture read
    // for that key, shown as loadPicture shows it.
    QString pictureKeyToLoad(int width, int height = 0) const;
    void showLoadedPicture(const QImage& image, const QString& key);

signals:
    void editPiclableRequest(KVPicLable* label, bool fromHistory);
    void clearProviousPicLable();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Empty when the file is missing.
    QString pictureKey(int width, int height) const;

    // The record is the maps model's; another map page may delete it.
    QPointer<KVEmap> m_emap;
    // What the shown picture was read from: the list reloads every thumbnail whenever it is
    // laid out again, and an unchanged file need not be decoded twice.
    QString m_loadedKey;
};
