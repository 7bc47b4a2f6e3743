#include "log/kvlogbackup.h"

#include "log/kvlogbackuptags.h"
#include "log/kvlogcategory.h"
#include "log/kvlogsmodel.h"
#include "log/kvlogstruct.h"

#include <QFile>
#include <QXmlStreamWriter>

// The writing half of the backup, apart from the reading so that a reader of backups needs no
// table model.
using namespace KVLogBackupTags;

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
