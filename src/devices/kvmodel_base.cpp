/*
 * Stores an item's kind and its check mark as given, without a range check.
 */
#include "devices/kvmodel_base.h"

KVModel_Base::KVModel_Base(int kind, QObject* parent)
    : QObject(parent)
    , kind(kind)
{
}

KVModel_Base::~KVModel_Base() = default;

bool KVModel_Base::setCheckState(quint8 state)
{
    checkState = state;
    return true;
}
