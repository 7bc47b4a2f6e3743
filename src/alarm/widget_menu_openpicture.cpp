/*
 * Shows one picture, scaled to its label, under a box with its path; setPicture and each resize
 * both redraw through showScaled.
 */
#include "alarm/widget_menu_openpicture.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

Widget_Menu_OpenPicture::Widget_Menu_OpenPicture(QWidget* parent)
    : QWidget(parent)
    , m_pPathBox(new QComboBox(this))
    , m_pPictureLabel(new QLabel(this))
{
    m_pPictureLabel->setAlignment(Qt::AlignCenter);
    // With the size hint ignored, a large pixmap cannot keep the window from shrinking.
    m_pPictureLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pPathBox);
    layout->addWidget(m_pPictureLabel, 1);
}

void Widget_Menu_OpenPicture::setPicture(const QString& path)
{
    m_path = path;
    m_pPathBox->clear();
    // Native separators are for the eye only; the path itself stays as stored.
    m_pPathBox->addItem(QDir::toNativeSeparators(path), path);
    showScaled();
}

QString Widget_Menu_OpenPicture::picturePath() const
{
    return m_path;
}

void Widget_Menu_OpenPicture::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showScaled();
}

void Widget_Menu_OpenPicture::showScaled()
{
    // Loaded from the file each time, so scaling starts from full quality. An unreadable file
    // blanks the label.
    const QPixmap picture(m_path);
    if (picture.isNull()) {
        m_pPictureLabel->clear();
        return;
    }
    // An 800x600 picture in a 400x400 label becomes 400x300.
    m_pPictureLabel->setPixmap(picture.scaled(
        m_pPictureLabel->size().expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
