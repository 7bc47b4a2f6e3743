#pragma once

#include <QListWidget>

// The list of privilege rows of the account dialog. A press makes the row under the cursor
// current before anything else happens, so a click on a row's check box first shows that
// row's channels or devices; a release that toggled a check box is announced with the row.
// With check toggling off (the rights of one's own account are shown, not edited), releases
// are dropped and no check box changes by mouse.
class KvRightListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit KvRightListWidget(QWidget* parent = nullptr);

    void setCheckEnabled(bool enabled) { m_checkEnabled = enabled; }
    bool checkEnabled() const { return m_checkEnabled; }

Q_SIGNALS:
    void itemStateChanged(QListWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_checkEnabled = true;
};
