#pragma once

#include <QFrame>
#include <QPointer>

class KVEmap;
class KVPicLable;
class QLabel;
class QVBoxLayout;

// One thumbnail of the map list: the picture above the map's name, in a frame whose border
// marks selection and the maps of a channel (the dynamic property "highlighted", drawn by the
// list's style sheet).
class KVEmapShowWidget : public QFrame
{
    Q_OBJECT

public:
    static constexpr int PictureSize = 200;
    static constexpr int ThumbnailHeight = 236;

    KVEmapShowWidget(KVEmap* emap, QWidget* parent = nullptr);
    ~KVEmapShowWidget() override;

    KVEmap* emap() const { return m_emap.data(); }
    KVPicLable* picLable() const { return m_picLable; }
    QLabel* nameLabel() const { return m_nameLabel; }

    void setNormalBorder();
    void setHighlightedBorder();
    // Reloads the picture and the name after the map changed.
    void refresh();

    bool isHighlighted() const;

    // The borders of every thumbnail, set once on the list that holds them: one sheet for all
    // is parsed once, where a sheet per thumbnail made a long list slow to build.
    static QString listStyleSheet();

private:
    void setHighlighted(bool on);

    KVPicLable* m_picLable = nullptr;
    QLabel* m_nameLabel = nullptr;
    QVBoxLayout* m_layout = nullptr;
    // The record is the maps model's; another map page may delete it.
    QPointer<KVEmap> m_emap;
};
