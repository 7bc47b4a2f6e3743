#pragma once

#include <QLayout>
#include <QList>
#include <QStyle>

// Places its items left to right and starts a new row when the next item would pass the right
// edge; the height follows the width (the map list grows downwards as it narrows).
class KVFlowlayout : public QLayout
{
    Q_OBJECT

public:
    // -1 in any argument takes the style's value.
    KVFlowlayout(QWidget* parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    KVFlowlayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~KVFlowlayout() override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

    int horizontalSpacing() const;
    int verticalSpacing() const;

private:
    int doLayout(const QRect& rect, bool testOnly) const;
    int smartSpacing(QStyle::PixelMetric metric, Qt::Orientation orientation) const;

    QList<QLayoutItem*> m_items;
    int m_hSpace = -1;
    int m_vSpace = -1;
};
