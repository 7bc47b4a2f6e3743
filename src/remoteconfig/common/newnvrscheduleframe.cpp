/*
 * Draws an hour ruler and day names in a band around a child board, and forwards the page's
 * settings to that board. The layout margins reserve the band and give the board the rest. The
 * ruler steps are computed from that same remaining area, so the ticks line up with the board's
 * own lines; a change to the band or to the board's cell formula has to keep the two in step.
 */
#include "remoteconfig/common/newnvrscheduleframe.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/newnvrscheduleboard.h"
#include "remoteconfig/common/weekschedulegrid.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int TextFirstDay = 1524; // 1524-1530: the days of rows 0-6
constexpr int Band = 30; // the ruler above and the day names beside the board

} // namespace

NewNvrScheduleFrame::NewNvrScheduleFrame(QWidget* parent, int typeMask)
    : NewNvrScheduleFrame(parent, new NewNvrScheduleBoard(nullptr, typeMask))
{
}

NewNvrScheduleFrame::NewNvrScheduleFrame(QWidget* parent, NewNvrScheduleBoard* board)
    : QFrame(parent)
    , m_pBoard(board)
{
    // From here the frame owns the board and deletes it as its child.
    m_pBoard->setParent(this);
    build();
}

void NewNvrScheduleFrame::build()
{
    for (int day = 0; day < WeekScheduleGrid::Days; ++day)
        m_dayNames << KVLanguage::text(TextFirstDay + day);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Band, Band, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pBoard);
}

void NewNvrScheduleFrame::setGrid(unsigned char* rowZero)
{
    if (m_pBoard)
        m_pBoard->setGrid(rowZero);
}

void NewNvrScheduleFrame::setCurrentType(int type)
{
    if (m_pBoard)
        m_pBoard->setCurrentType(type);
}

void NewNvrScheduleFrame::setChangeNotified(bool notified)
{
    if (m_pBoard)
        m_pBoard->setChangeNotified(notified);
}

void NewNvrScheduleFrame::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Matches the board's own formula: a frame 511 wide leaves 480 for 48 cells, 10 each, and the
    // board inside it, 481 wide, also gets 10.
    m_rulerCellWidth = (width() - Band - 1) / double(WeekScheduleGrid::Cells);
    m_rulerRowHeight = (height() - Band - 1) / double(WeekScheduleGrid::Days);
}

void NewNvrScheduleFrame::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    QPen pen(m_penColour);
    pen.setCosmetic(true);
    painter.setPen(pen);
    for (int i = 0; i <= WeekScheduleGrid::Cells; ++i) {
        const int x = int(std::trunc(i * m_rulerCellWidth + Band));
        if (i % 4 != 0) {
            painter.drawLine(x, 25, x, Band);
            continue;
        }
        painter.drawLine(x, 20, x, Band);
        // Four half-hour columns make two hours, so column 12 is labelled 6. The closing tick gets
        // no number, as its text would start right at the frame's edge.
        if (i != WeekScheduleGrid::Cells)
            painter.drawText(x - 4, 15, QString::number(i / 4 * 2));
    }
    for (int j = 0; j < WeekScheduleGrid::Days && j < m_dayNames.size(); ++j) {
        // This is the lower edge of row j, so the name's baseline sits 5 pixels above the line
        // that closes its row.
        const int y = int(std::trunc((j + 1) * m_rulerRowHeight + Band));
        painter.drawText(0, y - 5, m_dayNames.at(j));
        painter.drawLine(0, y, Band, y);
    }
}
