#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QVector>
#include <QWidget>

// A paged grid of fixed-size thumbnails of local files (pictures, and record files by their
// companion picture), with click, Ctrl-click and rubber-band selection and a tool tip per file.
// It holds paths only; the thumbnails of the page shown are made while painting and kept until
// the page, the grid or the files change.
class KVPictureView : public QWidget
{
    Q_OBJECT

public:
    explicit KVPictureView(QWidget* parent = nullptr);
    ~KVPictureView() override;

    // The selected paths, in the order they were selected.
    QStringList selectedFiles() const;
    int curPage() const { return m_curPage; }
    int pageCount() const { return m_pageCount; }
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    QStringList files() const { return m_files; }
    // Thumbnails of the current page made so far.
    int cachedThumbnails() const { return int(m_thumbnailCache.size()); }
    // The rectangle of item index (0-based within a page); empty outside the grid.
    QRect itemRect(int index) const { return m_itemRects.value(index); }

    QSize minimumSizeHint() const override;

public Q_SLOTS:
    void addFiles(const QStringList& files);
    void removePictures(const QStringList& pictures);
    void setCurPage(int curPage);
    void clear();

Q_SIGNALS:
    void pageCountChanged(int pageCount);
    // -1 when no page is shown.
    void curPageChanged(int curPage);
    void mouseClicked(const QString& picture);
    void mouseDoubleClicked(const QString& picture);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int itemsPerPage() const { return m_rows * m_columns; }
    // Items on the current page; 0 when none is shown.
    int itemsOnCurrentPage() const;
    // The item of the current page under point, -1 when none.
    int itemAt(const QPoint& point) const;
    QString pathOfItem(int index) const;
    QImage thumbnail(const QString& path) const;
    void updatePageCount();
    void forgetPage();

    QStringList m_files;
    int m_rows = 0;
    int m_columns = 0;
    int m_curPage = -1;
    int m_pageCount = 0;
    int m_thumbWidth = 186;
    int m_thumbHeight = 137;
    int m_spacing = 9;
    QVector<QRect> m_itemRects;
    bool m_pressed = false;
    QPoint m_pressPoint;
    QList<int> m_selection;
    QList<QImage> m_thumbnailCache;
};
