/*
 * Builds the starting alarm records of a simulated recorder: inputs, video diagnosis and exception
 * reactions. serves says which ids are handled here, and defaultRecord picks the builder by id,
 * with 518 and 531 sharing one. A builder starts from sized, which gives a zeroed record with its
 * length in the first word, and then sets the fields that differ from zero. Nothing is kept
 * between calls; the recorder's device info bytes decide how many inputs and outputs count.
 */
#include "kvsimalarmparams.h"

#include "kvsimrecorder.h"

#include <QtEndian>

namespace KVSimAlarmParams {

namespace {

constexpr int IdEvents = 517;
constexpr int IdInputs = 518;
constexpr int IdSourcedInputs = 531;
constexpr int IdDiagnosis = 567;
constexpr int InputSize = 40;
constexpr int DiagnosisSize = 40;
constexpr int EventSize = 32;
constexpr int ByteInputs = 168;
constexpr int ByteOutputs = 169;

void putWord(QByteArray& record, int offset, quint32 value)
{
    if (offset >= 0 && offset + 4 <= record.size())
        qToLittleEndian(value, record.data() + offset);
}

void putByte(QByteArray& record, int offset, quint8 value)
{
    if (offset >= 0 && offset < record.size())
        record[offset] = char(value);
}

QByteArray sized(int size)
{
    QByteArray record(size, '\0');
    putWord(record, 0, quint32(size));
    return record;
}

// An input records on the channel of its own number and drives the first output.
QByteArray inputRecord(const KVSimRecorder& recorder, int input)
{
    QByteArray record = sized(InputSize);
    // Numbers start at 0: with 4 inputs, 0 to 3 get settings and 4 gets a record holding just its
    // size word.
    if (input >= recorder.deviceInfoByte(ByteInputs))
        return record; // no input behind this record
    putByte(record, 8, 0); // normally open
    putByte(record, 11, 1);
    // Input 3 gives 8. From 32 on the bit has no place in the word, and a shift that wide would be
    // undefined, so the mask is 0.
    putWord(record, 12, input < 32 ? quint32(1) << input : 0);
    putByte(record, 16, 1);
    putByte(record, 17, 1);
    if (recorder.deviceInfoByte(ByteOutputs) > 0) {
        putByte(record, 9, 1);
        putByte(record, 20, 1);
    }
    putByte(record, 36, 1);
    return record;
}

// Diagnosis is on with middle sensitivity for the four types every recorder knows.
QByteArray diagnosisRecord(int channel)
{
    QByteArray record = sized(DiagnosisSize);
    putWord(record, 4, channel < 32 ? quint32(1) << channel : 0);
    putByte(record, 8, 1);
    putByte(record, 9, 3);
    putWord(record, 12, 0x0F);
    putWord(record, 20, channel < 32 ? quint32(1) << channel : 0);
    putByte(record, 24, 0);
    return record;
}

// Every exception kind is reported, the first one also through the first output.
QByteArray eventRecord(const KVSimRecorder& recorder, int kind)
{
    QByteArray record = sized(EventSize);
    putByte(record, 8, 1);
    putByte(record, 10, 1);
    if (kind == 0 && recorder.deviceInfoByte(ByteOutputs) > 0) {
        putByte(record, 12, 1);
        putByte(record, 16, 1);
    }
    return record;
}

} // namespace

bool serves(int paramId)
{
    return paramId == IdEvents || paramId == IdInputs || paramId == IdSourcedInputs || paramId == IdDiagnosis;
}

QByteArray defaultRecord(const KVSimRecorder& recorder, int paramId, int item)
{
    switch (paramId) {
    case IdInputs:
    case IdSourcedInputs:
        return inputRecord(recorder, item);
    case IdDiagnosis:
        return diagnosisRecord(item);
    case IdEvents:
        return eventRecord(recorder, item);
    default:
        break;
    }
    // An id not served here gives an empty array, not a zeroed record.
    return QByteArray();
}

} // namespace KVSimAlarmParams
