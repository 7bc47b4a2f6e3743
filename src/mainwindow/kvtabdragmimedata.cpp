/*
 * Carries a drag's token as the eight big-endian bytes stored under mimeType().
 */
#include "mainwindow/kvtabdragmimedata.h"

#include <QByteArray>
#include <QtEndian>

KvTabDragMimeData::KvTabDragMimeData(quint64 token)
    : m_token(token)
{
    QByteArray bytes(sizeof(quint64), Qt::Uninitialized);
    qToBigEndian(token, bytes.data());
    setData(mimeType(), bytes);
}
