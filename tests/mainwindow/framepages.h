#pragma once

#include "mainwindow/kvclosequestion.h"
#include "mainwindow/kvpagekinds.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

// A page of any kind, standing in for the real pages: it keeps its host window and a running
// flag that stopping clears, and counts the stops.
class FramePage : public QWidget
{
public:
    explicit FramePage(const QString& kind, bool running = false, QWidget* parent = nullptr)
        : QWidget(parent)
        , running(running)
    {
        setObjectName(kind);
    }

    QWidget* parentWindow() const { return host; }
    void setParentWindow(QWidget* window) { host = window; }
    bool isPlaying() const { return running; }
    void stopPlayback()
    {
        running = false;
        ++stops;
    }

    ~FramePage() override
    {
        if (runningWhenDeleted)
            *runningWhenDeleted = running;
    }

    QWidget* host = nullptr;
    bool running = false;
    int stops = 0;
    // Where the page notes, as it goes, whether it still ran.
    bool* runningWhenDeleted = nullptr;
};

// Installs the stand-in pages for every movable kind, and records the close questions while
// answering them with the chosen answer.
struct FramePagesFixture
{
    FramePagesFixture()
    {
        for (const QString& kind : KvPageKinds::movableKinds()) {
            KvPageKinds::installHost<FramePage>(kind, &FramePage::parentWindow, &FramePage::setParentWindow);
            KvPageKinds::installRunState<FramePage>(kind, &FramePage::isPlaying, &FramePage::stopPlayback);
        }
        KvCloseQuestion::setAsker([this](QWidget*, const QString& message) {
            questions.append(message);
            return answerYes;
        });
    }
    ~FramePagesFixture()
    {
        KvCloseQuestion::setAsker({});
        for (const QString& kind : KvPageKinds::movableKinds())
            KvPageKinds::uninstall(kind);
    }

    QStringList questions;
    bool answerYes = true;
};
