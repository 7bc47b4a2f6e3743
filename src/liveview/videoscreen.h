#pragma once

#include "platform/adapter/qkvadapterglobal.h"

#include <QWidget>

// The window into which the device library renders a tile's live picture. While playing, its
// paint event has the library paint the latest picture; otherwise it shows the edition's logo or
// stays dark.
class VideoScreen : public QWidget
{
    Q_OBJECT

public:
    explicit VideoScreen(QWidget* parent = nullptr);
    ~VideoScreen() override;

    void setStream(KVAdapterHandle connection, KVAdapterHandle preview);
    void setPlaying(bool playing);
    bool isPlaying() const { return m_playing; }
    bool showsLogo() const { return m_logo; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KVAdapterHandle m_connection = nullptr;
    KVAdapterHandle m_preview = nullptr;
    bool m_playing = false;
    bool m_logo = false;
};
