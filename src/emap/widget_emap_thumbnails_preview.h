#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class KVEditEmapWidget;
class KVPicLable;
class QToolButton;
class Widget_emap_Object;

// The overview in the canvas's corner: the whole map stretched to 210 x 180 with the part the
// canvas shows marked on it. It keeps that view rectangle V, in overview units, for the canvas,
// and dragging the mark pans the canvas.
class widget_emap_thumbnails_preview : public QWidget
{
    Q_OBJECT

public:
    static constexpr int W = 210;
    static constexpr int H = 180;

    explicit widget_emap_thumbnails_preview(KVEditEmapWidget* parent = nullptr);
    ~widget_emap_thumbnails_preview() override;

    void setMap(KVPicLable* label);
    void setView(double width, double height, double dx, double dy);
    void notifyViewChanged();
    // Stores an object's position given relative to V's corner and writes its row; true when
    // the row was written.
    bool saveObjectOffset(double ox, double oy, Widget_emap_Object* object);
    QWidget* fullMapWidget() const { return m_Fullwidget; }
    QToolButton* toggleButton() const { return toolButton; }

    QRectF view() const { return QRectF(m_x, m_y, m_width, m_height); }
    void setViewRect(const QRectF& rect);

    // Kept here for the canvas, which fills and uses them.
    Widget_emap_Object* m_selectedObject = nullptr;
    QList<Widget_emap_Object*> m_objects;

signals:
    void updateEditEmapRequest();

public slots:
    void showPanel(bool checked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintFullMap();
    bool isOwnRectangle() const;

    QToolButton* toolButton = nullptr;
    double m_x = 0;
    double m_y = 0;
    double m_width = 0;
    double m_height = 0;
    int m_pressX = 0;
    int m_pressY = 0;
    QWidget* m_Fullwidget = nullptr;
    QPointer<KVPicLable> m_label;
    QPixmap m_picture;
};
