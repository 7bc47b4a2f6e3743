#pragma once

#include <QSplashScreen>

// The start-up picture with one line of text. The text is drawn at the edition's place and
// in the edition's colour; the alignment and colour given to showMessage are not used.
class KvSplashScreen : public QSplashScreen
{
    Q_OBJECT

public:
    explicit KvSplashScreen(QWidget* parent = nullptr);

    QString message() const { return m_message; }
    // Where and in which colour the text's baseline starts for a splash of that size.
    static QPoint textOrigin(const QSize& size, bool pelornEdition);
    static QColor textColor(bool pelornEdition);

public Q_SLOTS:
    void messageChangedResponse(const QString& message);

protected:
    void drawContents(QPainter* painter) override;

private:
    QString m_message;
};
