#include "widgets/dialog_base.h"

#include "ui_dialog_base.h"

#include "common/kvappinfo.h"
#include "widgets/dialog_titlebar.h"
#include "widgets/widget_dialogbase.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QPointer>

namespace {
constexpr QSize kFileDialogSize(590, 365);
} // namespace

Dialog_Base::Dialog_Base(QWidget* body, const QString& title, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::Dialog_Base>())
    , m_pTitleBar(new Dialog_TitleBar)
    , m_pBody(body)
{
    m_pTitleBar->setParent(this);
    if (m_pBody)
        m_pBody->setParent(this);

    ui->setupUi(this);
    connect(m_pTitleBar, &Dialog_TitleBar::closeRequest, this, qOverload<>(&Dialog_Base::closeDialog));
    connect(m_pTitleBar, &Dialog_TitleBar::moveWindowRequest, this, &Dialog_Base::MoveWindow);

    ui->m_pMainLayout->insertWidget(0, m_pTitleBar);
    if (m_pBody)
        ui->verticalLayout->addWidget(m_pBody);
    ui->verticalLayout->setSpacing(0);
    ui->verticalLayout->setContentsMargins(0, 0, 0, 0);
    ui->m_pMainLayout->setSpacing(0);
    // The 1-pixel margin is the frame the style sheet draws as the shell's border.
    ui->m_pMainLayout->setContentsMargins(1, 1, 1, 1);

    const QSize bodySize = m_pBody ? m_pBody->size() : QSize();
    setFixedSize(bodySize.width(), m_pTitleBar->height() + bodySize.height());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    setShellWindowFlags(false);
    setObjectName(QStringLiteral("dialog_base"));
    setWindowIcon(QIcon(KVAppInfo::windowIconPath()));

    m_pTitleBar->setTitle(title);
    setWindowTitle(title);

    if (auto* dialogBody = qobject_cast<Widget_DialogBase*>(m_pBody))
        connect(dialogBody, &Widget_DialogBase::doneRequest, this, &Dialog_Base::doneResponse);

    if (auto* fileDialog = qobject_cast<QFileDialog*>(m_pBody)) {
        // A platform file dialog is a window of its own and cannot live inside the shell.
        fileDialog->setOption(QFileDialog::DontUseNativeDialog, true);
        fileDialog->setFixedSize(kFileDialogSize);
        fileDialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(fileDialog, &QFileDialog::finished, this, qOverload<int>(&Dialog_Base::closeDialog));
    }

    setShellWindowFlags(true);
    m_bNoClose = false;
    m_pResult = nullptr;
}

Dialog_Base::Dialog_Base(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::Dialog_Base>())
    , m_pTitleBar(new Dialog_TitleBar(this))
{
    setShellWindowFlags(false);
    setObjectName(QStringLiteral("dialog_base"));
    setWindowIcon(QIcon(KVAppInfo::windowIconPath()));
}

Dialog_Base::~Dialog_Base()
{
    // Deleted while its loop runs: the owners still hear that the dialog is over.
    if (m_bInExec && !m_bEnded)
        Q_EMIT sendCloseReq();
}

// Frameless tool window, optionally on top. The window-manager bypass hint is left out on
// purpose: an X11 window that bypasses the window manager never receives keyboard focus, which
// would leave the login and password prompts unusable.
void Dialog_Base::setShellWindowFlags(bool stayOnTop)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
    if (stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
}

void Dialog_Base::setStayOnTop(bool on)
{
    setShellWindowFlags(on);
}

void Dialog_Base::setCloseButtonVisible(bool visible)
{
    m_pTitleBar->setCloseButtonVisible(visible);
}

QWidget* Dialog_Base::bodyWidget() const
{
    return m_pBody;
}

void Dialog_Base::closeDialog()
{
    done(Cancel);
}

void Dialog_Base::closeDialog(int r)
{
    done(r);
}

void Dialog_Base::MoveWindow(QPoint point)
{
    move(pos() + point);
}

void Dialog_Base::doneResponse(ResultType r, QObject* out)
{
    if (r == Accept)
        m_pResult = out;
    done(r);
}

// QDialog::exec() answers 0 when its loop ends without done() (the application quits, the
// dialog is hidden or deleted), and 0 is the "yes" of a question: a caller would take a stop
// signal for consent. Such an end is a refusal instead.
int Dialog_Base::exec()
{
    const QPointer<Dialog_Base> self(this);
    m_bInExec = true;
    m_bEnded = false;
    const int r = QDialog::exec();
    if (!self)
        return Cancel;
    m_bInExec = false;
    if (m_bEnded)
        return r;
    Q_EMIT sendCloseReq();
    QDialog::done(Cancel);
    return Cancel;
}

// Every end of the dialog passes here, so owners that clean up on sendCloseReq() (stop a
// download, forget a kept shell) hear about Escape and the window close as well.
void Dialog_Base::done(int r)
{
    m_bEnded = true;
    Q_EMIT sendCloseReq();
    QDialog::done(r);
}

void Dialog_Base::reject()
{
    if (m_bNoClose)
        return;
    done(Cancel);
}

void Dialog_Base::closeEvent(QCloseEvent* event)
{
    if (m_bNoClose) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
