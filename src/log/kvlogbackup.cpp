#include "log/kvlogbackup.h"

#include "log/kvlogcategory.h"
#include "log/kvlogsmodel.h"
#include "log/kvlogstruct.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString RootTag = QStringLiteral("Logs");
const QString RowTag = QStringLiteral("Log");
const QString HappenTimeTag = QStringLiteral("HappenTime");
const QString ContentTag = QStringLiteral("Content");
const QString UserNameTag = QStringLiteral("UserName");
const QString GroupNameTag = QStringLiteral("GroupName");
const QString GroupDeviceNameTag = QStringLiteral("GroupDeviceName");
const QString GroupChannelNameTag = QStringLiteral("GroupChannelName");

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

KVLogBackup::WriteResult KVLogBackup::write(const QString& path, const KVLogsModel& model)
{
    // Checked before the file is touched: a backup already there stays as it was.
    if (model.rowCount() > rowLimit()) {
        qCWarning(lcLog) << "backup refused:" << model.rowCount() << "rows, at most" << rowLimit();
        return WriteResult::TooManyRows;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcLog) << "backup file cannot be opened:" << file.errorString();
        return WriteResult::OpenFailed;
    }
    // The rows name the user's devices and colleagues: the file is the user's alone.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!write(&file, model) || !file.flush()) {
        qCWarning(lcLog) << "backup file cannot be written:" << file.errorString();
        file.close();
        file.remove();
        return WriteResult::WriteFailed;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        file.remove();
        return WriteResult::WriteFailed;
    }
    return WriteResult::Written;
}

bool KVLogBackup::write(QIODevice* device, const KVLogsModel& model)
{
    // The declaration as older backups have it, blanks and single quotes included. It must be
    // the file's first bytes, so it is written before the formatting writer starts its lines.
    if (device->write("<?xml version = '1.0' encoding='UTF-8'?>") < 0)
        return false;
    QXmlStreamWriter xml(device);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartElement(RootTag);
    for (int row = 0; row < model.rowCount(); ++row) {
        const KVLogStruct* log = model.logAt(row);
        xml.writeStartElement(RowTag);
        xml.writeTextElement(HappenTimeTag, log->HappenTime);
        xml.writeTextElement(ContentTag, log->ContentText);
        xml.writeTextElement(UserNameTag, log->UserName);
        xml.writeTextElement(GroupNameTag, log->GroupName);
        xml.writeTextElement(GroupDeviceNameTag, log->GroupDeviceName);
        xml.writeTextElement(GroupChannelNameTag, log->GroupChannelName);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return !xml.hasError();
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
