/*
 * Draws one line of text on the splash picture, placed and coloured by an edition flag. Text given
 * to showMessage() arrives through messageChanged, is stored by messageChangedResponse() and
 * painted by drawContents(), which replaces the base class's text drawing.
 */
#include "widgets/kvsplashscreen.h"

#include "common/kvappsettings.h"
#include "common/model_servicelocator.h"

#include <QPainter>

KvSplashScreen::KvSplashScreen(QWidget* parent)
    : QSplashScreen(QPixmap())
{
    // Qt 6 splash screens take no parent in their constructor; it stays a window of its own.
    if (parent)
        setParent(parent, windowFlags());
    connect(this, &QSplashScreen::messageChanged, this, &KvSplashScreen::messageChangedResponse);
}

void KvSplashScreen::messageChangedResponse(const QString& message)
{
    m_message = message;
}

QPoint KvSplashScreen::textOrigin(const QSize& size, bool pelornEdition)
{
    // The shift of 80 is fixed, whatever the text's width. A 600 by 400 splash gives x 220, with y
    // 390 for the flagged edition and 275 otherwise.
    const int x = size.width() / 2 - 80;
    return pelornEdition ? QPoint(x, size.height() - 10) : QPoint(x, size.height() / 2 + 75);
}

QColor KvSplashScreen::textColor(bool pelornEdition)
{
    return pelornEdition ? QColor(255, 255, 255, 255) : QColor(125, 0, 0, 255);
}

void KvSplashScreen::drawContents(QPainter* painter)
{
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    const bool pelorn = settings && settings->isPelorn;
    QFont font = painter->font();
    font.setPixelSize(15);
    font.setFamily(QStringLiteral("Arial"));
    painter->setFont(font);
    painter->setPen(textColor(pelorn));
    painter->drawText(textOrigin(size(), pelorn), m_message);
}
