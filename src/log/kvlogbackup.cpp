#include "log/kvlogbackup.h"

#include "log/kvlogbackuptags.h"
#include "log/kvlogcategory.h"
#include "log/kvlogstruct.h"

#include <QFile>
#include <QXmlStreamReader>

using namespace KVLogBackupTags;

namespace {

// The field of a record that a child element of "Log" fills; null for other names.
QString* fieldFor(KVLogStruct* log, QStringView tag)
{
    if (tag == HappenTimeTag)
        return &log->HappenTime;
    if (tag == ContentTag)
        return &log->ContentText;
    if (tag == UserNameTag)
        return &log->UserName;
    if (tag == GroupNameTag)
        return &log->GroupName;
    if (tag == GroupDeviceNameTag)
        return &log->GroupDeviceName;
    if (tag == GroupChannelNameTag)
        return &log->GroupChannelName;
    return nullptr;
}

// Reads to the end of the element just started and returns all the text inside it, nested
// markup included. False when the text, or the nesting, passes its bound or the file ends.
bool readFieldText(QXmlStreamReader& xml, QString* text)
{
    text->clear();
    int depth = 1;
    while (depth > 0) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > KVLogBackup::MaxFieldDepth)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (text->size() + xml.text().size() > KVLogBackup::MaxFieldLength)
                return false;
            text->append(xml.text());
            break;
        case QXmlStreamReader::Invalid:
        case QXmlStreamReader::EndDocument:
            return false;
        default:
            break;
        }
    }
    return true;
}

// Reads the children of a "Log" element just started into log. False when the file is damaged
// or a bound was passed before the element's end.
bool readRow(QXmlStreamReader& xml, KVLogStruct* log)
{
    QString text;
    while (true) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            QString* field = fieldFor(log, xml.name());
            if (!readFieldText(xml, &text))
                return false;
            // A name that comes twice is read twice; the last one stays.
            if (field)
                *field = text;
            break;
        }
        case QXmlStreamReader::EndElement:
            return true;
        case QXmlStreamReader::Invalid:
        case QXmlStreamReader::EndDocument:
            return false;
        default:
            break; // text, comments and processing instructions between the fields
        }
    }
}

} // namespace

namespace {

qsizetype g_rowLimit = KVLogBackup::MaxRows;

} // namespace

qsizetype KVLogBackup::rowLimit()
{
    return g_rowLimit;
}

void KVLogBackup::setRowLimitForTest(qsizetype rows)
{
    g_rowLimit = rows > 0 ? rows : MaxRows;
}

KVLogBackup::ReadResult KVLogBackup::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcLog) << "backup file cannot be opened:" << file.errorString();
        return { ReadStatus::OpenFailed, {} };
    }
    return read(&file);
}

KVLogBackup::ReadResult KVLogBackup::read(QIODevice* device)
{
    ReadResult result;
    QXmlStreamReader xml(device);
    xml.setNamespaceProcessing(false);
    if (!xml.readNextStartElement()) {
        result.status = ReadStatus::Damaged;
        return result;
    }
    qCDebug(lcLog) << "backup root" << xml.name();
    if (xml.name() != RootTag) {
        result.status = ReadStatus::NotLogs;
        return result;
    }

    while (true) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement || token == QXmlStreamReader::EndDocument)
            break; // the end of "Logs"
        if (token == QXmlStreamReader::Invalid) {
            qCWarning(lcLog) << "backup file damaged:" << xml.errorString();
            result.status = ReadStatus::Damaged;
            break;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Rows end at the first element that is not one; what follows is not read.
        if (xml.name() != RowTag)
            break;
        if (result.logs.size() >= rowLimit()) {
            result.status = ReadStatus::Damaged;
            break;
        }
        auto* log = new KVLogStruct();
        if (!readRow(xml, log)) {
            delete log;
            qCWarning(lcLog) << "backup row damaged:" << xml.errorString();
            result.status = ReadStatus::Damaged;
            break;
        }
        result.logs.append(log);
    }
    return result;
}
