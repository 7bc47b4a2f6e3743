#pragma once

#include <QPixmap>
#include <QWidget>

class Picture_label;
class QLabel;
class QTimer;
class QVBoxLayout;

// One popup note: a message, or a preview and link of a picture or record file. Lives three
// seconds from when it was filled, held while the mouse rests on it, then deletes itself.
class Widget_Popup : public QWidget
{
    Q_OBJECT

public:
    explicit Widget_Popup(QWidget* parent = nullptr);

    // Fills the note for a notice kind of Model_MsgHelper and starts its life; false (and no
    // life started) for an unknown kind or a file suffix that does not fit the kind.
    bool setContent(const QString& text, int kind);

    QSize sizeHint() const override;

    static constexpr int kLifeMs = 3000;

public Q_SLOTS:
    void closeResponse();
    void openFile();
    void openFolder(QString url);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString fileLink() const;

    QVBoxLayout* m_pLayout = nullptr;
    QTimer* m_pTimer = nullptr;
    Picture_label* m_pPicture = nullptr;
    QLabel* m_pText = nullptr;
    QPixmap m_pixmap;
    int m_kind = 0;
    QString m_filePath;
};
