/*
 * Shows a list of files as pages of equally sized thumbnails and lets the mouse select among them.
 * The widget's size determines the grid, the grid determines the page count, and the current page
 * determines which slice of the list is shown. Selection, thumbnail cache and item rectangles are
 * all indexed by position on the current page, not by position in the list. Whatever changes the
 * page, the grid or the order of files therefore has to call forgetPage(). Page -1 means that
 * there is nothing to show.
 */
#include "localplayback/kvpictureview.h"

#include "common/filesearch.h"
#include "common/model_servicelocator.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {
const QColor SelectionColour(255, 85, 0);
} // namespace

KVPictureView::KVPictureView(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

KVPictureView::~KVPictureView() = default;

QSize KVPictureView::minimumSizeHint() const
{
    // Room for one thumbnail with spacing on both sides, the smallest size for which resizeEvent()
    // still gets one row and one column.
    return QSize(m_thumbWidth + 2 * m_spacing, m_thumbHeight + 2 * m_spacing);
}

QStringList KVPictureView::selectedFiles() const
{
    QStringList result;
    // With 12 items a page, position 3 on page 2 is file 27. On page -1 the sum is negative and is
    // skipped. The result follows the order of selection, not that of the list.
    const int first = m_curPage * itemsPerPage();
    for (const int index : m_selection) {
        const int file = first + index;
        if (file >= 0 && file < m_files.size())
            result.append(m_files.at(file));
    }
    return result;
}

void KVPictureView::addFiles(const QStringList& files)
{
    m_files.append(files);
    updatePageCount();
    const int perPage = itemsPerPage();
    if (perPage > 0 && !m_files.isEmpty() && (int(m_files.size()) - 1) / perPage == m_curPage)
        update();
}

void KVPictureView::clear()
{
    m_files.clear();
    // With a laid-out grid the count drops to 0, which moves the current page to -1 and clears
    // selection and cache.
    updatePageCount();
}

void KVPictureView::removePictures(const QStringList& pictures)
{
    for (const QString& picture : pictures)
        m_files.removeOne(picture);
    if (itemsPerPage() > 0)
        updatePageCount();
    // Needed even when the page number stays the same, because later files move up into the freed
    // positions.
    forgetPage();
    update();
}

void KVPictureView::setCurPage(int curPage)
{
    // Clamps to the range -1 to the last page: with 3 pages a request for 5 gives 2, and with no
    // pages any request gives -1.
    const int page = qMax(qMin(curPage, m_pageCount - 1), -1);
    if (page == m_curPage)
        return;
    m_curPage = page;
    forgetPage();
    update();
    Q_EMIT curPageChanged(page);
}

void KVPictureView::updatePageCount()
{
    const int perPage = itemsPerPage();
    if (perPage <= 0)
        return;
    // Rounds up: 25 files at 12 a page give (25 + 11) / 12 = 3 pages.
    const int count = (int(m_files.size()) + perPage - 1) / perPage;
    if (count == m_pageCount)
        return;
    // Stored before setCurPage(), which clamps against it. The first files lead from page -1 to
    // page 0, and a shrinking list pulls the page back to the last one. Listeners hear of the page
    // change before the new count.
    m_pageCount = count;
    setCurPage(m_curPage == -1 ? 0 : m_curPage);
    Q_EMIT pageCountChanged(count);
}

void KVPictureView::forgetPage()
{
    m_selection.clear();
    m_thumbnailCache.clear();
}

int KVPictureView::itemsOnCurrentPage() const
{
    const int perPage = itemsPerPage();
    if (m_curPage < 0 || perPage <= 0)
        return 0;
    // The last page may be partly filled: 25 files at 12 a page leave 1 item on page 2.
    return qBound(0, int(m_files.size()) - m_curPage * perPage, perPage);
}

int KVPictureView::itemAt(const QPoint& point) const
{
    const int items = itemsOnCurrentPage();
    for (int i = 0; i < items; ++i) {
        if (m_itemRects.at(i).contains(point))
            return i;
    }
    return -1;
}

QString KVPictureView::pathOfItem(int index) const
{
    return m_files.value(m_curPage * itemsPerPage() + index);
}

QImage KVPictureView::thumbnail(const QString& path) const
{
    QString picture = path;
    if (FileSearch::isRecordFileName(path)) {
        // A record file is shown by its snapshot, or by a default icon when none is found; other
        // files are loaded as pictures themselves.
        picture = FileSearch::thumbnailForRecord(path, true);
        if (picture.isEmpty())
            picture = Model_ServiceLocator::iconPath(QStringLiteral("record-default-snap"));
    }
    const QImage image(picture);
    if (image.isNull())
        return image;
    return image.scaled(m_thumbWidth, m_thumbHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

bool KVPictureView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && m_curPage != -1) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int item = itemAt(help->pos());
        if (item >= 0) {
            QToolTip::showText(help->globalPos(), FileSearch::fileToolTip(pathOfItem(item)), this);
            return true;
        }
    }
    return QWidget::event(event);
}

void KVPictureView::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    m_pressPoint = event->position().toPoint();
    if (m_curPage == -1)
        return;
    const int item = itemAt(m_pressPoint);
    if (item < 0)
        return;
    // Emitted before the selection changes, so a directly connected slot still sees the previous
    // one. A press between thumbnails leaves the selection alone.
    Q_EMIT mouseClicked(pathOfItem(item));
    if (event->modifiers() & Qt::ControlModifier) {
        if (!m_selection.removeOne(item))
            m_selection.append(item);
    } else {
        m_selection = { item };
    }
    update();
}

void KVPictureView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || m_curPage == -1)
        return;
    const QPoint point = event->position().toPoint();
    if ((point - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    const QRect band(QPoint(qMin(point.x(), m_pressPoint.x()), qMin(point.y(), m_pressPoint.y())),
        QPoint(qMax(point.x(), m_pressPoint.x()), qMax(point.y(), m_pressPoint.y())));
    const bool keep = event->modifiers() & Qt::ControlModifier;
    bool first = true;
    const int items = itemsOnCurrentPage();
    for (int i = 0; i < items; ++i) {
        if (!m_itemRects.at(i).intersects(band))
            continue;
        // The old selection goes only once the band touches an item, so a drag across empty space
        // keeps it. Each move starts afresh, so items the band has left drop out again; with Ctrl
        // held, items are only added.
        if (first && !keep)
            m_selection.clear();
        first = false;
        if (!m_selection.contains(i))
            m_selection.append(i);
    }
    update();
}

void KVPictureView::mouseReleaseEvent(QMouseEvent*)
{
    m_pressed = false;
}

void KVPictureView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base handler is not called, as it would treat the double click as another press.
    if (m_curPage == -1)
        return;
    const int item = itemAt(event->position().toPoint());
    if (item >= 0)
        Q_EMIT mouseDoubleClicked(pathOfItem(item));
}

void KVPictureView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Window));
    if (m_curPage == -1)
        return;
    const int items = itemsOnCurrentPage();
    for (int i = 0; i < items; ++i) {
        // Loads a thumbnail when it is first painted. Going up from 0 keeps cache position and
        // item index equal. Null images are cached too, so an unreadable file is not tried again
        // at each repaint.
        if (i >= m_thumbnailCache.size())
            m_thumbnailCache.append(thumbnail(pathOfItem(i)));
        const QImage& image = m_thumbnailCache.at(i);
        if (!image.isNull())
            painter.drawImage(m_itemRects.at(i), image);
    }
    // Frames come after all the pictures so that none is painted over.
    const QPen framePen(SelectionColour, 3, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    for (const int index : m_selection) {
        if (index < 0 || index >= items)
            continue;
        const QRect& item = m_itemRects.at(index);
        painter.save();
        painter.setPen(framePen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(item.left() - 2, item.top() - 2),
            QPoint(item.left() + m_thumbWidth, item.top() + m_thumbHeight)));
        painter.restore();
    }
}

void KVPictureView::resizeEvent(QResizeEvent* event)
{
    // Each row takes its thumbnail plus one spacing, with one more spacing at the edge: for
    // spacing 10 and thumbnails 100 high, a height of 230 gives 220 / 110 = 2 rows.
    const int rows = qMax(0, (height() - m_spacing) / (m_spacing + m_thumbHeight));
    const int columns = qMax(0, (width() - m_spacing) / (m_spacing + m_thumbWidth));
    if (rows != m_rows || columns != m_columns) {
        m_rows = rows;
        m_columns = columns;
        // In a new grid the same position stands for a different file, so selection and cache
        // cannot be carried over.
        forgetPage();
        m_itemRects.clear();
        m_itemRects.reserve(rows * columns);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column)
                m_itemRects.append(QRect(m_spacing + column * (m_spacing + m_thumbWidth),
                    m_spacing + row * (m_spacing + m_thumbHeight), m_thumbWidth, m_thumbHeight));
        }
        updatePageCount();
        update();
    }
    QWidget::resizeEvent(event);
}
