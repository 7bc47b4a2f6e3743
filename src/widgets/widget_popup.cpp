#include "widgets/widget_popup.h"

#include "common/filesearch.h"
#include "widgets/kvwidgetslog.h"
#include "widgets/model_msghelper.h"
#include "widgets/picture_label.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr QSize kNoteSize(200, 150);
constexpr int kLinkTextWidth = 160;

// The suffix after the last '.'; the whole text when there is none.
QString fileSuffix(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
}

// Callers may hand in paths written with either separator.
QString withForwardSlashes(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}
} // namespace

Widget_Popup::Widget_Popup(QWidget* parent)
    : QWidget(parent)
    , m_pLayout(new QVBoxLayout)
    , m_pTimer(new QTimer(this))
    , m_pPicture(new Picture_label(this))
    , m_pText(new QLabel(this))
{
    setObjectName(QStringLiteral("tooltip"));
    setFixedSize(kNoteSize);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A frameless window that never takes the focus from what the operator is doing.
    setWindowFlags(Qt::ToolTip);

    m_pPicture->setCursor(Qt::PointingHandCursor);
    m_pPicture->setScaledContents(true);
    connect(m_pPicture, &Picture_label::openFileReq, this, &Widget_Popup::openFile);

    m_pText->setCursor(Qt::PointingHandCursor);
    m_pText->setWordWrap(true);
    m_pText->setStyleSheet(QStringLiteral("color:white;"));
    m_pText->setTextInteractionFlags(
        Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_pText, &QLabel::linkActivated, this, &Widget_Popup::openFolder);

    m_pLayout->setSpacing(2);
    m_pLayout->setContentsMargins(20, 10, 20, 10);
    m_pLayout->addWidget(m_pPicture, 1);
    m_pLayout->addWidget(m_pText);
    setLayout(m_pLayout);

    m_kind = Model_MsgHelper::TextNotice;
    connect(m_pTimer, &QTimer::timeout, this, &Widget_Popup::closeResponse);
    // A coarse timer may end a note up to 5 % early; the note promises its whole life.
    m_pTimer->setTimerType(Qt::PreciseTimer);
    m_pTimer->setInterval(kLifeMs);
}

bool Widget_Popup::setContent(const QString& text, int kind)
{
    m_kind = kind;
    m_filePath = text;
    const QString suffix = fileSuffix(text).toLower();

    switch (kind) {
    case Model_MsgHelper::TextNotice:
        m_pPicture->hide();
        // Messages carry device names and other outside text: never read them as markup.
        m_pText->setTextFormat(Qt::PlainText);
        m_pText->setText(text);
        break;
    case Model_MsgHelper::PictureNotice:
        if (!FileSearch::pictureSuffixes().contains(suffix))
            return false;
        m_pText->setTextFormat(Qt::RichText);
        m_pText->setText(fileLink());
        m_pixmap.load(withForwardSlashes(text));
        m_pPicture->setPixmap(m_pixmap);
        break;
    case Model_MsgHelper::RecordNotice:
        if (!FileSearch::recordSuffixes().contains(suffix))
            return false;
        m_pText->setTextFormat(Qt::RichText);
        m_pText->setText(fileLink());
        // A missing snapshot leaves the preview empty; the note still shows its link.
        m_pixmap.load(withForwardSlashes(FileSearch::snapshotPathForRecord(text)));
        m_pPicture->setPixmap(m_pixmap);
        break;
    default:
        return false;
    }

    m_pTimer->start();
    return true;
}

// A link to the file: the full path as target, the path elided to fit as its text. Both are
// escaped, since a path may hold '<', '&' or '"'.
QString Widget_Popup::fileLink() const
{
    const QFontMetrics metrics(QApplication::font());
    const QString shown = metrics.elidedText(m_filePath, Qt::ElideRight, kLinkTextWidth);
    return QStringLiteral("<a style=\"color:green;\" href = \"%1\">%2</a>")
        .arg(m_filePath.toHtmlEscaped(), shown.toHtmlEscaped());
}

QSize Widget_Popup::sizeHint() const
{
    return kNoteSize;
}

void Widget_Popup::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_pTimer->stop();
}

void Widget_Popup::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // A full life again from the moment the mouse left.
    m_pTimer->start(kLifeMs);
}

void Widget_Popup::closeResponse()
{
    m_pTimer->stop();
    disconnect(m_pTimer, &QTimer::timeout, this, &Widget_Popup::closeResponse);
    close();
    // Usually reached from the note's own timer, so the deletion waits for the event loop.
    deleteLater();
}

void Widget_Popup::openFile()
{
    const QString path = withForwardSlashes(m_filePath);
    switch (m_kind) {
    case Model_MsgHelper::PictureNotice:
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            qCDebug(lcWidgets) << "no application opened the picture";
        break;
    case Model_MsgHelper::RecordNotice:
        Model_MsgHelper::openInLocalPlayer(QDir::toNativeSeparators(path), 0);
        break;
    default:
        break;
    }
}

// Shows the folder of the file in the desktop's file manager. The path only ever travels as a
// URL, never through a shell.
void Widget_Popup::openFolder(QString url)
{
    const QString folder = QFileInfo(withForwardSlashes(url)).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        qCDebug(lcWidgets) << "no file manager opened the folder";
}
