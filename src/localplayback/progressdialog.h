#pragma once

#include "widgets/widget_dialogbase.h"

#include <QStringList>

class FileCopyWorker;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

// The body of the dialog that copies local files, one at a time, on a thread of its own: the
// file being copied, how far the list has come, and Cancel (which lets the current file finish).
// The dialog ends itself when the thread has ended and then tells the user which files were not
// copied. While the thread runs, Escape and the window's close leave the dialog open: it owns the
// thread.
class ProgressDialog : public Widget_DialogBase
{
    Q_OBJECT

public:
    // target: for one file the destination path, for several the destination folder.
    ProgressDialog(const QStringList& files, const QString& target, QWidget* parent = nullptr);
    ~ProgressDialog() override;

    // Starts the thread and the first copy; a dialog copies once.
    void startCopy();

    // Lines naming each file that was not copied and why, in copy order.
    QStringList notCopied() const { return m_notCopied; }
    bool isCopying() const;
    QString statusText() const;
    int progressValue() const;
    int progressMaximum() const;
    QPushButton* cancelButton() const { return m_cancelButton; }

Q_SIGNALS:
    void addCopyFile(const QString& from, const QString& to);

public Q_SLOTS:
    void doCopyFinished();
    void doCancelButtonClicked();
    void closeDialog();

protected:
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void doCopyFailed(const QString& from, const QString& to, int failure);

private:
    void copyNext();
    // Keeps the shell around the dialog from being closed by Escape or the window system.
    void holdShell(bool hold);

    QThread* m_copyThread = nullptr;
    FileCopyWorker* m_worker = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    QStringList m_files;
    QString m_target;
    int m_index = 0;
    bool m_cancelled = false;
    bool m_started = false;
    QStringList m_notCopied;
};
