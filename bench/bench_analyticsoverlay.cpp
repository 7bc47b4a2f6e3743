// Cost of the analytics pages' overlays on the render thread, and how soon a mouse move shows.
// Painting: four rules (two lines, two perimeters) on the perimeter page and all 32 areas on the
// object page, drawn over a 375 x 300 picture as each rendered picture has them drawn. Goal:
// under 1 ms for every picture, both together: the worst picture is judged, by the render
// thread's own time for it (a thread the shared machine puts aside does not count against it). Latency: a
// render thread paints 25 pictures a second while the GUI thread drags an area; every move must be in the
// next picture painted after it, so it shows within one picture's time (40 ms) plus that picture's painting.
// Prints medians and worst cases and judges them through KvBench::Goals.

#include "benchgoal.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/nvrpages/analyticsrecords.h"
#include "remoteconfig/nvrpages/oscpage.h"
#include "remoteconfig/nvrpages/peapage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr int Channels = 4;

QList<QByteArray> ruleRecords()
{
    QList<QByteArray> records;
    for (int channel = 0; channel < Channels; ++channel) {
        QByteArray record(PeaChannelRecord::Size, '\0');
        RecordFields::setU32(record, 0, PeaChannelRecord::Size);
        RecordFields::setU8(record, PeaChannelRecord::AnalysisOn, channel == 0);
        RecordFields::setU8(record, PeaChannelRecord::SwitchMask, 0x0F);
        RecordFields::setU8(record, PeaChannelRecord::TypeMask, 0x0C);
        RecordFields::setU8(record, PeaChannelRecord::TwoWayMask, 0x01);
        for (int r = 0; r < PeaChannelRecord::SlotCount; ++r)
            PeaRuleSlot::empty().write(record, r);
        PeaRuleSlot line = PeaRuleSlot::empty();
        line.values[0] = 50, line.values[1] = 100, line.values[2] = 650, line.values[3] = 120;
        line.write(record, 0);
        line.values[1] = 400, line.values[3] = 380;
        line.write(record, 1);
        for (int r = 2; r < 4; ++r) {
            PeaRuleSlot perimeter;
            const qint16 points[16]
                = { 100, 100, 300, 80, 500, 100, 600, 280, 500, 460, 300, 500, 100, 460, 60, 280 };
            for (int i = 0; i < 16; ++i)
                perimeter.values[size_t(i)] = qint16(points[i] + (r - 2) * 20);
            perimeter.write(record, r);
        }
        records.append(record);
    }
    return records;
}

// Every area drawn, or (forDrag) none, with rule 1's four areas free for the drag.
QList<QByteArray> areaRecords(bool forDrag)
{
    QList<QByteArray> records;
    for (int channel = 0; channel < Channels; ++channel) {
        QByteArray record(OscChannelRecord::Size, '\0');
        RecordFields::setU32(record, 0, OscChannelRecord::Size);
        RecordFields::setU8(record, OscChannelRecord::AnalysisOn, channel == 0);
        for (int r = 0; r < OscChannelRecord::RuleCount; ++r)
            RecordFields::setU8(record, OscChannelRecord::AreaEnable + r, 0x0F);
        for (int i = 0; i < OscChannelRecord::AreaCount; ++i) {
            const int x = 20 + (i % 8) * 84;
            const int y = 20 + (i / 8) * 140;
            const OscAreaSlot slot = forDrag
                ? OscAreaSlot()
                : OscAreaSlot { qint16(x), qint16(y), qint16(x + 70), qint16(y + 120) };
            slot.write(record, i);
        }
        records.append(record);
    }
    return records;
}

qint64 threadNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2] / 1e6;
}

double worst(const std::vector<qint64>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()) / 1e6;
}

void send(QWidget* surface, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, surface->mapToGlobal(at), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(surface, &event);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    PEAPage rules(nullptr, Channels);
    rules.m_channelCount = Channels;
    rules.initPage();
    rules.takeRecords(ruleRecords());
    OSCPage areas(nullptr, Channels);
    areas.m_channelCount = Channels;
    areas.initPage();
    areas.takeRecords(areaRecords(false));
    paramTrackingState().tracking = 1;

    constexpr int Pictures = 201;
    std::vector<qint64> costs;
    std::thread render([&] {
        QImage picture(
            AnalyticsPageBase::SurfaceWidth, AnalyticsPageBase::SurfaceHeight, QImage::Format_RGB32);
        for (int i = 0; i < Pictures; ++i) {
            picture.fill(Qt::darkGray);
            const qint64 before = threadNanoseconds();
            QPainter painter(&picture);
            rules.drawRules(&painter);
            areas.drawAreas(&painter);
            painter.end();
            if (i > 0)
                costs.push_back(threadNanoseconds() - before);
        }
    });
    render.join();
    const double paintWorst = worst(costs);
    std::printf("analytics overlays, 4 rules and 32 areas: median %.3f ms, worst %.3f ms per picture\n",
        median(costs), paintWorst);

    // The drag: each move's end point must show in the next picture.
    areas.takeRecords(areaRecords(true));
    std::atomic<bool> done { false };
    std::atomic<int> wantedX { -1 };
    std::atomic<qint64> movedAt { 0 };
    std::atomic<int> frame { 0 };
    std::atomic<int> movedFrame { 0 };
    std::vector<qint64> latencies;
    int laterFrames = 0; // moves that missed the next picture
    QElapsedTimer clock;
    clock.start();
    std::thread pictures([&] {
        QImage picture(
            AnalyticsPageBase::SurfaceWidth, AnalyticsPageBase::SurfaceHeight, QImage::Format_RGB32);
        qint64 next = clock.nsecsElapsed();
        while (!done.load()) {
            const int current = ++frame;
            const int x = wantedX.load();
            const qint64 since = movedAt.load();
            const int sinceFrame = movedFrame.load();
            picture.fill(Qt::black);
            QPainter painter(&picture);
            areas.drawAreas(&painter);
            painter.end();
            // The dragged rectangle's right edge is blue at the wanted column.
            if (x > 0 && picture.pixelColor(x, 250) == QColor(0, 0, 255)) {
                latencies.push_back(clock.nsecsElapsed() - since);
                if (current - sinceFrame > 1)
                    ++laterFrames;
                wantedX = -1;
            }
            next += 40'000'000;
            const qint64 wait = next - clock.nsecsElapsed();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
        }
    });
    QWidget* surface = areas.surface();
    send(surface, QEvent::MouseButtonPress, QPoint(10, 200), Qt::LeftButton);
    for (int step = 0; step < 40; ++step) {
        const int x = 60 + step * 7;
        while (wantedX.load() != -1 && clock.nsecsElapsed() - movedAt.load() < 200'000'000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        movedAt = clock.nsecsElapsed();
        movedFrame = frame.load();
        wantedX = x;
        send(surface, QEvent::MouseMove, QPoint(x, 290), Qt::LeftButton);
    }
    while (wantedX.load() != -1 && clock.nsecsElapsed() - movedAt.load() < 200'000'000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    done = true;
    pictures.join();
    send(surface, QEvent::MouseButtonRelease, QPoint(330, 290), Qt::NoButton);
    const double latencyWorst = worst(latencies);
    std::printf(
        "mouse move to picture at 25 pictures a second: %zu of 40 moves shown, %d after the next picture, "
        "median %.1f ms, worst %.1f ms\n",
        latencies.size(), laterFrames, median(latencies), latencyWorst);
    KvBench::Goals goals;
    goals.below("analytics overlays, worst picture", paintWorst, 1.0, "ms");
    goals.atLeast("mouse moves shown", double(latencies.size()), 40, "moves");
    goals.atMost("mouse moves shown after the next picture", laterFrames, 0, "moves");
    return goals.exitCode();
}
