/*
 * Gives typed access to one settings key by passing each read and write on to KVAppSettings. The
 * typed getters convert what variantValue() returns, and the setters meet in write().
 */
#include "common/kvsettingitem.h"

#include "common/kvappsettings.h"

KVSettingItem::KVSettingItem(const QString& key, const QVariant& defaultValue)
    : m_key(key)
    , m_defaultValue(defaultValue)
{
}

QVariant KVSettingItem::variantValue() const
{
    return KVAppSettings::value(m_key, m_defaultValue);
}

// Text converts by QVariant's rule: empty, "0" and "false" give false, other text true.
bool KVSettingItem::boolValue() const
{
    return variantValue().toBool();
}

// A stored value that is no number gives 0, not the item's default.
int KVSettingItem::intValue() const
{
    return variantValue().toInt();
}

unsigned int KVSettingItem::uintValue() const
{
    return variantValue().toUInt();
}

QString KVSettingItem::stringValue() const
{
    return variantValue().toString();
}

QSize KVSettingItem::sizeValue() const
{
    return variantValue().toSize();
}

QVariantList KVSettingItem::listValue() const
{
    return variantValue().toList();
}

void KVSettingItem::setBoolValue(bool value)
{
    write(QVariant(value));
}

void KVSettingItem::setIntValue(int value)
{
    write(QVariant(value));
}

void KVSettingItem::setUIntValue(unsigned int value)
{
    write(QVariant(value));
}

void KVSettingItem::setStringValue(const QString& value)
{
    write(QVariant(value));
}

void KVSettingItem::setListValue(const QVariantList& value)
{
    write(QVariant(value));
}

// The value is not compared with the default, so setting the default is passed on as well.
void KVSettingItem::write(const QVariant& value)
{
    KVAppSettings::setValue(m_key, value);
}
