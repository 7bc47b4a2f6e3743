#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every harness needs around the client's reading code: an application object of the kind
// the reader expects, no diagnostics printed for every input (a fatal one still ends the run),
// and a private folder for readers that take a file.
namespace KvFuzz {

enum class App { Core, Gui };

// Once, from LLVMFuzzerInitialize. A Gui application runs on the offscreen platform unless
// QT_QPA_PLATFORM names another.
void initialize(int* argc, char*** argv, App app);

QByteArray bytes(const uint8_t* data, size_t size);

// Writes `data` to a new file of the private folder and returns its path; each call gives a new
// name, so that no reader can answer from what it cached of an earlier input.
QString writeInput(const QByteArray& data, const QString& suffix = QString());

// The private folder itself (exists after initialize).
QString folder();

} // namespace KvFuzz
