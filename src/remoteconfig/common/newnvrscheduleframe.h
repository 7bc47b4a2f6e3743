#pragma once

#include <QColor>
#include <QFrame>
#include <QStringList>

class NewNvrScheduleBoard;

// The frame around a week schedule board: the hour ruler above it, the day names to its left,
// and the page's calls passed on to the board.
class NewNvrScheduleFrame : public QFrame
{
    Q_OBJECT

public:
    NewNvrScheduleFrame(QWidget* parent, int typeMask);

    void setGrid(unsigned char* rowZero);
    void setCurrentType(int type);
    void setChangeNotified(bool notified);

    NewNvrScheduleBoard* board() const { return m_pBoard; }
    const QStringList& dayNames() const { return m_dayNames; }

protected:
    // For frames that hold another board; the frame takes it as its child.
    NewNvrScheduleFrame(QWidget* parent, NewNvrScheduleBoard* board);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();

    NewNvrScheduleBoard* m_pBoard = nullptr;
    double m_rulerCellWidth = 0;
    double m_rulerRowHeight = 0;
    QStringList m_dayNames;
    QColor m_penColour { 72, 72, 72, 200 };
};
