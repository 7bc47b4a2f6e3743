/*
 * Copies a list of files one after another on a worker thread while showing the progress.
 * startCopy() starts the thread and emits addCopyFile, which reaches the worker as a queued call;
 * doCopyFinished() answers each finished copy by sending the next file or quitting the thread. The
 * thread's finished signal runs closeDialog(), which ends the dialog and reports the failures.
 * Index, cancel flag and failure list are used in the dialog's thread only and need no lock.
 */
#include "localplayback/progressdialog.h"

#include "common/kvlanguage.h"
#include "localplayback/filecopyworker.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

constexpr int TextCopyingOne = 425;
constexpr int TextCopyingOf = 426;
constexpr int TextCancelling = 427;
constexpr int TextCancel = 1488;
constexpr int TextNotCopied = 9050;
constexpr int TextDestinationExists = 9051;
constexpr int TextSourceUnreadable = 9052;
constexpr int TextDestinationUnwritable = 9053;

int failureText(int failure)
{
    switch (failure) {
    case FileCopyWorker::DestinationExists:
        return TextDestinationExists;
    case FileCopyWorker::SourceUnreadable:
        return TextSourceUnreadable;
    // Any other failure value gets the text for an unwritable destination, so a new kind needs its
    // own case.
    default:
        return TextDestinationUnwritable;
    }
}

} // namespace

ProgressDialog::ProgressDialog(const QStringList& files, const QString& target, QWidget* parent)
    : Widget_DialogBase(parent)
    , m_files(files)
    , m_target(target)
{
    setFixedSize(400, 90);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("fileCopyProgressBar"));
    m_progressBar->setFixedHeight(16);
    m_progressBar->setRange(0, int(files.size()));
    m_progressBar->setValue(0);
    m_cancelButton = new QPushButton(KVLanguage::text(TextCancel), this);
    m_cancelButton->setFixedSize(80, 25);
    m_statusLabel = new QLabel(this);

    // Made without a parent, because moveToThread() refuses an object that has one.
    m_worker = new FileCopyWorker;
    connect(m_worker, &FileCopyWorker::copyFailed, this, &ProgressDialog::doCopyFailed);
    connect(m_worker, &FileCopyWorker::copyFinished, this, &ProgressDialog::doCopyFinished);
    connect(this, &ProgressDialog::addCopyFile, m_worker, &FileCopyWorker::doCopy);
    m_copyThread = new QThread(this);
    connect(m_copyThread, &QThread::finished, this, &ProgressDialog::closeDialog);
    connect(m_copyThread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Automatic connections choose between direct and queued at each emit, so those made before
    // the move still cross threads correctly.
    m_worker->moveToThread(m_copyThread);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(m_statusLabel);
    layout->addWidget(m_progressBar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addSpacing(5);
    connect(m_cancelButton, &QPushButton::clicked, this, &ProgressDialog::doCancelButtonClicked);
}

ProgressDialog::~ProgressDialog()
{
    // Destroying a running QThread is fatal. quit() takes effect only when the worker returns to
    // its event loop, so wait() blocks until a copy in progress has returned.
    if (m_copyThread->isRunning()) {
        m_copyThread->quit();
        m_copyThread->wait();
    }
    if (!m_started) {
        // The thread never ran, so its end never deletes the worker.
        delete m_worker;
    }
}

bool ProgressDialog::isCopying() const
{
    return m_copyThread->isRunning();
}

QString ProgressDialog::statusText() const
{
    return m_statusLabel->text();
}

int ProgressDialog::progressValue() const
{
    return m_progressBar->value();
}

int ProgressDialog::progressMaximum() const
{
    return m_progressBar->maximum();
}

void ProgressDialog::startCopy()
{
    if (m_started)
        return;
    // Stays set for good: it also tells the destructor that the thread's end takes care of the
    // worker.
    m_started = true;
    m_copyThread->start(QThread::InheritPriority);
    m_progressBar->setValue(0);
    holdShell(true);
    // With no file there is no copyFinished to end the thread, so it is ended here and the dialog
    // closes by the usual path.
    if (m_files.isEmpty()) {
        m_copyThread->quit();
        return;
    }
    if (m_files.size() == 1) {
        // Here m_target is a full path, so the label shows the name of the copy and not that of
        // the source.
        m_statusLabel->setText(KVLanguage::text(TextCopyingOne) + QFileInfo(m_target).fileName());
        Q_EMIT addCopyFile(m_files.constFirst(), m_target);
        return;
    }
    copyNext();
}

void ProgressDialog::copyNext()
{
    const QString name = QFileInfo(m_files.at(m_index)).fileName();
    const QString destination = QDir(m_target).absoluteFilePath(name);
    // The name is appended after the replacements, so a "%2" inside a file name stays as it is.
    m_statusLabel->setText(KVLanguage::text(TextCopyingOf)
                               .replace(QStringLiteral("%1"), QString::number(m_index + 1))
                               .replace(QStringLiteral("%2"), QString::number(m_files.size()))
        + name);
    Q_EMIT addCopyFile(m_files.at(m_index), destination);
}

// Only records the failure. doCopyFinished() alone moves the list on, so the worker has to emit
// copyFinished after a failed file too.
void ProgressDialog::doCopyFailed(const QString& from, const QString&, int failure)
{
    m_notCopied.append(
        KVLanguage::text(failureText(failure)).replace(QStringLiteral("%1"), QDir::toNativeSeparators(from)));
}

void ProgressDialog::doCopyFinished()
{
    ++m_index;
    // Cancel is honoured between files. With three files, the end of the first sets the bar to 1
    // and sends the second.
    if (!m_cancelled && m_index < m_files.size()) {
        m_progressBar->setValue(m_index);
        copyNext();
        return;
    }
    m_copyThread->quit();
}

void ProgressDialog::doCancelButtonClicked()
{
    m_cancelled = true;
    m_statusLabel->setText(KVLanguage::text(TextCancelling));
    m_cancelButton->setEnabled(false);
}

void ProgressDialog::closeDialog()
{
    // The hold is released first so that the shell can close on the request. The failure list is
    // read after the signal, so a receiver must not delete the dialog on the spot.
    holdShell(false);
    Q_EMIT doneRequest(Cancel, nullptr);
    // A partial copy must not pass for a complete one.
    if (!m_notCopied.isEmpty() && Model_MsgHelper::instance())
        Model_MsgHelper::instance()->showMessage(
            KVLanguage::text(TextNotCopied) + QLatin1Char('\n') + m_notCopied.join(QLatin1Char('\n')));
}

void ProgressDialog::showEvent(QShowEvent* event)
{
    Widget_DialogBase::showEvent(event);
    // The shell is usually made around the dialog after the copy has started.
    holdShell(m_copyThread->isRunning());
}

void ProgressDialog::holdShell(bool hold)
{
    // Does nothing while the dialog is not inside a Dialog_Base, which is why showEvent() applies
    // the hold again.
    if (auto* shell = qobject_cast<Dialog_Base*>(window()))
        shell->m_bNoClose = hold;
}
