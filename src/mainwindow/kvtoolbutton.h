#pragma once

#include <QWidget>

class QIcon;
class QLabel;
class ToolButton;

// A large icon button with its caption below it. The inner button carries the caption as its
// text too (it shows only the icon), so that whoever hears mouseEnter can tell the buttons
// apart by their text.
class KVToolButton : public QWidget
{
    Q_OBJECT

public:
    explicit KVToolButton(QWidget* parent = nullptr);

    void setText(const QString& text);
    void setIcon(const QIcon& icon);
    // The caption is as wide as the icon, so long captions wrap under it.
    void setIconSize(const QSize& size);

    ToolButton* button() const { return m_button; }
    QLabel* caption() const { return m_caption; }

Q_SIGNALS:
    void clicked();
    void mouseEnter(ToolButton* const button);

private:
    ToolButton* m_button = nullptr;
    QLabel* m_caption = nullptr;
};
