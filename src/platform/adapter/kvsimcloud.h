#pragma once

#include <QByteArray>
#include <QString>

class KVSimRecorder;

// The recorders' cloud storage and cloud e-mail records: the long forms (563, 564) on
// recorders of cloud type 3, the basic ones (551, 552) on the others, and the activation of
// the cloud account, which answers with the address where the operator finishes it.
namespace KVSimCloud {

bool serves(int paramId);
QByteArray defaultRecord(const KVSimRecorder& recorder, int paramId);
// The text of an activation outcome: the recorder's activation address for code 0.
QByteArray activationText(const QString& recorderId, int code);

} // namespace KVSimCloud
