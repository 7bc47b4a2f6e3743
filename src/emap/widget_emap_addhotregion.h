#pragma once

#include "widgets/widget_dialogbase.h"

#include <QList>

class KVEmap;
class KVPicLable;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// Picks the maps that new hot regions of the open map lead to, each with a name and a colour.
// Row i of the table stands for map i of the candidate list; it only collects the choice.
class Widget_emap_addHotRegion : public Widget_DialogBase
{
    Q_OBJECT

public:
    // The item data role of a colour cell that holds the stored colour name.
    static constexpr int ColorNameRole = Qt::UserRole + 1;

    Widget_emap_addHotRegion(KVPicLable* openMap, QList<KVEmap*> candidates, QWidget* parent = nullptr);

    QTableWidget* mapsTable() const { return m_pMapsList; }
    QList<KVEmap*> candidateMaps() const { return m_candidates; }
    // The language-independent colour name of a row (see KVEmapColors).
    QString colorNameOfRow(int row) const;

public slots:
    void yes();
    void cancel();
    void getHotRegionName(QString name);
    void getHotRegionColor(QString text);
    void clickItemResponse(QTableWidgetItem* item);
    void currentItemChangedResponse(QTableWidgetItem* current, QTableWidgetItem* previous);

private:
    QTableWidget* m_pMapsList = nullptr;
    QPushButton* m_pYes = nullptr;
    QPushButton* m_pCancel = nullptr;
    KVPicLable* m_openMap = nullptr;
    QList<KVEmap*> m_candidates;
};
