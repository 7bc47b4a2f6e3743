#pragma once

#include "platform/adapter/qkvosadapter.h"

#include <QWidget>

// The surface a playback stream is shown on. While the owner says that the device library
// draws this widget's picture (m_adapterRepaint), every paint event asks the library to paint
// the stream's latest picture into it; when the library has nothing to show, and whenever the
// flag is off, the Nimbi and Pexa editions show their logo and every other edition paints
// nothing of its own.
//
// The owner writes the three public members once its stream has started and names this widget
// as the stream's window in its play request; the widget never clears them itself.
class Widget_Video : public QWidget
{
    Q_OBJECT

public:
    explicit Widget_Video(QWidget* parent = nullptr);

    // The handle that goes with m_streamId: the device connection for streams from a recorder,
    // the local play handle for local files.
    KVAdapterHandle m_deviceHandle = nullptr;
    int m_streamId = 0;
    bool m_adapterRepaint = false;

    bool showsLogo() const { return m_showLogo; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Asks the library to paint the stream's latest picture into this widget; true when it did.
    // Called inside the paint event while no painter of the widget's own is open, because the
    // library opens its own painter on the widget.
    virtual bool repaintByAdapter();

private:
    bool m_showLogo = false;
};
