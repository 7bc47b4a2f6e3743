#pragma once

#include "platform/adapter/qkvadapterglobal.h"
#include "platform/adapter/qkvadapterrecords.h"

#include <QWidget>

#include <functional>

// Which previewing page class has its live picture running. Written and read on the GUI thread
// only; the configuration frame reads it to stop every preview but the shown page's.
struct PreviewRunningFlags
{
    quint8 privacyZone = 0;
    quint8 motion = 0;
    quint8 pea = 0;
    quint8 osc = 0;
    quint8 newNvrLive = 0;
    quint8 imageControl = 0;
};

PreviewRunningFlags& previewRunningFlags();

// Stream a page preview asks for.
struct PreviewStreamChoice
{
    int streamKind = 3;
    int subStream = 1;
};

// The live picture a configuration page shows of the channel it edits. The library renders into
// the page's surface and runs the page's draw callback on its render thread over every picture;
// everything here runs on the GUI thread. Only one page preview runs in the process: starting one
// stops another that still runs.
class PagePreview
{
public:
    // flag: the page class's byte in PreviewRunningFlags, kept together with running().
    explicit PagePreview(quint8 PreviewRunningFlags::*flag);
    ~PagePreview();

    PagePreview(const PagePreview&) = delete;
    PagePreview& operator=(const PagePreview&) = delete;

    // Older recorders: kind 3. Newer ones with a channel status table: the sub stream (8) when the
    // channel offers it (capability bit 1) or the table is missing, else the main stream (7).
    // tableRuleOnEveryKind applies the second rule whatever the device kind.
    static PreviewStreamChoice streamChoice(int deviceKind, const KVChannelStatusEntry* table, int tableCount,
        int channel, bool tableRuleOnEveryKind = false);

    // Starts the channel's preview into surface unless one runs already or there is no connection;
    // registers callback (when given) with user. False when nothing runs afterwards: a refused
    // start leaves every flag clear, so the next trigger tries again.
    bool start(KVAdapterHandle connection, int channel, PreviewStreamChoice choice, QObject* receiver,
        QWidget* surface, KVDrawCallback callback, void* user);
    // Stops a running preview; no draw callback runs once it returns. The library's result, 0 when
    // nothing ran (the library is not called then).
    int stop();
    // Run after another page's preview, starting, stopped this one: the owning page lets go of
    // what it still holds of the stopped preview.
    void setStoppedByAnother(std::function<void()> handler) { m_stoppedByAnother = std::move(handler); }

    bool running() const { return m_running; }
    KVAdapterHandle handle() const { return m_handle; }
    int port() const;
    int channel() const { return m_channel; }
    // Has the picture composed again with the overlay, at once; only while running.
    void repaint() const;
    // For the surface's paint event: true when the library painted the current picture.
    bool paintSurface() const;

    // The page preview running now, null when none.
    static PagePreview* current();

private:
    quint8 PreviewRunningFlags::*m_flag;
    KVAdapterHandle m_connection = nullptr;
    KVAdapterHandle m_handle = nullptr;
    int m_channel = -1;
    bool m_running = false;
    std::function<void()> m_stoppedByAnother;
};

// A plain surface for a page preview: its paint event has the library paint the latest picture,
// grey while none runs. Mouse editing is left to the page's event filter.
class PreviewSurface : public QWidget
{
public:
    PreviewSurface(QWidget* parent, const PagePreview* preview);

    // Grey fill and black text, as the surfaces look before a picture comes.
    static void prepare(QWidget* surface);
    // The paint event of any preview surface.
    static void paint(QWidget* surface, const PagePreview* preview);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const PagePreview* m_pPreview;
};
