#pragma once

#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantList>

// One key of the user settings file with a typed default. The item holds no value of its
// own: every read goes to the shared settings file (falling back to the default when the key
// is missing), every write goes straight to it. Reads and writes are serialised with the
// settings lock, so items may be used from worker threads too.
class KVSettingItem
{
public:
    KVSettingItem() = default;
    KVSettingItem(const QString& key, const QVariant& defaultValue);

    QString key() const { return m_key; }
    QVariant defaultValue() const { return m_defaultValue; }

    QVariant variantValue() const;
    bool boolValue() const;
    int intValue() const;
    unsigned int uintValue() const;
    QString stringValue() const;
    QSize sizeValue() const;
    QVariantList listValue() const;

    void setBoolValue(bool value);
    void setIntValue(int value);
    void setUIntValue(unsigned int value);
    void setStringValue(const QString& value);
    void setListValue(const QVariantList& value);

private:
    void write(const QVariant& value);

    QString m_key;
    QVariant m_defaultValue;
};
