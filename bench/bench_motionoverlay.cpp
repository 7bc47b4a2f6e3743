// Cost of the motion page's overlay on the render thread: a 36 x 44 grid (1584 cells, the
// largest the recorders report) with every cell set, drawn over a 375 x 300 picture as each
// rendered picture has it drawn, 25 pictures a second. Goal: under 1 ms for every picture, so the
// worst of the pictures after the first is judged. A picture's cost is the render thread's own
// time for it: a thread the shared machine puts aside meanwhile does not count against the overlay.

#include "benchgoal.h"
#include "remoteconfig/nvrpages/motionpage.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

qint64 threadNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    RemoteDeviceContext context;
    context.info.modelHigh = 0x4B560001; // an older recorder
    reinterpret_cast<quint8*>(&context.info)[221] = 1; // the large grid
    MotionPage page;
    page.m_channelCount = 4;
    page.setDeviceContext(&context);
    page.initPage();
    page.selectAllZone();

    constexpr int Pictures = 101;
    std::vector<qint64> costs;
    std::thread render([&] {
        QImage picture(MotionPage::SurfaceWidth, MotionPage::SurfaceHeight, QImage::Format_RGB32);
        for (int i = 0; i < Pictures; ++i) {
            picture.fill(Qt::darkGray);
            const qint64 before = threadNanoseconds();
            QPainter painter(&picture);
            page.drawOverlay(&painter, picture.width(), picture.height(), 0, 0);
            painter.end();
            costs.push_back(threadNanoseconds() - before);
        }
    });
    render.join();
    costs.erase(costs.begin());
    std::sort(costs.begin(), costs.end());
    const double median = costs[costs.size() / 2] / 1e6;
    const double worst = costs.back() / 1e6;
    std::printf("motion overlay, %d x %d cells: median %.3f ms, worst %.3f ms per picture\n",
        page.geometry().rows, page.geometry().columns, median, worst);
    KvBench::Goals goals;
    goals.below("motion overlay, worst picture", worst, 1.0, "ms");
    return goals.exitCode();
}
