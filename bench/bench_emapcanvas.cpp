// Panning and zooming an 8000 x 6000 map picture on a 1280 x 800 canvas, and building the map
// list of 200 thumbnails (each an 800 x 600 picture of its own).
//
// Goal: pan and zoom at 60 frames per second or more (run under xvfb-run so every frame reaches
// an X server); the list builds in under 500 ms.
//
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

#include "benchgoal.h"
#include "benchhome.h"
#include "common/kvdatabase.h"
#include "emap/kveditemapwidget.h"
#include "emap/kvemap.h"
#include "emap/kvemappicturefolder.h"
#include "emap/kvemappreview.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvemaptable.h"
#include "emap/kvpiclable.h"
#include "emap/widget_emap_movepanel.h"
#include "emapplan.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSlider>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    KvBench::useHome(home);
    QApplication app(argc, argv);
    if (!KvBench::installFactoryDatabase())
        return 1;
    QDir().mkpath(KVEmapPictureFolder::folder());

    // The canvas.
    const QString bigPath = KVEmapPictureFolder::folder() + QStringLiteral("plan.jpg");
    if (!KvBench::floorPlan(8000, 6000).save(bigPath, "JPG", 85)) {
        std::fprintf(stderr, "cannot write the map picture\n");
        return 1;
    }
    KVEmap big(QStringLiteral("plan"), bigPath);
    KVEmapTable().addEmap(&big);
    KVPicLable label(&big);
    KVEditEmapWidget canvas;
    canvas.resize(1280, 800);
    canvas.show();
    QApplication::processEvents();
    QElapsedTimer openTimer;
    openTimer.start();
    canvas.openEmap(&label, 1280, 800);
    const qint64 openMs = openTimer.elapsed();
    canvas.valueChangedRes(100);
    QApplication::processEvents();

    constexpr int kFrames = 300;
    QElapsedTimer timer;
    timer.start();
    for (int frame = 0; frame < kFrames; ++frame) {
        if ((frame / 30) % 2 == 0)
            canvas.forwordToRight();
        else
            canvas.forwordToDown();
        canvas.repaint();
        QApplication::processEvents();
    }
    const double panFps = kFrames * 1000.0 / qMax<qint64>(1, timer.elapsed());

    QSlider* slider = canvas.movePanel()->slider();
    timer.restart();
    for (int frame = 0; frame < kFrames; ++frame) {
        slider->setValue(33 + (frame * 7) % 297);
        canvas.repaint();
        QApplication::processEvents();
    }
    const double zoomFps = kFrames * 1000.0 / qMax<qint64>(1, timer.elapsed());
    canvas.saveAndCloseEmap();
    canvas.hide();

    // The list.
    constexpr int kMaps = 200;
    const QString thumbSource = home.filePath(QStringLiteral("thumb.jpg"));
    KvBench::floorPlan(800, 600).save(thumbSource, "JPG", 85);
    {
        KVDatabase db;
        db.beginTransaction();
        for (int i = 0; i < kMaps; ++i) {
            const QString path = KVEmapPictureFolder::folder() + QStringLiteral("map%1.jpg").arg(i);
            QFile::copy(thumbSource, path);
            KVEmap emap(QStringLiteral("map %1").arg(i), path);
            KVEmapTable().addEmap(&emap);
        }
        db.commitTransaction();
    }
    KVEMapsModel model;
    timer.restart();
    KVEmapPreview list(nullptr, &model);
    const qint64 builtMs = timer.elapsed();
    list.resize(1280, 800);
    list.show();
    QApplication::processEvents();
    const qint64 listMs = timer.elapsed();
    std::printf("list built in %lld ms, shown after %lld ms\n", static_cast<long long>(builtMs),
        static_cast<long long>(listMs - builtMs));

    std::printf("open 8000 x 6000 map: %lld ms\n", static_cast<long long>(openMs));
    std::printf("list of %d thumbnails\n", kMaps);
    KvBench::Goals goals;
    goals.atLeast("pan", panFps, 60, "frames/s");
    goals.atLeast("zoom", zoomFps, 60, "frames/s");
    goals.below("thumbnail list shown", double(listMs), 500, "ms");
    return goals.exitCode();
}
