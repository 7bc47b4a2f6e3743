#pragma once

#include <QByteArray>

// Remote tests of the simulated recorders (QKVAdapterRemoteTest and its companions). A test
// the recorder accepts runs on the library's simulation thread and ends with exactly one event
// 1010 to the page that asked (or the page that re-attached since), at its outcome or its
// time-out; nothing follows a stop, and nothing reaches a page that is gone.
namespace KVSimRemoteTest {

// The outcome of a test that no script decides, from its body: a test whose server, receiver
// or account is empty fails.
int defaultCode(int testType, const QByteArray& body);
// The payload of event 1010 for the type (result code, text; the id form for 403).
QByteArray payload(int testType, int code, const QByteArray& text);

} // namespace KVSimRemoteTest
