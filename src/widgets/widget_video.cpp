#include "widgets/widget_video.h"

#include "common/kvappsettings.h"
#include "common/model_servicelocator.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

namespace {
QString logoPath()
{
    return Model_ServiceLocator::iconPath(QStringLiteral("Nimbi"));
}
} // namespace

Widget_Video::Widget_Video(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags())
{
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    m_showLogo = settings && (settings->isNimbi || settings->isPexa);
}

bool Widget_Video::repaintByAdapter()
{
    return QKVAdapterPlayNSynchroRePaint(m_deviceHandle, m_streamId) != 0;
}

void Widget_Video::paintEvent(QPaintEvent* event)
{
    // The library paints with a painter of its own on this widget, so it must run before (and
    // never while) this handler opens one.
    if (m_adapterRepaint && repaintByAdapter()) {
        event->accept();
        return;
    }

    if (m_showLogo) {
        QPainter painter(this);
        painter.drawPixmap(rect(), QPixmap(logoPath()));
    }
    event->accept();
}
