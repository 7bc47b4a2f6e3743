#pragma once

#include "widgets/resulttype.h"

#include <QDialog>
#include <QPoint>

#include <memory>

class Dialog_TitleBar;
namespace Ui {
class Dialog_Base;
}

// The frameless, modal shell of every dialog: a title bar of its own above the body. The body
// (a Widget_DialogBase or a QFileDialog) ends the dialog; exec() returns 1 (Accept), 0 (Yes)
// or -1 (Cancel), or the file dialog's own result. A loop ended from outside (the application
// asked to quit, the shell hidden or deleted) is a refusal: -1, never the 0 of a "yes".
//
// Usage: create the body without parent, build the shell on the stack around it, exec(), and
// after 1 take ownership of m_pResult (which may be null). The shell deletes the body.
class Dialog_Base : public QDialog
{
    Q_OBJECT

public:
    Dialog_Base(QWidget* body, const QString& title, QWidget* parent);
    // A shell with a title bar only, neither body nor layouts.
    explicit Dialog_Base(QWidget* parent = nullptr);
    ~Dialog_Base() override;

    void setStayOnTop(bool on);
    void setCloseButtonVisible(bool visible);
    QWidget* bodyWidget() const;

    // The result object of the last accepted end; the caller owns it once exec() returned 1.
    QObject* m_pResult = nullptr;
    // While set, Escape and the window system's close request do not end the dialog (the
    // title bar's close button still does; hide it as well to make a dialog undismissable).
    bool m_bNoClose = false;

Q_SIGNALS:
    // Emitted just before the dialog ends, however it ends.
    void sendCloseReq();

public Q_SLOTS:
    void closeDialog();
    void closeDialog(int r);
    void MoveWindow(QPoint point);
    void doneResponse(ResultType r, QObject* out);

    int exec() override;
    void done(int r) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setShellWindowFlags(bool stayOnTop);

    std::unique_ptr<Ui::Dialog_Base> ui;
    // exec() is running, and whether the dialog was ended through done() since it started.
    bool m_bInExec = false;
    bool m_bEnded = false;
    Dialog_TitleBar* m_pTitleBar = nullptr;
    QWidget* m_pBody = nullptr;
};
