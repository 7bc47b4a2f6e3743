#pragma once

#include <QMimeData>

// What a tab dragged out of a window carries: a token that names the drag in this process
// only. The drop looks the token up among the drags this process runs now, so neither an
// address nor anything another program could make up is ever taken for a page.
class KvTabDragMimeData : public QMimeData
{
    Q_OBJECT

public:
    explicit KvTabDragMimeData(quint64 token);

    static QString mimeType() { return QStringLiteral("tab-drag-data"); }
    quint64 token() const { return m_token; }

private:
    quint64 m_token = 0;
};
